// Whole writes to a file descriptor: retried over short writes and interruptions.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace talverin {

// Writes all `size` bytes at `offset`, or at the file position when `offset` is negative.
// False on failure, with errno set (EIO when the file takes no more bytes).
inline bool WriteAll(int descriptor, const void* data, std::size_t size, off_t offset = -1) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = offset < 0 ? write(descriptor, bytes + done, size - done)
                                   : pwrite(descriptor, bytes + done, size - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace talverin
