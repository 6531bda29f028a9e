// Only one instance of the program runs at a time: a lock in the user's runtime folder,
// and a local socket through which a second start asks the running one to come forward.
#pragma once

#include <filesystem>

namespace talverin {

class SingleInstance {
 public:
  // Takes the lock when no other instance holds it. Where no lock can be taken at all (no
  // runtime folder to write in) the program runs unguarded rather than not at all.
  SingleInstance();
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  bool IsFirst() const { return first_; }
  // A second instance asks the first to show its window; quietly does nothing when the
  // first has no window listening.
  void NotifyRunningInstance() const;

  static std::filesystem::path RuntimeFolder();
  static std::filesystem::path SocketPath();

 private:
  int lock_ = -1;
  bool first_ = true;
};

}  // namespace talverin
