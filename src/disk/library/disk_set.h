// The disks behind the BIOS drive numbers: image files and block devices named by
// TALVERIN_DISKS and TALVERIN_FLOPPIES, or the machine's fixed disks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disk/library/geometry_rules.h"

namespace talverin::disklib {

inline constexpr int HardDiskSlots = 4;

struct DiskEntry {
  std::string path;
  int descriptor = -1;
  bool writable = false;
  bool blockDevice = false;
  bool locked = false;
  bool written = false;
  std::uint64_t sectors = 0;  // sectors a transfer may reach (a VHD footer is not part of them)
  ChsGeometry geometry;
};

class DiskSet {
 public:
  // Reads the configuration from the environment and opens the disks. Entries that cannot
  // serve as a disk are absent, each with one line on stderr.
  void Configure();
  void CloseAll();

  // Number of hard-disk entries configured or found, present or not.
  int ConfiguredCount() const { return configuredCount_; }
  bool FloppyPresent(int index) const { return index >= 0 && index < 2 && floppies_[index]; }
  DiskEntry* HardDisk(int index);

  // 0 on success, else an errno value. Sector ranges outside the disk are refused (EINVAL
  // for reads past the end, ENOSPC for writes) instead of growing an image file.
  int Read(int index, std::uint64_t sector, std::uint32_t count, std::uint8_t* buffer);
  int Write(int index, std::uint64_t sector, std::uint32_t count, const std::uint8_t* buffer);
  // fdatasync of every disk written so far; 0 or the first errno.
  int Flush();
  // Flush, ask the kernel to re-read the partition tables of written block devices, close.
  void Finish();

 private:
  std::optional<DiskEntry> Open(const std::string& entryText, std::string& whyAbsent);
  int Lock(DiskEntry& entry);

  std::vector<std::optional<DiskEntry>> hardDisks_;
  // Fault injection for tests of interrupted runs: TALVERIN_FAIL_WRITES_AFTER=N lets N
  // write calls through and fails every later one, as if the machine stopped there.
  long writesLeft_ = -1;
  bool floppies_[2] = {false, false};
  int configuredCount_ = 0;
};

DiskSet& Disks();

// The machine's fixed disks in name order: whole, non-removable block devices backed by
// hardware (loop, RAM and device-mapper devices have no device link in /sys/block).
std::vector<std::string> FixedBlockDevices(const std::string& sysBlock = "/sys/block");

// Splits TALVERIN_DISKS-style text at ":"; an empty text gives no entries.
std::vector<std::string> SplitDiskList(const std::string& text);

}  // namespace talverin::disklib
