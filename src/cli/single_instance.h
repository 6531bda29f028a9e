// One run at a time per set of disks: a lock in the user's runtime folder named after the
// disks the disk layer started on, so that runs on other disks (image builders working on
// several images at once) go on side by side; and a local socket per set of disks through
// which a second start asks the running window to come forward.
#pragma once

#include <filesystem>
#include <string>

namespace talverin {

class SingleInstance {
 public:
  // Takes the lock of the disks the disk layer started on (InitDiskAccess first) when no
  // other run holds it. Where no lock can be taken at all (no runtime folder to write in) the
  // program runs unguarded rather than not at all.
  SingleInstance();
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  bool IsFirst() const { return first_; }
  // Says on stderr that another run is working on these disks, then asks that run to show
  // its window; quietly nothing more when it has no window listening.
  void NotifyRunningInstance() const;

  static std::filesystem::path RuntimeFolder();
  // Named after the user and the set of disks (see DiskSetKey).
  static std::filesystem::path LockPath();
  static std::filesystem::path SocketPath();
  // Sixteen hexadecimal digits that stand for the present hard disks' resolved paths, in
  // any order: the same for two runs on the same disks.
  static std::string DiskSetKey();

 private:
  int lock_ = -1;
  bool first_ = true;
};

}  // namespace talverin
