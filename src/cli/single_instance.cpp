#include "cli/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "disk/disk_access.h"
#include "disk/undo_file.h"

namespace talverin {
namespace {

std::vector<std::string> ResolvedDiskPaths() {
  std::vector<std::string> paths;
  for (int drive = FirstHarddisk; drive <= LastPossibleHarddisk; ++drive) {
    const std::string path = DiskPath(static_cast<DriveNumber>(drive));
    if (path.empty()) continue;
    std::error_code ignored;
    const std::string resolved = std::filesystem::weakly_canonical(path, ignored).string();
    paths.push_back(resolved.empty() ? path : resolved);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string NameFor(const char* ending) {
  return "talverin-" + std::to_string(getuid()) + "-" + SingleInstance::DiskSetKey() + ending;
}

}  // namespace

std::filesystem::path SingleInstance::RuntimeFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
  return "/tmp";
}

std::string SingleInstance::DiskSetKey() {
  std::string joined;
  for (const auto& path : ResolvedDiskPaths()) joined += path + '\n';
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(joined.data()), joined.size());
  return Sha256Hex(bytes).substr(0, 16);
}

std::filesystem::path SingleInstance::LockPath() { return RuntimeFolder() / NameFor(".lock"); }

std::filesystem::path SingleInstance::SocketPath() { return RuntimeFolder() / NameFor(".socket"); }

SingleInstance::SingleInstance() {
  const auto path = LockPath();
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
  std::string disks;
  for (const auto& path : ResolvedDiskPaths()) disks += (disks.empty() ? "" : ", ") + path;
  std::fprintf(stderr, "%s: another run is working on these disks (%s); this one does nothing\n",
               program_invocation_short_name, disks.empty() ? "none" : disks.c_str());
  const int peer = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (peer < 0) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = SocketPath().string();
  if (path.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      static constexpr char kRaise[] = "raise\n";
      // The running window may close the connection before the word arrives: that must not
      // end this start with SIGPIPE instead of its exit code 0.
      [[maybe_unused]] const auto sent = send(peer, kRaise, sizeof kRaise - 1, MSG_NOSIGNAL);
    }
  }
  close(peer);
}

}  // namespace talverin
