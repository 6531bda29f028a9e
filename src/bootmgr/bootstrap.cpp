/*
 * Holds in memory, for each present hard disk, its MBR table and, where the boot manager is
 * installed, the boot manager's own partition table, plus a single bootimage table for all disks;
 * every table shares the DiskWritten flag. The constructor reads the disks and copies partition
 * types from each MBR into the boot manager table. The destructor copies them back the other way
 * when anything was written, then releases the tables and flushes. Operations that need an
 * installed boot manager end the process through FatalError when there is none. Options and the
 * program password are stored on each installed disk and read from the first one.
 */
#include "bootmgr/bootstrap.h"

#include <algorithm>
#include <cctype>

#include "disk/fatal_error.h"
#include "model/partition_types.h"
#include "model/track0.h"
#include "model/track0_layout.h"

namespace talverin {
namespace {

constexpr std::uint8_t kGptProtectiveType = 0xEE;

// Passwords are stored in upper case and compared after this conversion, so the comparison ignores
// case.
std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Partitions with the same extent in both tables take the source's type; true when any changed.
bool CopyMatchingTypes(const TPartitionTable& source, TPartitionTable& target) {
  // Rows match on start and end sector only, so a resized partition keeps its own type; every used
  // target row that matches is changed, duplicates included.
  bool changed = false;
  for (int i = 0; i < source.RowCount(); ++i) {
    if (!source.IsUsed(i)) continue;
    for (int j = 0; j < target.RowCount(); ++j) {
      TPartitionRow& row = target.Rows[j];
      if (target.IsUsed(j) && row.StartSector == source.Rows[i].StartSector &&
          row.EndSector == source.Rows[i].EndSector && row.TypeID != source.Rows[i].TypeID) {
        row.TypeID = source.Rows[i].TypeID;
        changed = true;
      }
    }
  }
  return changed;
}

// True when a used MBR row starts at or below layout::LastMainCodeSector, the area that
// InstallTrack0 would overwrite.
bool PartitionInBootManagerSectors(const TPartitionTable& mbr) {
  for (int row = 0; row < mbr.RowCount(); ++row) {
    if (mbr.IsUsed(row) && mbr.Rows[row].StartSector <= layout::LastMainCodeSector) return true;
  }
  return false;
}

bool IsGptDisk(DriveNumber disk) {
  const MbrRows rows = ReadMBRTable(disk);
  // One protective row among the MBR rows is enough to count the disk as GPT.
  return std::any_of(rows.begin(), rows.end(), [](const TPartitionRow& row) { return row.TypeID == kGptProtectiveType; });
}

}  // namespace

// Maps the first hard disk to 0 and each following drive to the next array slot; a drive number
// outside the range ends the process.
int TBootstrap::Index(DriveNumber disk) {
  if (disk < FirstHarddisk || disk > LastPossibleHarddisk) {
    FatalError(fatal::InvalidDriveOrRow, "invalid drive number " + DriveName(disk));
  }
  return disk - FirstHarddisk;
}

TBootstrap::TBootstrap() {
  ForEachPresentDisk([&](DriveNumber disk) {
    const int index = Index(disk);
    const TDiskGeometry geometry = GetGeometry(disk);
    // Every present disk gets an MBR table, but a boot manager table only where the boot manager
    // is installed; its types are then pulled from the MBR.
    InstalledFlags[index] = talverin::IsInstalled(disk);
    MbrTables[index] = std::make_unique<TPartitionTable>(TableKind::Mbr, DiskWritten, geometry.TotalSectors - 1,
                                                         geometry.SectorsPerTrack, disk);
    if (InstalledFlags[index]) {
      CreateBootManagerTable(disk);
      SyncTypesToBootManager(disk);
      AnyInstalled = true;
    }
  });
  // Built after the loop because it is given BootManagerTables and InstalledFlags as they stand
  // once every disk has been read.
  ImageTable = std::make_unique<TImageTable>(BootManagerTables, InstalledFlags, DiskWritten);
}

TBootstrap::~TBootstrap() {
  // Types are copied back to the MBRs only when some table was written, and the disks are walked
  // from the last to the first.
  if (DiskWritten) {
    for (int index = HarddiskCount - 1; index >= 0; --index) {
      if (InstalledFlags[index] && BootManagerTables[index]) SyncTypesToMbr(static_cast<DriveNumber>(FirstHarddisk + index));
    }
  }
  // The bootimage table is released first, then each disk's tables, and FlushDisks runs only after
  // all of them are gone.
  ImageTable.reset();
  for (int index = 0; index < HarddiskCount; ++index) {
    MbrTables[index].reset();
    BootManagerTables[index].reset();
  }
  FlushDisks();
}

void TBootstrap::RequireInstalled(DriveNumber disk) const {
  if (!InstalledFlags[Index(disk)]) {
    FatalError(fatal::NotInstalled, "the boot manager is not installed on " + DiskDescription(disk));
  }
}

void TBootstrap::RequireAnyInstalled() const {
  if (!AnyInstalled) FatalError(fatal::NoneInstalled, "the boot manager is not installed on any disk");
}

void TBootstrap::CreateBootManagerTable(DriveNumber disk) {
  const TDiskGeometry geometry = GetGeometry(disk);
  BootManagerTables[Index(disk)] = std::make_unique<TPartitionTable>(
      TableKind::BootManager, DiskWritten, geometry.TotalSectors - 1, geometry.SectorsPerTrack, disk);
}

void TBootstrap::RecomputeAnyInstalled() {
  AnyInstalled = std::any_of(InstalledFlags.begin(), InstalledFlags.end(), [](bool installed) { return installed; });
}

DriveNumber TBootstrap::FirstInstalledDisk() const {
  RequireAnyInstalled();
  DriveNumber first = NoDisk;
  ForEachPresentDisk([&](DriveNumber disk) {
    if (first == NoDisk && InstalledFlags[Index(disk)]) first = disk;
  });
  return first;
}

TBootOptions TBootstrap::GetOptions() const {
  TBootOptions options = ReadOptions(FirstInstalledDisk());
  // The password is removed so that callers never receive it; SetOptions keeps the password each
  // disk already stores.
  options.ProgramPassword.clear();
  return options;
}

void TBootstrap::SetOptions(const TBootOptions& options) {
  RequireAnyInstalled();
  ForEachPresentDisk([&](DriveNumber disk) {
    if (!InstalledFlags[Index(disk)]) return;
    // Each installed disk has its own stored options read, so that its password survives while
    // every other field is taken from `options`.
    TBootOptions stored = ReadOptions(disk);
    const std::string password = stored.ProgramPassword;
    stored = options;
    stored.ProgramPassword = password;
    WriteOptions(disk, stored);
  });
  FlushDisks();
}

// Changes only the in-memory MBR tables: the image's positions choose which boot manager rows fill
// the four slots, and only the image's boot device gets an active slot.
void TBootstrap::ApplyBootimage(int index) {
  RequireAnyInstalled();
  const TBootimage& image = ImageTable->Row(index);
  ForEachPresentDisk([&](DriveNumber disk) {
    const int diskIndex = Index(disk);
    if (!InstalledFlags[diskIndex] || !BootManagerTables[diskIndex]) return;
    TPartitionTable& mbr = *MbrTables[diskIndex];
    const TPartitionTable& bootManager = *BootManagerTables[diskIndex];
    for (int row = 0; row < 4; ++row) mbr.DeleteRow(row);
    for (int slot = 0; slot < 4; ++slot) {
      const std::uint8_t position = image.Positions[diskIndex][slot];
      // A position indexes the boot manager table, and EmptySlot or above leaves the slot empty:
      // positions {2, EmptySlot, …} put boot manager row 2 into MBR slot 0.
      if (position < EmptySlot) mbr.AddRow(slot, bootManager.Rows[position]);
    }
    if (image.BootDevice == disk && image.ActiveSlot < 4) mbr.ToggleActive(image.ActiveSlot);
  });
}

bool TBootstrap::Track0Free(DriveNumber disk) const { return talverin::Track0Free(disk); }

bool TBootstrap::IsInstalled(DriveNumber disk) const { return talverin::IsInstalled(disk); }

bool TBootstrap::NeedsUpdate(DriveNumber disk) const {
  RequireInstalled(disk);
  return talverin::NeedsUpdate(disk);
}

bool TBootstrap::NeedsRepair(DriveNumber disk) const {
  RequireInstalled(disk);
  return talverin::NeedsRepair(disk);
}

void TBootstrap::RepairCode(DriveNumber disk) {
  RequireInstalled(disk);
  RepairTrack0(disk);
  FlushDisks();
  InstalledFlags[Index(disk)] = true;
}

// Copies the four MBR rows into the first four boot manager rows and names each used one by its
// file-system label, else by its type name; Modified makes WriteToDisk store the result.
void TBootstrap::NameBootManagerRows(DriveNumber disk) {
  TPartitionTable& table = *BootManagerTables[Index(disk)];
  const TPartitionTable& mbr = *MbrTables[Index(disk)];
  for (int row = 0; row < 4; ++row) {
    table.Rows[row] = mbr.Rows[row];
    table.Rows[row].Name.clear();
    if (!table.IsUsed(row)) continue;
    std::string name = GetFileSystemInfo(disk, table.Rows[row].StartSector).Label;
    if (name.empty()) {
      // Drops the first four characters of the type name and trims the trailing spaces before the
      // name is cut to PartitionNameLimit.
      name = TypeName(table.Rows[row].TypeID).substr(4);
      name.erase(name.find_last_not_of(' ') + 1);
    }
    table.Rows[row].Name = name.substr(0, PartitionNameLimit);
  }
  table.Modified = true;
  table.WriteToDisk();
}

void TBootstrap::CreateFirstBootimages(DriveNumber disk) {
  const DriveNumber bootDevice = FirstInstalledDisk();
  int next = 0;
  // Stops adding without notice once AddRow refuses a row, and `next` only advances for rows that
  // were added.
  auto insert = [&](const TBootimage& image) {
    if (!ImageTable->AddRow(next)) return;
    ImageTable->PutRow(next, image);
    ++next;
  };
  // "Normal" maps each installed disk's used MBR slots to the same positions, so every disk boots
  // as it did before the install.
  TBootimage normal = NewBootimage();
  normal.Name = "Normal";
  normal.BootDevice = bootDevice;
  ForEachPresentDisk([&](DriveNumber each) {
    const int index = Index(each);
    if (!InstalledFlags[index]) return;
    for (int slot = 0; slot < 4; ++slot) {
      if (MbrTables[index]->IsUsed(slot)) normal.Positions[index][slot] = static_cast<std::uint8_t>(slot);
    }
  });
  normal.ActiveSlot = 0;
  // The active slot follows the first bootable used slot of the first hard disk's MBR, or stays 0
  // when there is none.
  if (MbrTables[0]) {
    for (int slot = 0; slot < 4; ++slot) {
      if (MbrTables[0]->IsUsed(slot) && MbrTables[0]->Rows[slot].Bootable) {
        normal.ActiveSlot = static_cast<std::uint8_t>(slot);
        break;
      }
    }
  }
  insert(normal);
  const int index = Index(disk);
  // Adds one "Only Partition N" image for each used slot on the disk just installed, with that
  // slot active.
  for (int slot = 0; slot < 4; ++slot) {
    if (!MbrTables[index]->IsUsed(slot)) continue;
    TBootimage only = NewBootimage();
    only.Name = "Only Partition " + std::to_string(slot + 1);
    only.BootDevice = bootDevice;
    only.Positions[index][slot] = static_cast<std::uint8_t>(slot);
    only.ActiveSlot = static_cast<std::uint8_t>(slot);
    insert(only);
  }
  ImageTable->WriteToDisk();
}

std::uint8_t TBootstrap::Install(DriveNumber disk) {
  const int index = Index(disk);
  // The checks run in this order, and a GPT disk or a partition in the boot manager's sectors
  // returns before anything is written.
  if (InstalledFlags[index]) {
    FatalError(fatal::AlreadyInstalled, "the boot manager is already installed on " + DiskDescription(disk));
  }
  if (IsGptDisk(disk)) return InstallGptDisk;
  if (PartitionInBootManagerSectors(*MbrTables[index])) return InstallTrackInUse;
  // Captured before AnyInstalled is set, so the first bootimages are created only by the first
  // install on any disk.
  const bool anyBefore = AnyInstalled;
  // InstallTrack0 returning true means there was no room.
  if (InstallTrack0(disk)) return InstallNoRoom;
  InstalledFlags[index] = true;
  AnyInstalled = true;
  CreateBootManagerTable(disk);
  ImageTable->ReadFromDisk();
  NameBootManagerRows(disk);
  if (!anyBefore) CreateFirstBootimages(disk);
  FlushDisks();
  return InstallDone;
}

bool TBootstrap::Uninstall(DriveNumber disk) {
  RequireInstalled(disk);
  const int index = Index(disk);
  TPartitionTable& bootManager = *BootManagerTables[index];
  // Refused, so that no more than four partitions need to move into the MBR's four slots.
  if (bootManager.UsedCount() > 4) return true;
  TPartitionTable& mbr = *MbrTables[index];
  int next = 0;
  // Packs the used rows to the front of the MBR: with rows 0 and 3 used, they become MBR slots 0
  // and 1, and slots 2 and 3 are deleted.
  for (int row = 0; row < bootManager.RowCount(); ++row) {
    if (!bootManager.IsUsed(row)) continue;
    mbr.Rows[next] = bootManager.Rows[row];
    mbr.Rows[next].Name.clear();
    // The boot manager's table stores no active flags; one is chosen below.
    mbr.Rows[next].Bootable = false;
    ++next;
  }
  for (; next < 4; ++next) mbr.DeleteRow(next);
  mbr.WriteToDisk();
  UninstallTrack0(disk);
  InstalledFlags[index] = false;
  BootManagerTables[index].reset();

  // Removes this disk from every image and deletes images that no longer place a partition on any
  // installed disk; this disk's flag is already false here.
  for (int image = BootimageCount - 1; image >= 0; --image) {
    if (!ImageTable->IsUsed(image)) continue;
    TBootimage value = ImageTable->Row(image);
    value.Positions[index].fill(EmptySlot);
    bool placesAny = false;
    for (int other = 0; other < HarddiskCount; ++other) {
      if (!InstalledFlags[other]) continue;
      for (std::uint8_t position : value.Positions[other]) placesAny |= position < EmptySlot;
    }
    if (placesAny) {
      ImageTable->PutRow(image, value);
    } else {
      ImageTable->DeleteRow(image);
    }
  }

  for (int row = 0; row < 4; ++row) {
    const std::uint8_t type = mbr.Rows[row].TypeID;
    // Skips empty (0x00) and extended (0x05, 0x0F) slots, so the first other slot becomes the
    // active one.
    if (type == 0x00 || type == 0x05 || type == 0x0F) continue;
    mbr.Rows[row].Bootable = true;
    break;
  }
  mbr.WriteToDisk();
  RecomputeAnyInstalled();
  FlushDisks();
  return false;
}

void TBootstrap::RenewBootCode(DriveNumber disk) {
  // Asks the disk itself rather than InstalledFlags; a disk without the boot manager gets the
  // standard code.
  if (talverin::IsInstalled(disk)) {
    UpdateTrack0(disk);
  } else {
    WriteStandardCode(disk, 0);
  }
  FlushDisks();
}

bool TBootstrap::HasProgramPassword() const { return !ReadOptions(FirstInstalledDisk()).ProgramPassword.empty(); }

bool TBootstrap::CheckProgramPassword(const std::string& text) const {
  return UpperCase(ReadOptions(FirstInstalledDisk()).ProgramPassword) == UpperCase(text);
}

void TBootstrap::SetProgramPassword(const std::string& text) {
  RequireAnyInstalled();
  // Upper-cased, then cut to ProgramPasswordLimit, and the same text is written to every installed
  // disk.
  const std::string password = UpperCase(text).substr(0, ProgramPasswordLimit);
  ForEachPresentDisk([&](DriveNumber disk) {
    if (!InstalledFlags[Index(disk)]) return;
    TBootOptions options = ReadOptions(disk);
    options.ProgramPassword = password;
    WriteOptions(disk, options);
  });
  FlushDisks();
}

bool TBootstrap::RestoreTrack0(DriveNumber disk, const std::filesystem::path& file) {
  const int index = Index(disk);
  if (!LoadTrack0(disk, file)) return false;
  FlushDisks();
  // The loaded track may add or remove the boot manager, so the flag, the MBR and the boot manager
  // table are all read again from the disk.
  InstalledFlags[index] = talverin::IsInstalled(disk);
  BootManagerTables[index].reset();
  MbrTables[index]->ReadFromDisk();
  if (InstalledFlags[index]) {
    CreateBootManagerTable(disk);
    ImageTable->ReadFromDisk();
  }
  RecomputeAnyInstalled();
  return true;
}

bool TBootstrap::SaveTrack0(DriveNumber disk, const std::filesystem::path& file) const {
  return talverin::SaveTrack0(disk, file);
}

void TBootstrap::SyncTypesToMbr(DriveNumber disk) {
  RequireInstalled(disk);
  TPartitionTable& mbr = *MbrTables[Index(disk)];
  // The target is reread from disk before the copy, and written only when a type changed;
  // SyncTypesToBootManager follows the same order in the other direction.
  mbr.ReadFromDisk();
  if (CopyMatchingTypes(*BootManagerTables[Index(disk)], mbr)) mbr.WriteToDisk();
}

void TBootstrap::SyncTypesToBootManager(DriveNumber disk) {
  RequireInstalled(disk);
  TPartitionTable& bootManager = *BootManagerTables[Index(disk)];
  bootManager.ReadFromDisk();
  if (CopyMatchingTypes(*MbrTables[Index(disk)], bootManager)) bootManager.WriteToDisk();
}

std::uint8_t TBootstrap::LastBootimage() const {
  // Requires the boot manager on the first hard disk in particular, not on any disk.
  RequireInstalled(FirstHarddisk);
  return LastBootedImage();
}

}  // namespace talverin
