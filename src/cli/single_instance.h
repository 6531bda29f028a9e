// One run at a time per disk: a lock in the user's runtime folder for each disk the disk layer
// started on, named after its resolved path, so that runs on other disks (image builders
// working on several images at once) go on side by side while a run that shares any disk
// with a running one (a script on one disk while a window has all of them) does nothing; and
// a local socket per set of disks through which a second start asks the running window to
// come forward.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace talverin {

class SingleInstance {
 public:
  // Takes the locks of the disks the disk layer started on (InitDiskAccess first) when no
  // other run holds any of them. Where no lock can be taken at all (no runtime folder to write
  // in) the program runs unguarded rather than not at all.
  SingleInstance();
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  bool IsFirst() const { return first_; }
  // Says on stderr that another run is working on these disks, then asks that run to show
  // its window; quietly nothing more when it has no window listening.
  void NotifyRunningInstance() const;

  static std::filesystem::path RuntimeFolder();
  // One per disk, named after the user and the disk's resolved path; with no disk, one for
  // the empty set.
  static std::vector<std::filesystem::path> LockPaths();
  // Named after the user and the set of disks (see DiskSetKey).
  static std::filesystem::path SocketPath();
  // Sixteen hexadecimal digits that stand for the present hard disks' resolved paths, in
  // any order: the same for two runs on the same disks.
  static std::string DiskSetKey();

 private:
  std::vector<int> locks_;
  bool first_ = true;
};

}  // namespace talverin
