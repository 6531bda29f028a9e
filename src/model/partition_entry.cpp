/*
 * Converts between the 16-byte partition entry and the editable row. EncodeRow fills a TEntryCodec
 * from a row, with the relative start counted from tableBase and the count taken from the
 * inclusive extent, and EncodeEntry turns it into bytes. DecodeRow copies the entry out of a
 * sector and has DecodeEntry decode it under an error context naming the entry. It then builds the
 * row's extent from the linear fields alone.
 */
#include "model/partition_entry.h"

#include <algorithm>

#include "disk/byte_order.h"
#include "disk/fatal_error.h"
#include "model/track0_layout.h"

namespace talverin {
namespace {

using namespace layout;

constexpr std::uint8_t kBootManagerDummyType = 0xB0;
constexpr std::uint8_t kGptProtectiveType = 0xEE;

void EncodeAddress(DriveNumber drive, std::int32_t sector, std::span<std::uint8_t, 3> bytes) {
  TCHS address = LBAToCHS(drive, sector);
  // Past cylinder 1023 the CHS field cannot hold the cylinder; head and sector stay as computed.
  const std::int32_t cylinder = std::min(address.Cylinder, 1023);
  bytes[0] = static_cast<std::uint8_t>(address.Head);
  // Cylinder bits 8–9 go into the top two bits of the sector byte; cylinder 1023 (0x3FF) gives
  // 0xC0 plus the sector and 0xFF in the last byte.
  bytes[1] = static_cast<std::uint8_t>(((cylinder & 0x300) >> 2) + (address.Sector & 0x3F));
  bytes[2] = static_cast<std::uint8_t>(cylinder & 0xFF);
}

TCHS DecodeAddress(std::span<const std::uint8_t, 3> bytes) {
  // Inverse of EncodeAddress: the sector byte's top two bits become cylinder bits 8–9.
  return {((bytes[1] & 0xC0) << 2) + bytes[2], bytes[0], bytes[1] & 0x3F};
}

}  // namespace

void EncodeEntry(DriveNumber drive, TEntryCodec& entry) {
  auto& raw = entry.Raw;
  // Zeroed first, so a free row encodes as sixteen zero bytes.
  raw.fill(0);
  if (entry.TypeID == 0) return;
  raw[EntryBootIndicator] = entry.Bootable ? BootableIndicator : 0;
  EncodeAddress(drive, entry.StartSector, std::span<std::uint8_t, 3>(raw.data() + EntryStartChs, 3));
  raw[EntryType] = entry.TypeID;
  EncodeAddress(drive, entry.EndSector, std::span<std::uint8_t, 3>(raw.data() + EntryEndChs, 3));
  // The top bit of both numbers is written as 0: sector numbers are signed 32-bit here.
  PutU32(raw, EntryRelativeStart, entry.RelativeStart & 0x7FFFFFFF);
  PutU32(raw, EntrySectorCount, entry.SectorCount & 0x7FFFFFFF);
}

void DecodeEntry(DriveNumber drive, TEntryCodec& entry) {
  const auto& raw = entry.Raw;
  if (raw[EntryType] == 0) {
    // An empty entry resets every decoded field to its default but keeps the raw bytes.
    const auto bytes = entry.Raw;
    entry = TEntryCodec{};
    entry.Raw = bytes;
    return;
  }
  entry.Bootable = raw[EntryBootIndicator] == BootableIndicator;
  entry.TypeID = raw[EntryType];
  if (entry.TypeID == kGptProtectiveType) {
    // A GPT's protective entry is defined by its linear fields alone; its CHS fields say
    // 1023/255/63 whatever the disk, which no BIOS geometry holds.
    entry.RelativeStart = GetU32(raw, EntryRelativeStart);
    entry.SectorCount = GetU32(raw, EntrySectorCount);
    entry.StartSector = static_cast<std::int32_t>(entry.RelativeStart);
    entry.EndSector = static_cast<std::int32_t>(entry.RelativeStart + entry.SectorCount - 1);
    return;
  }
  entry.StartSector = CHSToLBA(drive, DecodeAddress(std::span<const std::uint8_t, 3>(raw.data() + EntryStartChs, 3)));
  TCHS end = DecodeAddress(std::span<const std::uint8_t, 3>(raw.data() + EntryEndChs, 3));
  // For type 0xB0, an end sector of 0 is read as head 0 and the last sector of the track in that
  // cylinder.
  if (entry.TypeID == kBootManagerDummyType && end.Sector == 0) {
    end.Head = 0;
    end.Sector = GetGeometry(drive).SectorsPerTrack;
  }
  entry.EndSector = CHSToLBA(drive, end);
  entry.RelativeStart = GetU32(raw, EntryRelativeStart);
  entry.SectorCount = GetU32(raw, EntrySectorCount);
  // For type 0xB0, a relative start one past the CHS start is taken back by one.
  if (entry.TypeID == kBootManagerDummyType && entry.RelativeStart == static_cast<std::uint32_t>(entry.StartSector) + 1) {
    entry.RelativeStart -= 1;
  }
}

std::array<std::uint8_t, 16> EncodeRow(DriveNumber drive, const TPartitionRow& row, std::int32_t tableBase) {
  TEntryCodec entry;
  entry.Bootable = row.Bootable;
  entry.TypeID = row.TypeID;
  entry.StartSector = row.StartSector;
  entry.EndSector = row.EndSector;
  // Example: a row starting at 5040 in a table based at 4977 gets relative start 63; the count is
  // End − Start + 1.
  entry.RelativeStart = static_cast<std::uint32_t>(row.StartSector - tableBase);
  entry.SectorCount = static_cast<std::uint32_t>(row.EndSector - row.StartSector + 1);
  EncodeEntry(drive, entry);
  return entry.Raw;
}

TPartitionRow DecodeRow(DriveNumber drive, std::span<const std::uint8_t> sector, std::size_t offset,
                        const std::string& where, std::int32_t tableBase) {
  TEntryCodec entry;
  std::copy_n(sector.begin() + static_cast<std::ptrdiff_t>(offset), entry.Raw.size(), entry.Raw.begin());
  {
    // The context lasts only for the decode, so a CHS error during it names this entry and disk.
    FatalErrorContext context("reading " + where + " of " + DiskDescription(drive));
    DecodeEntry(drive, entry);
  }
  TPartitionRow row;
  if (entry.TypeID == 0) return row;
  row.Bootable = entry.Bootable;
  row.TypeID = entry.TypeID;
  // Unsigned sums keep out-of-range values from being signed overflow.
  row.StartSector = static_cast<std::int32_t>(static_cast<std::uint32_t>(tableBase) + entry.RelativeStart);
  row.EndSector = static_cast<std::int32_t>(static_cast<std::uint32_t>(row.StartSector) + entry.SectorCount - 1);
  return row;
}

}  // namespace talverin
