// The exported functions of VEZev.dll.
#include <cerrno>
#include <cstring>

#include "disk/byte_order.h"
#include "disk/disk_library_interface.h"
#include "disk/library/disk_set.h"

using talverin::disklib::DiskEntry;
using talverin::disklib::Disks;

namespace {

// Drive 0x80 is slot 0 of the DiskSet and 0x83 is slot 3.
constexpr std::uint16_t kFirstHardDisk = 0x80;

// Null for floppy numbers below 0x80 and for empty or out-of-range slots.
DiskEntry* HardDiskFor(std::uint16_t drive) {
  if (drive < kFirstHardDisk) return nullptr;
  return Disks().HardDisk(drive - kFirstHardDisk);
}

// The geometry record: u16 cylinders, heads, sectors per track, bytes per sector; u32 total;
// u8 flag; three bytes of padding.
constexpr std::size_t kCylinders = 0, kHeads = 2, kSectorsPerTrack = 4, kBytesPerSector = 6, kTotal = 8;
// The fields end at byte 12; the flag byte and the padding stay 0 from the memset.
constexpr std::size_t kRecordSize = 16;

}  // namespace

#define DISK_EXPORT extern "C" __attribute__((visibility("default")))

DISK_EXPORT int Index_0(std::uint16_t drive) {
  // Floppies report only presence; numbers 2 to 0x7F fall to HardDiskFor and give 0.
  if (drive < 2) return Disks().FloppyPresent(drive) ? talverin::DiskPresent : 0;
  const DiskEntry* disk = HardDiskFor(drive);
  if (!disk) return 0;
  return talverin::DiskPresent | (disk->writable ? talverin::DiskWritable : 0);
}

DISK_EXPORT int Index_1(std::uint16_t drive, std::uint8_t* record) {
  const DiskEntry* disk = HardDiskFor(drive);
  if (!disk || !record) return 0;
  std::span<std::uint8_t> bytes(record, kRecordSize);
  std::memset(record, 0, kRecordSize);
  const auto& geometry = disk->geometry;
  talverin::PutU16(bytes, kCylinders, static_cast<std::uint16_t>(geometry.cylinders));
  talverin::PutU16(bytes, kHeads, static_cast<std::uint16_t>(geometry.heads));
  talverin::PutU16(bytes, kSectorsPerTrack, static_cast<std::uint16_t>(geometry.sectorsPerTrack));
  talverin::PutU16(bytes, kBytesPerSector, 512);
  // The total is that of the geometry, not the disk's sector count: 62/255/63 gives 996,030 even
  // when the disk holds more sectors.
  talverin::PutU32(bytes, kTotal, static_cast<std::uint32_t>(geometry.TotalSectors()));
  return 1;
}

DISK_EXPORT int Index_2(std::uint16_t drive, std::uint32_t sector, std::uint8_t* buffer, std::uint16_t count) {
  if (drive < kFirstHardDisk) return ENODEV;
  // The 32-bit sector number reaches only the first 2^32 sectors; errors come back as errno
  // values.
  return Disks().Read(drive - kFirstHardDisk, sector, count, buffer);
}

DISK_EXPORT int Index_3(std::uint16_t drive, std::uint32_t sector, std::uint8_t* buffer, std::uint16_t count) {
  if (drive < kFirstHardDisk) return ENODEV;
  return Disks().Write(drive - kFirstHardDisk, sector, count, buffer);
}

DISK_EXPORT int DiskLibraryStart() {
  // Each call reopens everything; the count also includes absent entries.
  Disks().Configure();
  return Disks().ConfiguredCount();
}

DISK_EXPORT int DiskLibraryFlush() { return Disks().Flush(); }

DISK_EXPORT void DiskLibraryFinish() { Disks().Finish(); }

DISK_EXPORT const char* DiskLibraryPath(std::uint16_t drive) {
  const DiskEntry* disk = HardDiskFor(drive);
  // The pointer lives until the next Configure or CloseAll.
  return disk ? disk->path.c_str() : "";
}
