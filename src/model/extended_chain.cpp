#include "model/extended_chain.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "disk/byte_order.h"
#include "model/boot_sector_layout.h"
#include "disk/fatal_error.h"
#include "model/partition_types.h"
#include "model/track0.h"
#include "model/track0_layout.h"

namespace talverin {
namespace {

using namespace layout;

// Entries of an extended partition table sector.
constexpr std::size_t kLogicalEntry = PartitionTableOffset;                        // entry 1
constexpr std::size_t kLinkEntry = PartitionTableOffset + PartitionEntrySize;      // entry 2
constexpr std::size_t kUnusedEntries = PartitionTableOffset + 2 * PartitionEntrySize;  // entries 3 and 4
constexpr std::size_t kUnusedEntriesSize = 2 * PartitionEntrySize;
constexpr std::size_t kTableEntries = 4;


constexpr std::uint8_t kInvalidatedByte = 0xF6;

SectorBuffer Read(DriveNumber drive, std::int32_t sector) {
  SectorBuffer buffer{};
  ReadSector(drive, sector, buffer);
  return buffer;
}

std::size_t EntryOffset(std::size_t index) { return PartitionTableOffset + index * PartitionEntrySize; }

bool IsTable(std::span<const std::uint8_t> sector) {
  return HasSignature(sector) && std::all_of(sector.begin() + kUnusedEntries,
                                             sector.begin() + kUnusedEntries + kUnusedEntriesSize,
                                             [](std::uint8_t byte) { return byte == 0; });
}

std::int32_t CylinderStart(DriveNumber drive, std::int32_t sector) {
  return CHSToLBA(drive, LBAToCHS(drive, sector).Cylinder, 0, 1);
}

std::string TableName(std::int32_t sector) { return "the extended partition table in sector " + std::to_string(sector); }

bool ContainsSector(const std::vector<std::int32_t>& sectors, std::int32_t sector) {
  return std::find(sectors.begin(), sectors.end(), sector) != sectors.end();
}

// A logical partition counts only when it lies inside the extended partition and is a
// proper range (a wrapped or zero count gives an end before the start).
bool InsideExtended(const TPartitionRow& row, std::int32_t extStart, std::int32_t extEnd) {
  return row.StartSector >= extStart && row.StartSector <= row.EndSector && row.EndSector <= extEnd;
}

// Checks and cleans one old table inside a new extended partition whose last sector is
// `end`; gives the sector of the next old table to look at, or nothing.
std::optional<std::int64_t> CheckOldTable(DriveNumber drive, std::int32_t extStart, std::int32_t sector,
                                          std::int32_t end) {
  SectorBuffer table = Read(drive, sector);
  if (!HasSignature(table)) return std::nullopt;

  auto type = [&](std::size_t index) { return table[EntryOffset(index) + EntryType]; };
  bool bad = false;
  for (std::size_t index = 0; index < kTableEntries; ++index) {
    const std::uint8_t indicator = table[EntryOffset(index) + EntryBootIndicator];
    bad |= indicator != 0 && indicator != BootableIndicator;
  }
  bad |= ExtendedTypes.contains(type(0));
  bad |= type(1) != 0 && !ExtendedTypes.contains(type(1));
  bad |= type(2) != 0 || type(3) != 0;

  // Every table is held against the new partition's end. (Holding each table against the
  // extent of the link that led to it would cut an intact chain after its second table:
  // a link spans only the next logical partition, never the links after it.)
  bool zeroed = false;
  for (std::size_t index = 0; index < kTableEntries; ++index) {
    const std::size_t offset = EntryOffset(index);
    const std::int64_t base = index == 1 ? extStart : sector;
    const std::int64_t last = base + GetU32(table, offset + EntryRelativeStart) + GetU32(table, offset + EntrySectorCount) - 1;
    if (last > end) {
      std::fill_n(table.begin() + static_cast<std::ptrdiff_t>(offset), PartitionEntrySize, 0);
      zeroed = true;
    }
  }
  if (bad) {
    InvalidateSector(drive, sector);
    return std::nullopt;
  }
  if (zeroed) WriteSector(drive, sector, table);
  // A link zeroed just now reached past the partition: nothing to follow.
  if (!ExtendedTypes.contains(type(1))) return std::nullopt;
  return std::int64_t{extStart} + GetU32(table, kLinkEntry + EntryRelativeStart);
}

void CheckOldExtendedTables(DriveNumber drive, std::int32_t start, std::int32_t end) {
  FatalErrorContext context("checking the old extended partition tables of the new partition at sector " +
                            std::to_string(start) + " of " + DiskDescription(drive));
  std::vector<std::int32_t> visited;
  std::int32_t sector = start;
  for (int tables = 0; tables < MaxChainTables; ++tables) {
    visited.push_back(sector);
    const std::optional<std::int64_t> next = CheckOldTable(drive, start, sector, end);
    // Only tables inside the new partition are touched: an old link may point anywhere.
    if (!next || *next < start || *next > end) return;
    if (ContainsSector(visited, static_cast<std::int32_t>(*next))) return;
    sector = static_cast<std::int32_t>(*next);
  }
}

void CheckOldBootSector(DriveNumber drive, std::int32_t start, std::int32_t end) {
  const SectorBuffer boot = Read(drive, start);
  if (!HasSignature(boot)) return;
  const TDiskGeometry geometry = GetGeometry(drive);
  const std::int64_t size = std::int64_t{end} - start + 1;
  const std::uint16_t total16 = GetU16(boot, boot_sector::TotalSectors16);
  const std::uint32_t total32 = GetU32(boot, boot_sector::TotalSectors32);
  if (GetU16(boot, boot_sector::BytesPerSector) == geometry.BytesPerSector &&
      GetU16(boot, boot_sector::SectorsPerTrack) == geometry.SectorsPerTrack && total16 != size && total32 != size &&
      (total16 != 0 || total32 != 0)) {
    InvalidateSector(drive, start);
  }
}

}  // namespace

TChainLink ReadChainLink(DriveNumber drive, std::int32_t extStart, std::int32_t sector) {
  const SectorBuffer table = Read(drive, sector);
  TChainLink result;
  if (!IsTable(table)) return result;
  result.Logical = DecodeRow(drive, table, kLogicalEntry, "entry 1 of " + TableName(sector), sector);
  result.Link = DecodeRow(drive, table, kLinkEntry, "entry 2 of " + TableName(sector), extStart);
  return result;
}

void WriteChainLink(DriveNumber drive, std::int32_t extStart, std::int32_t sector, const TChainLink& fields) {
  SectorBuffer table = Read(drive, sector);
  if (!HasSignature(table)) {
    table.fill(0);
    table[SignatureOffset] = SignatureFirst;
    table[SignatureOffset + 1] = SignatureSecond;
  }
  const auto logical = EncodeRow(drive, fields.Logical, sector);
  std::copy(logical.begin(), logical.end(), table.begin() + kLogicalEntry);

  std::array<std::uint8_t, 16> link{};
  if (fields.Link.TypeID != 0) {
    TPartitionRow entry = fields.Link;
    entry.StartSector = CylinderStart(drive, fields.Link.StartSector);
    link = EncodeRow(drive, entry, extStart);
  }
  std::copy(link.begin(), link.end(), table.begin() + kLinkEntry);
  std::fill_n(table.begin() + kUnusedEntries, kUnusedEntriesSize, 0);
  WriteSector(drive, sector, table);

  // The neutral code only where booting passes through the table.
  const bool boots = fields.Logical.Bootable || fields.Link.Bootable;
  const bool hasCode = table[0] != 0 || table[1] != 0;
  if (boots && !hasCode) {
    WriteStandardCode(drive, sector);
  } else if (!boots && hasCode) {
    ClearBootCode(drive, sector);
  }
}

namespace {

// The walk of ReadExtendedChain. At a link to a sector that is not the first of a cylinder it
// stops and gives what is wrong there; otherwise it gives an empty text.
std::string WalkExtendedChain(DriveNumber drive, std::int32_t extStart, std::int32_t extEnd, ExtendedRows& rows) {
  rows = {};
  // Links are followed only inside the extended partition, and never past the disk.
  const std::int64_t lastDiskSector = std::int64_t{GetGeometry(drive).TotalSectors} - 1;
  const std::int64_t limit = std::min<std::int64_t>(extEnd, lastDiskSector);
  if (extStart < 0 || extStart > limit) return {};

  std::vector<std::int32_t> visited;
  std::int32_t next = extStart;
  int row = 0;
  for (int tables = 0; tables < MaxChainTables; ++tables) {
    visited.push_back(next);
    const TChainLink table = ReadChainLink(drive, extStart, next);
    if (!table.Logical.IsEmpty()) rows[row++] = table.Logical;
    if (row == LogicalPartitionLimit || !ExtendedTypes.contains(table.Link.TypeID)) break;
    const std::int32_t from = next;
    next = table.Link.StartSector;
    if (next < extStart || next > limit || ContainsSector(visited, next)) break;
    const TCHS address = LBAToCHS(drive, next);
    if (address.Head != 0 || address.Sector != 1) {
      return "the link in " + TableName(from) + " of " + DiskDescription(drive) + " points to sector " +
             std::to_string(next) + " (CHS " + std::to_string(address.Cylinder) + "/" + std::to_string(address.Head) +
             "/" + std::to_string(address.Sector) + "), which is not the first sector of a cylinder";
    }
  }

  // Partitions outside the extended partition are dropped; the rest close up, since a free
  // row ends the list for the table model and for WriteExtendedChain's callers.
  const auto kept = std::stable_partition(rows.begin(), rows.end(), [&](const TPartitionRow& candidate) {
    return !candidate.IsEmpty() && InsideExtended(candidate, extStart, extEnd);
  });
  std::fill(kept, rows.end(), TPartitionRow{});
  return {};
}

}  // namespace

ExtendedRows ReadExtendedChain(DriveNumber drive, std::int32_t extStart, std::int32_t extEnd) {
  ExtendedRows rows;
  if (const std::string misaligned = WalkExtendedChain(drive, extStart, extEnd, rows); !misaligned.empty()) {
    FatalError(fatal::LinkNotCylinderAligned, misaligned);
  }
  return rows;
}

bool ExtendedChainReadable(DriveNumber drive, std::int32_t extStart, std::int32_t extEnd) {
  ExtendedRows rows;
  return WalkExtendedChain(drive, extStart, extEnd, rows).empty();
}

bool WriteExtendedChain(DriveNumber drive, std::int32_t extStart, const ExtendedRows& rows) {
  std::vector<TPartitionRow> used;
  for (const auto& row : rows) {
    if (!row.IsEmpty()) used.push_back(row);
  }
  for (const auto& row : used) {
    if (row.StartSector < extStart || row.EndSector < row.StartSector) return false;
  }

  // Where the tables go; every one must be a sector of its own outside all partitions.
  std::vector<std::int32_t> tables;
  const bool leading = used.empty() || CylinderStart(drive, used[0].StartSector) != extStart;
  if (leading) tables.push_back(extStart);
  for (const auto& row : used) tables.push_back(CylinderStart(drive, row.StartSector));
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (tables[i] < extStart) return false;
    if (std::find(tables.begin() + static_cast<std::ptrdiff_t>(i) + 1, tables.end(), tables[i]) != tables.end()) {
      return false;
    }
    for (const auto& row : used) {
      if (tables[i] >= row.StartSector && tables[i] <= row.EndSector) return false;
    }
  }

  // Links carry the boot flag down to the last bootable logical partition.
  int lastBootable = -1;
  for (std::size_t i = 0; i < used.size(); ++i) {
    if (used[i].Bootable) lastBootable = static_cast<int>(i);
  }
  auto linkTo = [&](std::size_t index, bool bootable) {
    TPartitionRow link;
    if (index < used.size()) {
      link = {bootable, used[index].StartSector, used[index].EndSector, ChainLinkType, ""};
    }
    return link;
  };

  std::size_t table = 0;
  if (leading) WriteChainLink(drive, extStart, tables[table++], {TPartitionRow{}, linkTo(0, lastBootable >= 0)});
  for (std::size_t i = 0; i < used.size(); ++i) {
    TPartitionRow logical = used[i];
    logical.Name.clear();
    WriteChainLink(drive, extStart, tables[table++], {logical, linkTo(i + 1, static_cast<int>(i) < lastBootable)});
  }
  return true;
}

void CheckChangedPartition(DriveNumber drive, std::int32_t start, std::int32_t end, std::uint8_t typeID) {
  if (typeID == 0) return;
  if (ExtendedTypes.contains(typeID)) {
    CheckOldExtendedTables(drive, start, end);
  } else {
    CheckOldBootSector(drive, start, end);
  }
}

void InvalidateSector(DriveNumber drive, std::int32_t sector) {
  SectorBuffer filler;
  filler.fill(kInvalidatedByte);
  WriteSector(drive, sector, filler);
}

}  // namespace talverin
