#include "cli/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace talverin {

std::filesystem::path SingleInstance::RuntimeFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
  return "/tmp";
}

std::filesystem::path SingleInstance::SocketPath() {
  return RuntimeFolder() / ("talverin-" + std::to_string(getuid()) + ".socket");
}

SingleInstance::SingleInstance() {
  const auto path = RuntimeFolder() / ("talverin-" + std::to_string(getuid()) + ".lock");
  // O_NOFOLLOW: in a shared /tmp the name could be a planted link.
  lock_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_ < 0) return;
  if (flock(lock_, LOCK_EX | LOCK_NB) != 0) {
    first_ = errno != EWOULDBLOCK;
    close(lock_);
    lock_ = -1;
  }
}

SingleInstance::~SingleInstance() {
  if (lock_ >= 0) close(lock_);
}

void SingleInstance::NotifyRunningInstance() const {
  const int peer = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (peer < 0) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = SocketPath().string();
  if (path.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      static constexpr char kRaise[] = "raise\n";
      [[maybe_unused]] const auto sent = write(peer, kRaise, sizeof kRaise - 1);
    }
  }
  close(peer);
}

}  // namespace talverin
