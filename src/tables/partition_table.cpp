/*
 * Implements the partition table models that the header declares: the constructor reads the rows
 * from the disk, edits change them in memory and set Modified, and WriteToDisk or SaveToFile hands
 * them back. Reading, writing and the rules for which keys are saved depend on Kind (MBR, boot
 * manager or extended chain). New rows carry IsNew until written, so that WriteToDisk can prepare
 * their first sectors. Free space for a proposed row is found cylinder by cylinder from the used
 * rows, and file exchange goes through a ProfileFile with a Global section and one section per
 * used row.
 */
#include "tables/partition_table.h"

#include <algorithm>
#include <cstdio>

#include "disk/fatal_error.h"
#include "disk/keyboard_codes.h"
#include "model/data_sectors.h"
#include "model/extended_chain.h"
#include "model/partition_types.h"
#include "model/track0.h"
#include "tables/profile_file.h"

namespace talverin {
namespace {

constexpr const char* kGlobal = "Global";
constexpr std::uint8_t kDefaultNewType = 0x06;

std::string RightAligned(long value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*ld", width, value);
  return text;
}

std::string PaddedTo(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

std::string HexByte(std::uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

std::string SectionName(int row) { return "Partition " + std::to_string(row + 1); }

// Both ranges are closed: 100..199 and 199..300 intersect because they share sector 199, while
// 100..199 and 200..300 do not.
bool Intersects(const TPartitionRow& a, const TPartitionRow& b) {
  return a.StartSector <= b.EndSector && b.StartSector <= a.EndSector;
}

}  // namespace

TPartitionTable::TPartitionTable(TableKind kind, bool& diskWritten, std::uint32_t lastSector,
                                 std::uint32_t firstUsableSector, DriveNumber disk)
    : TTable(kind, diskWritten), Disk(disk), FirstUsableSector(firstUsableSector), LastSector(lastSector) {
  // A virtual call made in a constructor runs this class's ReadFromDisk, never an override from a
  // derived class.
  ReadFromDisk();
}

TPartitionTable::~TPartitionTable() = default;

const TPartitionRow& TPartitionTable::Row(int row) const {
  CheckRowIndex(row);
  return Rows[row];
}

bool TPartitionTable::IsUsed(int row) const { return Row(row).TypeID != 0; }

// Each used row must start past cylinder 0 head 0, since the disk's first track holds the MBR. It
// must not end before it starts, and its end must not fall inside another used row.
bool TPartitionTable::IsValid() {
  for (int a = 0; a < RowCount(); ++a) {
    if (!IsUsed(a)) continue;
    const TPartitionRow& row = Rows[a];
    const TCHS start = LBAToCHS(Disk, row.StartSector);
    if (start.Cylinder == 0 && start.Head == 0) return false;
    if (row.EndSector < row.StartSector) return false;
    for (int b = 0; b < RowCount(); ++b) {
      if (b == a || !IsUsed(b)) continue;
      if (Rows[b].StartSector <= row.EndSector && row.EndSector <= Rows[b].EndSector) return false;
    }
  }
  return true;
}

// Every other row is tested, free ones included; the row being replaced is skipped so that it may
// overlap its own old extent.
bool TPartitionTable::Overlaps(int row, const TPartitionRow& value) const {
  for (int other = 0; other < RowCount(); ++other) {
    if (other != row && Intersects(Rows[other], value)) return true;
  }
  return false;
}

bool TPartitionTable::AddRow(int row, const TPartitionRow& value) {
  CheckRowIndex(row);
  if (Overlaps(row, value)) return false;
  Modified = true;
  Rows[row] = value;
  // IsNew makes WriteToDisk prepare this partition's first sector after the table is written.
  Rows[row].IsNew = true;
  return true;
}

// Unlike AddRow, the caller's IsNew is kept as given.
bool TPartitionTable::PutRow(int row, const TPartitionRow& value) {
  CheckRowIndex(row);
  if (Overlaps(row, value)) return false;
  Modified = true;
  Rows[row] = value;
  return true;
}

void TPartitionTable::DeleteRow(int row) {
  CheckRowIndex(row);
  Modified = true;
  Rows[row] = TPartitionRow{};
}

// Clearing every other row leaves at most one active row; toggling the active row leaves none.
bool TPartitionTable::ToggleActive(int row) {
  if (!IsUsed(row)) return false;
  Modified = true;
  for (int other = 0; other < RowCount(); ++other) {
    if (other != row) Rows[other].Bootable = false;
  }
  Rows[row].Bootable = !Rows[row].Bootable;
  return true;
}

// Types 0x05 and 0x0F count as extended partitions here.
bool TPartitionTable::HasExtended() const {
  return std::any_of(Rows.begin(), Rows.begin() + RowCount(),
                     [](const TPartitionRow& row) { return row.TypeID == 0x05 || row.TypeID == 0x0F; });
}

void TPartitionTable::ReadFromDisk() {
  Modified = false;
  // Clearing first means an MBR read leaves rows 4 to 14 free.
  Rows = {};
  switch (Kind) {
    case TableKind::Mbr: {
      const MbrRows mbr = ReadMBRTable(Disk);
      std::copy(mbr.begin(), mbr.end(), Rows.begin());
      break;
    }
    case TableKind::BootManager: Rows = ReadBootManagerTable(Disk); break;
    case TableKind::Extended:
      Rows = ReadExtendedChain(Disk, static_cast<std::int32_t>(FirstUsableSector), static_cast<std::int32_t>(LastSector));
      break;
    default: FatalError(fatal::AbstractOperation, "not a partition table");
  }
  // Rows that come from the disk are not new, so they get no first-sector preparation.
  for (auto& row : Rows) row.IsNew = false;
}

bool TPartitionTable::WriteToDisk() {
  // Used as the number of rows whose IsNew is checked for preparation after the write.
  int preparedRows = RowCount();
  switch (Kind) {
    case TableKind::Mbr: {
      MbrRows mbr{};
      std::copy_n(Rows.begin(), mbr.size(), mbr.begin());
      WriteMBRTable(Disk, mbr);
      break;
    }
    case TableKind::BootManager: {
      // The boot manager decides the active partition per bootimage; its own table holds none.
      BootManagerRows rows = Rows;
      for (auto& row : rows) row.Bootable = false;
      WriteBootManagerTable(Disk, rows);
      break;
    }
    case TableKind::Extended:
      if (!WriteExtendedChain(Disk, static_cast<std::int32_t>(FirstUsableSector), Rows)) {
        // The chain could not be placed and nothing was written: no new partition exists on
        // the disk whose first sector could be prepared, and the rows still differ from it.
        return false;
      }
      // After an extended chain is written, only the first four rows are checked for preparation.
      preparedRows = 4;
      break;
    default: FatalError(fatal::AbstractOperation, "not a partition table");
  }
  Modified = false;
  // DiskWritten is the flag shared by reference with the document, set by every table that writes.
  DiskWritten = true;
  for (int row = 0; row < preparedRows; ++row) {
    if (Rows[row].IsNew) CheckChangedPartition(Disk, Rows[row].StartSector, Rows[row].EndSector, Rows[row].TypeID);
  }
  FlushDisks();
  return true;
}

TPartitionRow TPartitionTable::GetRow(int row) const {
  if (IsUsed(row)) return Rows[row];
  TPartitionRow proposal;
  proposal.StartSector = FreeSpaceStart();
  proposal.EndSector = FreeSpaceEnd(proposal.StartSector);
  const TCHS end = LBAToCHS(Disk, proposal.EndSector);
  // An end at head 255 is moved back to head 254 on the same cylinder and sector.
  if (end.Head == 255) proposal.EndSector = CHSToLBA(Disk, end.Cylinder, 254, end.Sector);
  proposal.TypeID = kDefaultNewType;
  return proposal;
}

// Starts at head 0 sector 1 of the cylinder holding FirstUsableSector and keeps jumping past used
// rows until a full pass moves nothing, because rows need not be sorted. Example: rows on
// cylinders 10..19 then 0..9 and a start at cylinder 0: the first pass moves 0 to 10 and then to
// 20, and the second pass confirms 20.
std::int32_t TPartitionTable::FreeSpaceStart() const {
  const TDiskGeometry geometry = GetGeometry(Disk);
  TCHS candidate{LBAToCHS(Disk, static_cast<std::int32_t>(FirstUsableSector)).Cylinder, 0, 1};
  for (bool moved = true; moved;) {
    moved = false;
    for (int row = 0; row < RowCount(); ++row) {
      if (!IsUsed(row)) continue;
      const std::int32_t first = LBAToCHS(Disk, Rows[row].StartSector).Cylinder;
      const std::int32_t last = LBAToCHS(Disk, Rows[row].EndSector).Cylinder;
      if (candidate.Cylinder >= first && candidate.Cylinder <= last) {
        candidate.Cylinder = last + 1;
        moved = true;
      }
    }
  }
  // The first track of a disk, and of an extended partition's cylinder, holds a table.
  if (Kind == TableKind::Extended || candidate.Cylinder == 0) candidate.Head = 1;
  // Past the last cylinder there is no free space; the fallback is cylinder 0, head 0, sector 1.
  if (candidate.Cylinder >= geometry.Cylinders) candidate = {0, 0, 1};
  return CHSToLBA(Disk, candidate);
}

// A start of 0 means no free space was found, and the result is 0 as well.
std::int32_t TPartitionTable::FreeSpaceEnd(std::int32_t start) const {
  if (start == 0) return 0;
  const TDiskGeometry geometry = GetGeometry(Disk);
  auto end = static_cast<std::int32_t>(LastSector);
  for (int row = 0; row < RowCount(); ++row) {
    // The end is cut just before the nearest used row that starts after `start`.
    if (IsUsed(row) && Rows[row].StartSector > start && Rows[row].StartSector < end) end = Rows[row].StartSector - 1;
  }
  const TCHS address = LBAToCHS(Disk, end);
  // An end that is not the last sector of its cylinder is rounded down to the last sector of the
  // previous cylinder. With 16 heads and 63 sectors, an end at cylinder 100 head 5 becomes
  // cylinder 99 head 15 sector 63.
  if (address.Head < geometry.Heads - 1 || address.Sector < geometry.SectorsPerTrack) {
    end = address.Cylinder > 0 ? CHSToLBA(Disk, address.Cylinder - 1, geometry.Heads - 1, geometry.SectorsPerTrack) : 0;
  }
  // A 0 result tells the caller there is no room: the end lies inside the first track or before
  // the start.
  if (end < geometry.SectorsPerTrack || end < start) return 0;
  return end;
}

bool TPartitionTable::OpenTransfer(int row, const std::filesystem::path& file, bool toFile, std::int32_t& sectorCount) {
  return Transfer.OpenTransfer(Disk, Row(row), file, toFile, sectorCount);
}

bool TPartitionTable::TransferStep() { return Transfer.TransferStep(); }

bool TPartitionTable::CloseTransfer() {
  const bool written = Transfer.CloseTransfer();
  // Flushed whether or not the file was written.
  FlushDisks();
  return written;
}

bool TPartitionTable::TransferFileFits(int row, const std::filesystem::path& file) const {
  return talverin::TransferFileFits(Row(row), file);
}

bool TPartitionTable::LoadFromFile(const std::filesystem::path& file) {
  ProfileFile profile;
  profile.Load(file);
  const TDiskGeometry geometry = GetGeometry(Disk);
  // A missing key defaults to the disk's own value and so passes; only a stated, differing
  // geometry refuses the file.
  bool fits = profile.GetInteger(kGlobal, "Cylinder", geometry.Cylinders) == geometry.Cylinders &&
              profile.GetInteger(kGlobal, "Heads", geometry.Heads) == geometry.Heads &&
              profile.GetInteger(kGlobal, "Sectors", geometry.SectorsPerTrack) == geometry.SectorsPerTrack;
  const std::int64_t lastDiskSector = std::int64_t{geometry.TotalSectors} - 1;
  // An address outside the geometry cannot come from this disk: the file does not fit.
  auto address = [&](const std::string& section, const char* prefix, std::int32_t& lba) {
    const long cylinder = profile.GetInteger(section, std::string(prefix) + "Cylinder", 0);
    const long head = profile.GetInteger(section, std::string(prefix) + "Head", 0);
    const long sector = profile.GetInteger(section, std::string(prefix) + "Sector", 1);
    if (cylinder < 0 || cylinder > geometry.Cylinders || head < 0 || head >= geometry.Heads || sector < 1 ||
        sector > geometry.SectorsPerTrack) {
      fits = false;
      return;
    }
    lba = CHSToLBA(Disk, static_cast<std::int32_t>(cylinder), static_cast<std::int32_t>(head),
                   static_cast<std::int32_t>(sector));
  };
  // Rows are gathered apart and assigned only when every row fits, so a refused file leaves the
  // table as it was.
  std::array<TPartitionRow, 15> rows{};
  // Stops at the first row that does not fit; rows past RowCount() stay free.
  for (int index = 0; index < RowCount() && fits; ++index) {
    const std::string section = SectionName(index);
    TPartitionRow& row = rows[index];
    // ID is read as hex and only its low byte is kept; type 0 leaves the row free and reads
    // nothing more of it.
    row.TypeID = static_cast<std::uint8_t>(ParseHexWord(profile.GetString(section, "ID")) & 0xFF);
    if (row.TypeID == 0) continue;
    // A boot-manager table holds no active row, so its Boot key is ignored.
    if (Kind != TableKind::BootManager) row.Bootable = profile.GetInteger(section, "Boot", 0) != 0;
    address(section, "Start", row.StartSector);
    address(section, "End", row.EndSector);
    if (row.EndSector > lastDiskSector) fits = false;
    if (Kind == TableKind::BootManager) row.Name = profile.GetString(section, "Name").substr(0, PartitionNameLimit);
  }
  if (!fits) return false;
  Rows = rows;
  Modified = true;
  return true;
}

bool TPartitionTable::SaveToFile(const std::filesystem::path& file) {
  ProfileFile profile;
  // Existing content is loaded so that sections and keys this table does not write survive the
  // save.
  profile.Load(file);  // keys and sections no row touches stay as they were
  const TDiskGeometry geometry = GetGeometry(Disk);
  profile.SetString(kGlobal, "Cylinder", std::to_string(geometry.Cylinders));
  profile.SetString(kGlobal, "Heads", std::to_string(geometry.Heads));
  profile.SetString(kGlobal, "Sectors", std::to_string(geometry.SectorsPerTrack));
  for (int index = 0; index < RowCount(); ++index) {
    const std::string section = SectionName(index);
    const TPartitionRow& row = Rows[index];
    if (!IsUsed(index)) {
      // A free row's whole section is removed, so a file never describes a partition the table
      // lacks.
      profile.DeleteSection(section);
      continue;
    }
    const TCHS start = LBAToCHS(Disk, row.StartSector);
    const TCHS end = LBAToCHS(Disk, row.EndSector);
    // Boot is written only for an active row outside a boot-manager table; in every other case a
    // stale key is removed.
    if (Kind == TableKind::BootManager || !row.Bootable) {
      profile.DeleteKey(section, "Boot");
    } else {
      profile.SetString(section, "Boot", "1");
    }
    profile.SetString(section, "StartCylinder", std::to_string(start.Cylinder));
    profile.SetString(section, "StartHead", std::to_string(start.Head));
    profile.SetString(section, "StartSector", std::to_string(start.Sector));
    profile.SetString(section, "EndCylinder", std::to_string(end.Cylinder));
    profile.SetString(section, "EndHead", std::to_string(end.Head));
    profile.SetString(section, "EndSector", std::to_string(end.Sector));
    profile.SetString(section, "ID", HexByte(row.TypeID));
    if (Kind == TableKind::BootManager) {
      profile.SetString(section, "Name", row.Name);
    } else {
      profile.DeleteKey(section, "Name");
    }
  }
  return profile.Save(file);
}

std::string TPartitionTable::HeaderText() const {
  // The widths here line up with the columns that RowText builds.
  std::string text = Kind == TableKind::BootManager ? " No" : "   ";
  text += " Start -";
  text += " End  ";
  text += "  Type" + std::string(21, ' ');
  text += " " + std::string(7, ' ') + "Size";
  if (Kind == TableKind::BootManager) text += "  Name" + std::string(12, ' ');
  return text;
}

TRowFields TPartitionTable::RowFields(int row) const {
  CheckRowIndex(row);
  const TPartitionRow& value = Rows[row];
  TRowFields fields;
  if (!IsUsed(row)) return fields;
  if (Kind == TableKind::BootManager) {
    fields.Mark = std::to_string(row + 1);
  } else if (value.Bootable) {
    fields.Mark = "A";
  }
  fields.StartCylinder = LBAToCHS(Disk, value.StartSector).Cylinder;
  fields.EndCylinder = LBAToCHS(Disk, value.EndSector).Cylinder;
  fields.Type = TypeName(value.TypeID);
  // 2048 sectors make one megabyte, so sectors 0..204799 give 204800 / 2048 = 100. The 64-bit sum
  // cannot overflow.
  fields.Megabytes = (std::int64_t{value.EndSector} - value.StartSector + 1) / 2048;
  if (Kind == TableKind::BootManager) fields.Name = value.Name;
  return fields;
}

std::string TPartitionTable::RowText(int row) const {
  CheckRowIndex(row);
  // A free row shows as an empty line.
  if (!IsUsed(row)) return "";
  const TRowFields fields = RowFields(row);
  std::string text = " ";
  // Row numbers stand right-aligned, the active mark left-aligned.
  text += Kind == TableKind::BootManager ? RightAligned(row + 1, 2) : PaddedTo(fields.Mark, 2);
  text += " ";
  text += RightAligned(fields.StartCylinder, 5) + " - " + RightAligned(fields.EndCylinder, 5) + "  ";
  text += fields.Type + "  ";
  text += RightAligned(static_cast<long>(fields.Megabytes), 7) + " MB";
  if (Kind == TableKind::BootManager) text += "  " + PaddedTo(fields.Name, PartitionNameLimit);
  return text;
}

TExtendedPartitionTable::TExtendedPartitionTable(DriveNumber disk, bool& diskWritten, std::uint32_t lastSector,
                                                 std::uint32_t firstUsableSector)
    : TPartitionTable(TableKind::Extended, diskWritten, lastSector, firstUsableSector, disk) {}

bool TExtendedPartitionTable::AddRow(int row, const TPartitionRow& value) {
  // A refused row leaves the table unchanged, row order included.
  if (!TPartitionTable::AddRow(row, value)) return false;
  SortRows();
  return true;
}

// Sorting after the delete closes the gap, so the free row moves to the end.
void TExtendedPartitionTable::DeleteRow(int row) {
  TPartitionTable::DeleteRow(row);
  SortRows();
}

void TExtendedPartitionTable::SortRows() {
  // Fifteen passes of neighbour swaps move every row into place. A free row on the left is always
  // swapped right, so free rows end up after the used ones.
  for (int pass = 0; pass < 15; ++pass) {
    for (int i = 0; i < 14; ++i) {
      const bool swap = Rows[i].TypeID == 0 || (Rows[i + 1].TypeID != 0 && Rows[i + 1].StartSector < Rows[i].StartSector);
      if (swap) std::swap(Rows[i], Rows[i + 1]);
    }
  }
}

}  // namespace talverin
