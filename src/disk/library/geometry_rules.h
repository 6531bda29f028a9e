// How a disk image or block device gets its BIOS geometry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace talverin::disklib {

struct ChsGeometry {
  std::uint32_t cylinders = 0;
  std::uint32_t heads = 0;
  std::uint32_t sectorsPerTrack = 0;

  std::uint64_t TotalSectors() const { return std::uint64_t{cylinders} * heads * sectorsPerTrack; }
  bool operator==(const ChsGeometry&) const = default;
};

inline constexpr std::uint32_t MaximumCylinders = 65535;

// "C/H/S" as given after "@" in a disk entry; nullopt when it does not parse or is out of
// the BIOS ranges (cylinders 1..65535, heads 1..255, sectors 1..63).
std::optional<ChsGeometry> ParseGeometrySuffix(const std::string& text);

// Cylinders from the size, for a known heads/sectors pair; capped at 65535.
ChsGeometry GeometryForSize(std::uint64_t sectors, std::uint32_t heads, std::uint32_t sectorsPerTrack);

// 63 sectors and the fewest heads (16, 32, 64, 128, 255) that keep to 1024 cylinders.
ChsGeometry LbaAssistedGeometry(std::uint64_t sectors);

// The first heads/sectors pair under which every MBR entry's CHS addresses agree with its
// linear start and end; nullopt when the sector has no signature, no entries, or none fits.
std::optional<ChsGeometry> GeometryFromPartitionTable(std::span<const std::uint8_t> mbr, std::uint64_t sectors);

// The heads and sectors the boot manager stored in sector 1 when it was installed (cylinders,
// total sectors and heads at 496, 498, 502, behind the marker "Ce"); nullopt when sector 1
// holds none or they make no BIOS geometry.
std::optional<ChsGeometry> GeometryFromBootManager(std::span<const std::uint8_t> sector1, std::uint64_t sectors);

// A raw image: the geometry its boot manager stored, else the partition table's, else
// LBA-assisted translation. The stored one comes first because the boot manager's own
// table is coded in it, whatever becomes of the MBR's entries.
ChsGeometry RawImageGeometry(std::span<const std::uint8_t> mbr, std::span<const std::uint8_t> sector1,
                             std::uint64_t sectors);

// The footer of a VHD image (its last 512 bytes).
struct VhdFooter {
  bool fixed = false;
  std::uint32_t diskType = 0;
  ChsGeometry geometry;
};
std::optional<VhdFooter> ParseVhdFooter(std::span<const std::uint8_t> footer);

}  // namespace talverin::disklib
