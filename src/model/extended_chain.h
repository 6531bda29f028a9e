// The chain of extended partition tables inside an extended partition: reading it into at
// most 15 logical partitions, writing 15 rows back as a chain, and cleaning up the first
// sector of a partition that was created or changed.
#pragma once

#include <array>
#include <cstdint>

#include "disk/disk_access.h"
#include "model/partition_entry.h"

namespace talverin {

// The row array of an extended table: one row per logical partition, in chain order.
inline constexpr int LogicalPartitionLimit = 15;
using ExtendedRows = std::array<TPartitionRow, LogicalPartitionLimit>;

// A walk over a chain stops after this many tables. A chain this program writes has at most
// 16: the 15 logical partitions and a leading table without one. Other tools may leave a
// table without a logical partition in front of any logical partition (a deleted first
// logical partition, for example), which gives at most 31 tables for 15 rows; a longer chain
// is damaged (or loops through tables without partitions, which the row limit cannot stop),
// and 32 single-sector reads are still instant.
inline constexpr int MaxChainTables = 32;

// The type this program writes into the link entry of a table.
inline constexpr std::uint8_t ChainLinkType = 0x05;

// One table sector: the logical partition of entry 1 and the link of entry 2; a free row
// (TypeID 0) where the entry is empty.
//
// As read by ReadChainLink, Link spans from the next table's sector to its end. As given to
// WriteChainLink, Link holds the start and end of the next logical partition: the link is
// written from the first sector of the cylinder in which that partition starts.
struct TChainLink {
  TPartitionRow Logical;
  TPartitionRow Link;
  bool operator==(const TChainLink&) const = default;
};

// The table at `sector`. A sector without 0x55, 0xAA, or with entries 3 and 4 not empty, is
// no table: both rows come back free. A CHS address outside the geometry is FatalError 158.
TChainLink ReadChainLink(DriveNumber drive, std::int32_t extStart, std::int32_t sector);

// Writes the table at `sector` (keeping its boot code where it fits the boot flags) and
// places or clears the neutral boot code: present exactly when a boot flag is set.
void WriteChainLink(DriveNumber drive, std::int32_t extStart, std::int32_t sector, const TChainLink& fields);

// The logical partitions of the extended partition ExtStart..ExtEnd in chain order, then
// free rows. Partitions that do not lie inside the extended partition are left out (the
// following ones move up). The walk ends at a table without a link, at a link that points
// outside the extended partition or back to a table already read, after 15 partitions or
// after MaxChainTables tables. A link to a sector that is not the first of a cylinder is
// FatalError 157.
ExtendedRows ReadExtendedChain(DriveNumber drive, std::int32_t extStart, std::int32_t extEnd);

// Whether ReadExtendedChain can read the chain: false where it would end the program with
// FatalError 157, as for chains that other tools align to 1 MiB instead of to cylinders.
// Reads the same tables and writes nothing.
bool ExtendedChainReadable(DriveNumber drive, std::int32_t extStart, std::int32_t extEnd);

// Writes the used rows, in row order, as the chain starting at ExtStart: each table in the
// first sector of the cylinder in which its logical partition starts, a leading table at
// ExtStart when the first partition starts in a later cylinder (or there is none).
// Gives false and writes nothing when the tables cannot be placed without damage: a table
// that would fall into a partition (one starting at head 0, sector 1 of its cylinder, or
// in a cylinder where another one ends), two partitions whose tables share a sector, a
// partition that starts before ExtStart or ends before it starts.
bool WriteExtendedChain(DriveNumber drive, std::int32_t extStart, const ExtendedRows& rows);

// Prepares the first sector of a partition that a table model has just written as new:
// stale extended partition tables in a new extended partition are cleaned (entries reaching
// past the partition zeroed) or invalidated; a FAT boot sector whose size does not match the
// partition is invalidated. Type 0 does nothing. Writes only inside Start..End.
void CheckChangedPartition(DriveNumber drive, std::int32_t start, std::int32_t end, std::uint8_t typeID);

// Overwrites the sector with the byte 0xF6.
void InvalidateSector(DriveNumber drive, std::int32_t sector);

}  // namespace talverin
