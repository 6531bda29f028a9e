// Any bytes as the extended partition tables of a small disk: reading the chain ends (a
// cycle, a link leaving the extended partition or the disk, an endless chain) and gives
// only partitions inside the extended partition, in rows without gaps, without writing
// anything; cleaning the old tables for a new extended partition writes only inside it.
//
// The input is the extended partition's first and last sector, then 66 bytes per sector
// of a 64-sector disk: the four entries of its table and a byte whose low bit plants the
// 0x55, 0xAA signature (sectors that are no table are uninteresting). The disk has one
// head and one sector per track, so every sector starts a cylinder (a link can never be
// misaligned, which would end the process with 157), and the entries' CHS addresses are
// made valid before the image is written (an address outside the geometry ends the process
// with 158). The relative starts and counts, which give the partitions' extents, stay as
// the input has them.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/memory_disk.h"
#include "model/extended_chain.h"

namespace {

constexpr std::int32_t kDiskSectors = 64;
constexpr std::size_t kSectorSize = 512;
constexpr std::size_t kTableOffset = 446;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kRecordSize = 4 * kEntrySize + 1;

bool started = false;

void Start() {
  talverin::fuzzing::MemoryDisk disk;
  disk.geometry = {kDiskSectors, 1, 1};
  talverin::fuzzing::UseMemoryDisks({disk});
  started = true;
}

void WriteImage(const std::vector<std::uint8_t>& bytes) {
  auto& disk = talverin::fuzzing::MemoryDisks()[0];
  disk.sectors.clear();
  for (std::int32_t sector = 0; sector < kDiskSectors; ++sector) disk.Put(sector, bytes.data() + sector * kSectorSize);
}

// A CHS address within 64 cylinders, head 0, sector 1: the geometry's only head and sector.
void MakeAddressValid(std::uint8_t* address) {
  address[0] = 0;
  address[1] = 1;
  address[2] = static_cast<std::uint8_t>(address[2] % (kDiskSectors + 1));
}

std::vector<std::uint8_t> BuildImage(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(kDiskSectors * kSectorSize, 0);
  for (std::int32_t sector = 0; sector < kDiskSectors; ++sector) {
    const std::size_t from = static_cast<std::size_t>(sector) * kRecordSize;
    if (from >= size) break;
    std::uint8_t* table = bytes.data() + sector * kSectorSize;
    std::copy_n(data + from, std::min(kRecordSize - 1, size - from), table + kTableOffset);
    for (std::size_t entry = 0; entry < 4; ++entry) {
      std::uint8_t* raw = table + kTableOffset + entry * kEntrySize;
      if (raw[4] == 0) continue;
      MakeAddressValid(raw + 1);
      MakeAddressValid(raw + 5);
    }
    if (from + kRecordSize - 1 < size && (data[from + kRecordSize - 1] & 1)) {
      table[510] = 0x55;
      table[511] = 0xAA;
    }
  }
  return bytes;
}

std::vector<std::uint8_t> ReadImage() {
  std::vector<std::uint8_t> bytes(kDiskSectors * kSectorSize);
  const auto& disk = talverin::fuzzing::MemoryDisks()[0];
  for (std::int32_t sector = 0; sector < kDiskSectors; ++sector) {
    const auto stored = disk.Get(sector);
    std::copy(stored.begin(), stored.end(), bytes.begin() + sector * kSectorSize);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!started) Start();
  if (size < 2) return 0;
  const std::int32_t extStart = data[0] % kDiskSectors;
  // The end may lie past the disk: links are still followed only on it.
  const std::int32_t extEnd = extStart + data[1];
  const std::vector<std::uint8_t> written = BuildImage(data + 2, size - 2);
  WriteImage(written);

  const talverin::ExtendedRows rows = talverin::ReadExtendedChain(0x80, extStart, extEnd);
  bool freeSeen = false;
  for (const auto& row : rows) {
    if (row.IsEmpty()) {
      freeSeen = true;
      if (row != talverin::TPartitionRow{}) __builtin_trap();
      continue;
    }
    if (freeSeen) __builtin_trap();  // a gap
    if (row.StartSector < extStart || row.StartSector > row.EndSector || row.EndSector > extEnd) __builtin_trap();
  }
  if (ReadImage() != written) __builtin_trap();  // reading wrote something

  // A new extended partition over these tables: only its own sectors may change.
  const std::int32_t end = std::min(extEnd, kDiskSectors - 1);
  talverin::CheckChangedPartition(0x80, extStart, end, data[1] & 1 ? 0x05 : 0x0F);
  const std::vector<std::uint8_t> after = ReadImage();
  for (std::int32_t sector = 0; sector < kDiskSectors; ++sector) {
    if (sector >= extStart && sector <= end) continue;
    if (!std::equal(after.begin() + sector * kSectorSize, after.begin() + (sector + 1) * kSectorSize,
                    written.begin() + sector * kSectorSize)) {
      __builtin_trap();
    }
  }
  return 0;
}
