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
  // One disk named twice is one disk: its lock is taken once.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

std::string Key(const std::string& text) {
  return Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())).substr(0, 16);
}

std::string NameFor(const std::string& key, const char* ending) {
  return "talverin-" + std::to_string(getuid()) + "-" + key + ending;
}

}  // namespace

std::filesystem::path SingleInstance::RuntimeFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
  return "/tmp";
}

std::string SingleInstance::DiskSetKey() {
  std::string joined;
  for (const auto& path : ResolvedDiskPaths()) joined += path + '\n';
  return Key(joined);
}

std::vector<std::filesystem::path> SingleInstance::LockPaths() {
  std::vector<std::filesystem::path> paths;
  // In the order of the sorted paths, so that two runs starting at once on overlapping disks
  // cannot each take a part and both give up.
  for (const auto& disk : ResolvedDiskPaths()) paths.push_back(RuntimeFolder() / NameFor(Key(disk), ".lock"));
  if (paths.empty()) paths.push_back(RuntimeFolder() / NameFor(DiskSetKey(), ".lock"));
  return paths;
}

std::filesystem::path SingleInstance::SocketPath() { return RuntimeFolder() / NameFor(DiskSetKey(), ".socket"); }

SingleInstance::SingleInstance() {
  for (const auto& path : LockPaths()) {
    // O_NOFOLLOW: in a shared /tmp the name could be a planted link.
    const int lock = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) continue;
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
      const bool held = errno == EWOULDBLOCK;
      close(lock);
      if (held) {
        first_ = false;
        break;
      }
      continue;
    }
    locks_.push_back(lock);
  }
  if (!first_) {
    for (const int lock : locks_) close(lock);
    locks_.clear();
  }
}

SingleInstance::~SingleInstance() {
  for (const int lock : locks_) close(lock);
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
