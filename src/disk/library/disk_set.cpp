/*
 * Opens the hard disks and notes the floppies that the exported disk functions reach, then serves
 * sector reads, writes and flushes on them. Configure takes the entries from TALVERIN_DISKS
 * (colon-separated paths, each with an optional @C/H/S) or else from the fixed block devices in
 * /sys/block, and Open turns each entry into a DiskEntry with descriptor, sector count and
 * geometry, or into an empty slot plus a stderr line. The first Write to a disk takes an exclusive
 * flock and marks it written. Finish flushes, asks the kernel to re-read partition tables of
 * written block devices and closes everything; Disks() gives the one shared DiskSet.
 */
#include "disk/library/disk_set.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "disk/file_io.h"

namespace talverin::disklib {
namespace {

// Transfers, offsets and sizes count in 512-byte sectors; block devices with another logical
// sector size are refused in Open.
constexpr std::uint64_t kSectorSize = 512;

// Loops until all size bytes are read, retrying after EINTR and continuing after short reads. It
// returns false on an error or at end of file; end of file sets no errno, so callers clear errno
// first and report EIO when it is still 0.
bool ReadWhole(int descriptor, std::uint8_t* buffer, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = pread(descriptor, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// One line per entry left out; the slot stays empty.
void SayAbsent(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "talverin: %s: %s; the disk is left out\n", what.c_str(), why.c_str());
}

// An entry is "path" or "path@C/H/S". A path may itself hold "@", so the text after the last
// "@" counts as a geometry only when it is made of digits and "/" or the whole text names no file.
void SplitEntry(const std::string& text, std::string& path, std::string& suffix, bool& hasSuffix) {
  // The whole text is the path unless a suffix is split off. For example "img@1024/16/63" splits
  // even if that name exists, "img@v2" stays whole when such a file exists, and "img@x" with no
  // such file splits into "img" and "x", which then fails the geometry parse in Open.
  path = text;
  hasSuffix = false;
  const auto at = text.rfind('@');
  if (at == std::string::npos) return;
  const std::string tail = text.substr(at + 1);
  const bool looksLikeGeometry =
      !tail.empty() && tail.find_first_not_of("0123456789/") == std::string::npos;
  std::error_code ignored;
  if (looksLikeGeometry || !std::filesystem::exists(text, ignored)) {
    path = text.substr(0, at);
    suffix = tail;
    hasSuffix = true;
  }
}

}  // namespace

// A function-local static built on first call, shared by every exported function.
DiskSet& Disks() {
  static DiskSet disks;
  return disks;
}

// Empty pieces are kept: "a::b" gives "a", "", "b". The empty entry later fails Open with "no file
// named" but still takes a slot.
std::vector<std::string> SplitDiskList(const std::string& text) {
  std::vector<std::string> entries;
  if (text.empty()) return entries;
  std::size_t start = 0;
  while (true) {
    const auto colon = text.find(':', start);
    entries.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return entries;
}

// An entry qualifies with a device link, a removable file that reads 0 and a name not starting
// with "sr" or "fd"; an unreadable removable file counts as removable. If sysBlock cannot be
// listed the result is empty. strverscmp orders embedded numbers by value, so "nvme0n2" comes
// before "nvme0n10".
std::vector<std::string> FixedBlockDevices(const std::string& sysBlock) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(sysBlock, error)) {
    const auto name = item.path().filename().string();
    std::error_code ignored;
    if (!std::filesystem::exists(item.path() / "device", ignored)) continue;
    std::ifstream removable(item.path() / "removable");
    int flag = 1;
    if (!(removable >> flag) || flag != 0) continue;
    if (name.rfind("sr", 0) == 0 || name.rfind("fd", 0) == 0) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return strverscmp(a.c_str(), b.c_str()) < 0; });
  std::vector<std::string> paths;
  for (const auto& name : names) paths.push_back("/dev/" + name);
  return paths;
}

// Order: split off and parse any geometry suffix, open, find the size by kind (block device or
// regular file), read sectors 0 and 1, then settle the geometry and check the size.
std::optional<DiskEntry> DiskSet::Open(const std::string& entryText, std::string& whyAbsent) {
  DiskEntry entry;
  std::string suffix;
  bool hasSuffix = false;
  SplitEntry(entryText, entry.path, suffix, hasSuffix);
  std::optional<ChsGeometry> given;
  if (hasSuffix) {
    given = ParseGeometrySuffix(suffix);
    if (!given) {
      whyAbsent = "the geometry \"@" + suffix + "\" does not parse (expected @cylinders/heads/sectors, "
                  "at most 65535/255/63)";
      return std::nullopt;
    }
  }
  if (entry.path.empty()) {
    whyAbsent = "no file named";
    return std::nullopt;
  }
  // Read-write is tried first. Only permission or read-only-filesystem errors fall back to
  // read-only, which leaves writable false so that Write answers EROFS.
  entry.descriptor = open(entry.path.c_str(), O_RDWR | O_CLOEXEC);
  entry.writable = entry.descriptor >= 0;
  if (entry.descriptor < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    entry.descriptor = open(entry.path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (entry.descriptor < 0) {
    whyAbsent = std::strerror(errno);
    return std::nullopt;
  }
  // From here on every failure must close the descriptor; fail does that and sets whyAbsent.
  auto fail = [&](const std::string& why) -> std::optional<DiskEntry> {
    whyAbsent = why;
    close(entry.descriptor);
    return std::nullopt;
  };

  struct stat status {};
  if (fstat(entry.descriptor, &status) != 0) return fail(std::strerror(errno));
  // A geometry given in the entry wins over kernel, VHD and image-derived ones.
  std::optional<ChsGeometry> geometry = given;
  std::array<std::uint8_t, 512> mbr{};
  if (S_ISBLK(status.st_mode)) {
    entry.blockDevice = true;
    int logicalSize = 0;
    if (ioctl(entry.descriptor, BLKSSZGET, &logicalSize) != 0) return fail(std::strerror(errno));
    if (logicalSize != static_cast<int>(kSectorSize)) {
      return fail("logical sectors of " + std::to_string(logicalSize) + " bytes, not 512");
    }
    std::uint64_t bytes = 0;
    if (ioctl(entry.descriptor, BLKGETSIZE64, &bytes) != 0) return fail(std::strerror(errno));
    entry.sectors = bytes / kSectorSize;
    // The kernel's heads and sectors are kept, but cylinders are recomputed from the size: for
    // 1,000,000 sectors with 255/63 this gives 1,000,000 / 16065 = 62.
    if (!geometry) {
      hd_geometry kernelGeometry{};
      if (ioctl(entry.descriptor, HDIO_GETGEO, &kernelGeometry) == 0 && kernelGeometry.heads != 0 &&
          kernelGeometry.sectors != 0) {
        geometry = GeometryForSize(entry.sectors, kernelGeometry.heads, kernelGeometry.sectors);
      }
    }
  } else if (S_ISREG(status.st_mode)) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(status.st_size);
    entry.sectors = bytes / kSectorSize;
    // A file shorter than one sector has no footer to check; it has 0 sectors and fails the
    // one-track check below.
    if (bytes >= kSectorSize) {
      std::array<std::uint8_t, 512> footer{};
      if (!ReadWhole(entry.descriptor, footer.data(), footer.size(), static_cast<off_t>(bytes - kSectorSize))) {
        return fail("cannot read its last sector");
      }
      if (auto vhd = ParseVhdFooter(footer)) {
        if (!vhd->fixed) return fail("a VHD image that is not of the fixed kind (only fixed VHD images are disks)");
        // The footer sector is excluded, so transfers cannot reach it: a fixed VHD of 1,048,576 +
        // 512 bytes gives 2048 sectors.
        entry.sectors = (bytes - kSectorSize) / kSectorSize;
        if (!geometry) geometry = vhd->geometry;
      }
    }
  } else {
    return fail("neither an image file nor a block device");
  }

  // mbr and sector1 stay all zero when the disk is too small to hold them, so their signature
  // checks fail.
  if (entry.sectors > 0 && !ReadWhole(entry.descriptor, mbr.data(), mbr.size(), 0)) {
    return fail("cannot read its first sector");
  }
  std::array<std::uint8_t, 512> sector1{};
  if (entry.sectors > 1 && !ReadWhole(entry.descriptor, sector1.data(), sector1.size(), kSectorSize)) {
    return fail("cannot read its second sector");
  }
  // Reached only without a given, kernel or VHD geometry; RawImageGeometry always returns one, so
  // geometry is set below.
  if (!geometry) geometry = RawImageGeometry(mbr, sector1, entry.sectors);
  // Zero cylinders means less than one full cylinder: a 10-sector image gets 10 / (16 * 63) = 0
  // cylinders and is refused.
  if (geometry->cylinders == 0 || entry.sectors < geometry->sectorsPerTrack) {
    return fail("smaller than one track (" + std::to_string(entry.sectors) + " sectors)");
  }
  entry.geometry = *geometry;
  return entry;
}

void DiskSet::Configure() {
  // Closing first lets Configure run again without leaking the previous descriptors.
  CloseAll();
  std::vector<std::string> entries;
  if (const char* listed = std::getenv("TALVERIN_DISKS")) {
    entries = SplitDiskList(listed);
  } else {
    entries = FixedBlockDevices();
  }
  // Counted before opening, so absent entries and entries past the fourth are included;
  // DiskLibraryStart returns this number.
  configuredCount_ = static_cast<int>(entries.size());
  writesLeft_ = -1;
  // A negative value never fails a write. A text with no leading number reads as 0, which fails
  // every write.
  if (const char* limit = std::getenv("TALVERIN_FAIL_WRITES_AFTER")) writesLeft_ = std::strtol(limit, nullptr, 10);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (static_cast<int>(i) >= HardDiskSlots) {
      std::fprintf(stderr, "talverin: %s: only four hard disks are reachable; the disk is left out\n",
                   entries[i].c_str());
      continue;
    }
    std::string why;
    // Absent entries still push an empty slot, so slot i always holds list entry i.
    hardDisks_.push_back(Open(entries[i], why));
    if (!hardDisks_.back()) SayAbsent(entries[i], why);
  }

  std::vector<std::string> floppyPaths;
  if (const char* listed = std::getenv("TALVERIN_FLOPPIES")) {
    floppyPaths = SplitDiskList(listed);
    // A floppy counts as present when its entry exists and is non-empty; the path is never opened.
    // ":b" gives only the second floppy.
    for (std::size_t i = 0; i < 2; ++i) floppies_[i] = i < floppyPaths.size() && !floppyPaths[i].empty();
  } else {
    std::error_code ignored;
    floppies_[0] = std::filesystem::exists("/dev/fd0", ignored);
    floppies_[1] = std::filesystem::exists("/dev/fd1", ignored);
  }
}

void DiskSet::CloseAll() {
  for (auto& disk : hardDisks_) {
    if (disk && disk->descriptor >= 0) close(disk->descriptor);
  }
  hardDisks_.clear();
  floppies_[0] = floppies_[1] = false;
  configuredCount_ = 0;
}

DiskEntry* DiskSet::HardDisk(int index) {
  // Null for negative, out-of-range or absent slots.
  if (index < 0 || index >= static_cast<int>(hardDisks_.size()) || !hardDisks_[index]) return nullptr;
  return &*hardDisks_[index];
}

int DiskSet::Read(int index, std::uint64_t sector, std::uint32_t count, std::uint8_t* buffer) {
  DiskEntry* disk = HardDisk(index);
  if (!disk) return ENODEV;
  // Example: on a 100-sector disk, sector 99 with count 1 passes, while sector 99 with count 2
  // gives EINVAL.
  if (sector + count > disk->sectors) return EINVAL;
  errno = 0;
  if (!ReadWhole(disk->descriptor, buffer, count * kSectorSize, static_cast<off_t>(sector * kSectorSize))) {
    return errno != 0 ? errno : EIO;
  }
  return 0;
}

int DiskSet::Lock(DiskEntry& disk) {
  // The lock is taken once per open descriptor and lasts until CloseAll closes it.
  if (disk.locked) return 0;
  // Two programs must never write one disk at the same time; a second writer waits.
  if (flock(disk.descriptor, LOCK_EX | LOCK_NB) != 0) {
    // Only contention waits; any other flock error is returned, and the blocking wait retries only
    // after EINTR.
    if (errno != EWOULDBLOCK) return errno;
    std::fprintf(stderr, "talverin: %s is in use by another program; waiting for it\n", disk.path.c_str());
    while (flock(disk.descriptor, LOCK_EX) != 0) {
      if (errno != EINTR) return errno;
    }
  }
  disk.locked = true;
  return 0;
}

int DiskSet::Write(int index, std::uint64_t sector, std::uint32_t count, const std::uint8_t* buffer) {
  DiskEntry* disk = HardDisk(index);
  if (!disk) return ENODEV;
  // Read-only, range and lock failures come before the fault counter, so they use up none of the
  // allowed writes.
  if (!disk->writable) return EROFS;
  if (sector + count > disk->sectors) return ENOSPC;
  if (int error = Lock(*disk)) return error;
  // With TALVERIN_FAIL_WRITES_AFTER=2 the counter goes 2, 1, 0 over two writes that go through;
  // the third call returns EIO without writing.
  if (writesLeft_ == 0) return EIO;
  if (writesLeft_ > 0) --writesLeft_;
  // Set before the write, so Flush and Finish also treat a disk whose write failed part-way as
  // written.
  disk->written = true;
  errno = 0;
  if (!WriteAll(disk->descriptor, buffer, count * kSectorSize, static_cast<off_t>(sector * kSectorSize))) {
    return errno != 0 ? errno : EIO;
  }
  return 0;
}

int DiskSet::Flush() {
  int firstError = 0;
  for (auto& disk : hardDisks_) {
    if (!disk || !disk->written) continue;
    // Continues past failures so that every written disk gets synced.
    if (fdatasync(disk->descriptor) != 0 && firstError == 0) firstError = errno;
  }
  return firstError;
}

void DiskSet::Finish() {
  // Its result is not returned; only EBUSY from the re-read gets a message, and other errors pass
  // silently.
  Flush();
  for (auto& disk : hardDisks_) {
    if (!disk || !disk->written || !disk->blockDevice) continue;
    if (ioctl(disk->descriptor, BLKRRPART) != 0 && errno == EBUSY) {
      std::fprintf(stderr, "talverin: %s is in use; its new partition table takes effect at the next restart\n",
                   disk->path.c_str());
    }
  }
  // Closing the descriptors also releases the write locks.
  CloseAll();
}

}  // namespace talverin::disklib
