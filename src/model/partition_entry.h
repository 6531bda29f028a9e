// The 16-byte partition entry of the MBR, the boot manager's table and extended tables,
// and the row the tables edit.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "disk/disk_access.h"

namespace talverin {

struct TPartitionRow {
  bool Bootable = false;
  std::int32_t StartSector = 0;
  std::int32_t EndSector = 0;  // inclusive
  std::uint8_t TypeID = 0;     // 0: free row
  std::string Name;            // boot-manager table only, OEM text
  bool IsNew = false;          // placed since the last read; prepared when the table is written

  bool IsEmpty() const { return TypeID == 0; }
  bool operator==(const TPartitionRow&) const = default;
};

struct TEntryCodec {
  bool Bootable = false;
  std::uint8_t TypeID = 0;
  std::int32_t StartSector = 0;
  std::int32_t EndSector = 0;
  std::uint32_t RelativeStart = 0;
  std::uint32_t SectorCount = 0;
  std::array<std::uint8_t, 16> Raw{};
};

// Raw bytes from the other fields; CHS addresses against the drive's geometry.
void EncodeEntry(DriveNumber drive, TEntryCodec& entry);
// The other fields from the raw bytes; a CHS address outside the geometry is FatalError 158.
void DecodeEntry(DriveNumber drive, TEntryCodec& entry);

// Encodes `row` as an entry whose relative start is counted from `tableBase` (0 for the MBR
// and the boot manager's table).
std::array<std::uint8_t, 16> EncodeRow(DriveNumber drive, const TPartitionRow& row, std::int32_t tableBase = 0);

// Decodes the entry at `offset` of `sector` into a row: the relative start (counted from
// `tableBase`) and the count give the extent; `where` names the entry in a fatal error's message.
TPartitionRow DecodeRow(DriveNumber drive, std::span<const std::uint8_t> sector, std::size_t offset,
                        const std::string& where, std::int32_t tableBase = 0);

}  // namespace talverin
