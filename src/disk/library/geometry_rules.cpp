/*
 * Derives a disk's BIOS cylinder/head/sector geometry from a "C/H/S" text, a VHD footer, values
 * the boot manager left in sector 1, the MBR partition table, or LBA-assisted translation. Each
 * derived geometry passes through GeometryForSize, which keeps the source's heads and sectors per
 * track and recomputes cylinders from the disk size, capped at 65535; only ParseGeometrySuffix and
 * ParseVhdFooter pass cylinders through as written. RawImageGeometry fixes the order among the
 * image-based sources.
 */
#include "disk/library/geometry_rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "disk/byte_order.h"

namespace talverin::disklib {
namespace {

// Four 16-byte entries from byte 446: type at +4, start CHS at +1, end CHS at +5, start sector at
// +8, sector count at +12.
constexpr std::size_t kPartitionTable = 446;
constexpr std::size_t kEntrySize = 16;

// Heads/sectors pairs in the order they are tried: the translations BIOSes and
// partitioning tools have used, most common first.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 8> kCandidateGeometries{{
    {255, 63}, {240, 63}, {128, 63}, {64, 63}, {32, 63}, {16, 63}, {64, 32}, {16, 32}}};

struct ChsField {
  std::uint32_t cylinder, head, sector;
};

// The head is byte 0; the sector is the low six bits of byte 1, whose top two bits are cylinder
// bits 8-9 above byte 2. Bytes FE FF FF decode to cylinder 1023, head 254, sector 63.
ChsField DecodeChs(const std::uint8_t* bytes) {
  return {static_cast<std::uint32_t>(((bytes[1] & 0xC0) << 2) | bytes[2]), bytes[0],
          static_cast<std::uint32_t>(bytes[1] & 0x3F)};
}

bool AddressMatches(const ChsField& stored, std::uint64_t lba, std::uint32_t heads, std::uint32_t sectors) {
  // Tools clamp addresses past cylinder 1023 to 1023 in various ways; such an address says
  // nothing about the geometry.
  if (stored.cylinder == 1023) return true;
  // Example with 255/63 and address 2048: 16065 sectors per cylinder give cylinder 0, head 2048 /
  // 63 = 32 and sector 2048 % 63 + 1 = 33.
  const std::uint64_t perCylinder = std::uint64_t{heads} * sectors;
  const std::uint64_t cylinder = lba / perCylinder;
  const std::uint64_t rest = lba % perCylinder;
  return cylinder == stored.cylinder && rest / sectors == stored.head && rest % sectors + 1 == stored.sector;
}

}  // namespace

// Three unsigned decimal numbers joined by "/", with no signs, spaces or trailing text; a number
// too big for 32 bits fails. "1024/16/63" parses, while "1024/16" and "0/16/63" do not.
std::optional<ChsGeometry> ParseGeometrySuffix(const std::string& text) {
  std::array<std::uint32_t, 3> values{};
  const char* position = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) {
      if (position == end || *position != '/') return std::nullopt;
      ++position;
    }
    auto [next, error] = std::from_chars(position, end, values[i]);
    if (error != std::errc() || next == position) return std::nullopt;
    position = next;
  }
  if (position != end) return std::nullopt;
  ChsGeometry geometry{values[0], values[1], values[2]};
  if (geometry.cylinders < 1 || geometry.cylinders > MaximumCylinders) return std::nullopt;
  if (geometry.heads < 1 || geometry.heads > 255) return std::nullopt;
  if (geometry.sectorsPerTrack < 1 || geometry.sectorsPerTrack > 63) return std::nullopt;
  return geometry;
}

ChsGeometry GeometryForSize(std::uint64_t sectors, std::uint32_t heads, std::uint32_t sectorsPerTrack) {
  // heads and sectorsPerTrack must be non-zero. A partial last cylinder is dropped: 1,000,000
  // sectors at 16/63 give 992 cylinders, so 64 sectors are left outside the geometry.
  const std::uint64_t cylinders = sectors / (std::uint64_t{heads} * sectorsPerTrack);
  return {static_cast<std::uint32_t>(std::min<std::uint64_t>(cylinders, MaximumCylinders)), heads, sectorsPerTrack};
}

ChsGeometry LbaAssistedGeometry(std::uint64_t sectors) {
  for (std::uint32_t heads : {16u, 32u, 64u, 128u}) {
    // Example: 2,000,000 sectors give 1984 cylinders with 16 heads, too many, and 992 with 32
    // heads, so the result is 992/32/63; exactly 1024 cylinders still passes.
    if (sectors / (std::uint64_t{heads} * 63) <= 1024) return GeometryForSize(sectors, heads, 63);
  }
  return GeometryForSize(sectors, 255, 63);
}

std::optional<ChsGeometry> GeometryFromPartitionTable(std::span<const std::uint8_t> mbr, std::uint64_t sectors) {
  if (mbr.size() < 512 || mbr[510] != 0x55 || mbr[511] != 0xAA) return std::nullopt;
  bool anyEntry = false;
  // A non-zero type byte marks an entry as used.
  for (std::size_t i = 0; i < 4; ++i) anyEntry |= mbr[kPartitionTable + i * kEntrySize + 4] != 0;
  if (!anyEntry) return std::nullopt;
  for (auto [heads, sectorsPerTrack] : kCandidateGeometries) {
    bool fits = true;
    for (std::size_t i = 0; i < 4 && fits; ++i) {
      const std::uint8_t* entry = mbr.data() + kPartitionTable + i * kEntrySize;
      if (entry[4] == 0) continue;
      const std::uint64_t start = GetU32(mbr, kPartitionTable + i * kEntrySize + 8);
      const std::uint64_t count = GetU32(mbr, kPartitionTable + i * kEntrySize + 12);
      // A zero-length entry is checked only at its start, since its end CHS must then equal the
      // start.
      const std::uint64_t last = count == 0 ? start : start + count - 1;
      fits = AddressMatches(DecodeChs(entry + 1), start, heads, sectorsPerTrack) &&
             AddressMatches(DecodeChs(entry + 5), last, heads, sectorsPerTrack);
    }
    // The first pair from the list that every used entry agrees with wins; the cylinders still
    // come from the size.
    if (fits) return GeometryForSize(sectors, heads, sectorsPerTrack);
  }
  return std::nullopt;
}

std::optional<ChsGeometry> GeometryFromBootManager(std::span<const std::uint8_t> sector1, std::uint64_t sectors) {
  constexpr std::size_t kStoredCylinders = 496, kStoredTotal = 498, kStoredHeads = 502;
  if (sector1.size() < 512 || sector1[510] != 'C' || sector1[511] != 'e') return std::nullopt;
  const std::uint32_t cylinders = GetU16(sector1, kStoredCylinders);
  const std::uint32_t total = GetU32(sector1, kStoredTotal);
  const std::uint32_t heads = GetU16(sector1, kStoredHeads);
  if (cylinders == 0 || heads == 0 || heads > 255) return std::nullopt;
  // Sectors per track are derived, not stored: 1024 cylinders, 16 heads and 1,032,192 total give
  // 63.
  const std::uint32_t sectorsPerTrack = total / cylinders / heads;
  if (sectorsPerTrack == 0 || sectorsPerTrack > 63) return std::nullopt;
  return GeometryForSize(sectors, heads, sectorsPerTrack);
}

ChsGeometry RawImageGeometry(std::span<const std::uint8_t> mbr, std::span<const std::uint8_t> sector1,
                             std::uint64_t sectors) {
  if (auto geometry = GeometryFromBootManager(sector1, sectors)) return *geometry;
  if (auto geometry = GeometryFromPartitionTable(mbr, sectors)) return *geometry;
  return LbaAssistedGeometry(sectors);
}

std::optional<VhdFooter> ParseVhdFooter(std::span<const std::uint8_t> footer) {
  constexpr std::size_t kCookie = 0, kDiskGeometry = 56, kDiskType = 60;
  constexpr std::uint32_t kFixedDisk = 2;
  // The cookie must come first; the fields after it are big-endian.
  if (footer.size() < 512 || std::memcmp(footer.data() + kCookie, "conectix", 8) != 0) return std::nullopt;
  VhdFooter result;
  result.diskType = GetU32BigEndian(footer, kDiskType);
  result.fixed = result.diskType == kFixedDisk;
  // Cylinders are a 16-bit value at 56, heads and sectors one byte each at 58 and 59; nothing here
  // checks them against the BIOS ranges.
  result.geometry = {GetU16BigEndian(footer, kDiskGeometry), footer[kDiskGeometry + 2], footer[kDiskGeometry + 3]};
  return result;
}

}  // namespace talverin::disklib
