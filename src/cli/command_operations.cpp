// The operations behind the switches.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>

#include "cli/command_line.h"
#include "model/data_sectors.h"
#include "text/messages.h"
#include "text/oem_text.h"

namespace talverin {
namespace {

// Longest part of a bootimage name shown in the status and activation messages; substr cuts a
// longer name to its first 40 bytes.
constexpr std::size_t kShownNameLength = 40;
// Cap on a size taken from the free space when none is given, in units of 2048 sectors.
constexpr int kLargestAddedPartitionMb = 2047;

// The whole text as a decimal number, or nullopt.
std::optional<long> DecimalValue(const std::string& text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text such as "12a", and from_chars refuses a leading '+' or
  // space and out-of-range values; a leading '-' is accepted, so "-3" gives -3 and callers must
  // check the range.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// With no ",HDDn" suffix (NoDisk), the operations that act on one disk only use the first hard
// disk.
DriveNumber OneDisk(DriveNumber disk) { return disk == NoDisk ? FirstHarddisk : disk; }

}  // namespace

bool TCommandLine::Installed(DriveNumber disk) const {
  // The range is checked first, so InstalledFlags is indexed only from 0 up to
  // LastPossibleHarddisk - FirstHarddisk.
  return disk >= FirstHarddisk && disk <= LastPossibleHarddisk && Document->InstalledFlags[disk - FirstHarddisk];
}

template <typename Visit>
void TCommandLine::ForEachDiskOfRange(DriveNumber disk, Visit visit) {
  // A named disk is visited alone, without a range check here; NoDisk means every disk from the
  // first one up to LastHarddisk().
  if (disk != NoDisk) {
    visit(disk);
    return;
  }
  const DriveNumber last = LastHarddisk();
  // When LastHarddisk() lies outside the possible range, as when it is below FirstHarddisk, no
  // disk is visited and the operation leaves the exit code as it was.
  if (last < FirstHarddisk || last > LastPossibleHarddisk) return;
  for (int each = FirstHarddisk; each <= last; ++each) visit(static_cast<DriveNumber>(each));
}

void TCommandLine::InitMbr(DriveNumber disk) {
  ForEachDiskOfRange(disk, [&](DriveNumber d) {
    if (!DrivePresent(d)) return;
    // A disk with the boot manager goes through RepairCode, any other through RenewBootCode;
    // absent disks are skipped without a message, and each handled disk sets exit code 1.
    if (Installed(d)) {
      Document->RepairCode(d);
    } else {
      Document->RenewBootCode(d);
    }
    WriteLine(DiskMessage(MsgMbrInitialized, d));
    SetExitCode(1);
  });
}

bool TCommandLine::WritePartitionTable(TPartitionTable& table) {
  // Error already carries the disk's message; callers return on false, so nothing after a refused
  // write is reported as done.
  if (table.WriteToDisk()) return true;
  Error(DiskMessage(MsgTableNotWritten, table.Disk));
  return false;
}

void TCommandLine::ClearDisk(DriveNumber disk) {
  TPartitionTable& table = *Document->MbrTables[disk - FirstHarddisk];
  // All four rows of the disk's MBR table are deleted in memory first; the disk changes only when
  // the write below succeeds.
  for (int row = 0; row < 4; ++row) table.DeleteRow(row);
  if (!WritePartitionTable(table)) return;
  if (!HiddenMode) WriteLine(DiskMessage(Installed(disk) ? MsgProtected : MsgDeleted, disk));
  SetExitCode(1);
}

void TCommandLine::ClearMbr(DriveNumber disk) {
  ForEachDiskOfRange(disk, [&](DriveNumber d) {
    if (!DrivePresent(d)) return;
    // A disk with the boot manager is cleared without asking, but not once an earlier disk has
    // failed the run; any other disk is cleared only after a confirming answer.
    if (Installed(d)) {
      if (!Failed) ClearDisk(d);
      return;
    }
    if (ConfirmClearDisk(d)) ClearDisk(d);
  });
}

bool TCommandLine::ConfirmClearDisk(DriveNumber disk) {
  std::cout << ToConsoleText(DiskMessage(MsgDeleteAll, disk)) << std::flush;
  const std::string answer = ReadAnswer();
  // Only a single Y, y, J or j agrees; an empty answer, as at the end of input, or a word such as
  // "yes" declines.
  return answer == "Y" || answer == "y" || answer == "J" || answer == "j";
}

void TCommandLine::InstallBootManager(DriveNumber disk) {
  ForEachDiskOfRange(disk, [&](DriveNumber d) {
    if (!DrivePresent(d)) Error("Disk drive does not exist!");
    // The Failed checks chain the steps: once a disk is absent or already has the boot manager,
    // Install is not tried, and a failure on one disk also keeps Install from running on every
    // later disk of the range.
    if (!Failed && Installed(d)) Error(DiskMessage(MsgAlreadyInstalled, d));
    if (!Failed) {
      switch (Document->Install(d)) {
        case InstallDone: WriteLine(DiskMessage(MsgInstalled, d)); break;
        case InstallGptDisk: Error(DiskMessage(MsgCannotInstallGpt, d)); break;
        case InstallTrackInUse: Error(DiskMessage(MsgCannotInstallTrackInUse, d)); break;
        default: Error(DiskMessage(MsgCannotInstall, d)); break;
      }
    }
    SetExitCode(1);
  });
}

void TCommandLine::UninstallBootManager(DriveNumber disk) {
  ForEachDiskOfRange(disk, [&](DriveNumber d) {
    if (!DrivePresent(d)) Error("Disk drive does not exist!");
    if (!Failed && !Installed(d)) Error(DiskMessage(MsgNotInstalled, d));
    if (!Failed && Document->Uninstall(d)) Error(DiskMessage(MsgCannotUninstall, d));
    if (!Failed) WriteLine(DiskMessage(MsgUninstalled, d));
    SetExitCode(1);
  });
}

void TCommandLine::ShowStatus(DriveNumber disk) {
  // The boot manager records the bootimage it booted on the disk it started from; that is
  // the first disk with the boot manager (0x80 whenever it has one).
  const bool anyInstalled = Document->AnyInstalled;
  const DriveNumber recordingDisk = anyInstalled ? Document->FirstInstalledDisk() : NoDisk;
  const std::uint8_t lastBooted = recordingDisk != NoDisk ? LastBootedImage(recordingDisk) : 0;
  if (disk == NoDisk && recordingDisk != NoDisk) {
    // An index at or past BootimageCount names no row, so the line shows an empty name instead of
    // reading outside the table.
    const std::string name = lastBooted < BootimageCount ? Document->ImageTable->Row(lastBooted).Name : "";
    WriteLine("The bootimage \"" + name.substr(0, kShownNameLength) + "\" has been booted.");
  }
  // A named disk without the boot manager fails the run before the loop, which then writes nothing
  // for it.
  if (disk != NoDisk && !Installed(disk)) Error(DiskMessage(MsgNotInstalled, disk));
  ForEachDiskOfRange(disk, [&](DriveNumber d) {
    if (Failed || !DrivePresent(d)) return;
    if (Installed(d)) {
      WriteLine(DiskMessage(MsgIsInstalled, d));
      // The exit code is the booted image's number counted from 1, or 0 for a disk without the
      // boot manager; over all disks the last present one decides, so with the first disk
      // installed and the second not, the code ends as 0.
      SetExitCode(lastBooted + 1);
    } else {
      WriteLine(DiskMessage(MsgIsNotInstalled, d));
      SetExitCode(0);
    }
  });
}

void TCommandLine::ShowTable(TableKind kind, DriveNumber disk) {
  TTable* table = nullptr;
  std::string title;
  // The bootimage table belongs to the first disk's boot manager; a disk's table is its boot
  // manager table when installed, else its MBR table when one was read, else the disk counts as
  // absent.
  if (kind == TableKind::Bootimage) {
    if (Installed(FirstHarddisk)) {
      table = Document->ImageTable.get();
      title = "Bootimage Table:";
    } else {
      Error(DiskMessage(MsgNotInstalled, FirstHarddisk));
    }
  } else {
    const DriveNumber d = OneDisk(disk);
    if (Installed(d)) {
      table = Document->BootManagerTables[d - FirstHarddisk].get();
      title = DiskMessage(TitleBootManagerTable, d) + ":";
    } else if (Document->MbrTables[d - FirstHarddisk]) {
      table = Document->MbrTables[d - FirstHarddisk].get();
      title = DiskMessage(TitleMbrTable, d) + ":";
    } else {
      Error("Disk drive does not exist!");
    }
  }
  WriteLine(title);
  if (Failed || !table) return;
  WriteLine(table->HeaderText());
  for (int row = 0; row < table->RowCount(); ++row) {
    const std::string text = table->RowText(row);
    // Rows whose text is empty are left out; the exit code counts the used rows, so an empty table
    // gives 0.
    if (!text.empty()) WriteLine(text);
  }
  SetExitCode(table->UsedCount());
}

bool TCommandLine::RequirePresent(DriveNumber disk) {
  // A ",HDDn" suffix has been checked already; the first disk can still be missing.
  if (DrivePresent(disk)) return true;
  Error("Disk drive does not exist!");
  return false;
}

void TCommandLine::PartitionSwitch(const std::string& argument, DriveNumber disk) {
  const DriveNumber d = OneDisk(disk);
  if (!RequirePresent(d)) return;
  const auto number = DecimalValue(argument);
  // Only "1" to "4" on a disk without the boot manager activates a row; any other text, or any
  // text on a disk with it, goes to AddPartition, which refuses a bare "3" for having no '-'.
  if (!number || *number < 1 || *number > 4 || Installed(d)) {
    AddPartition(argument, d);
  } else {
    ActivatePartition(static_cast<int>(*number - 1), d);
  }
}

void TCommandLine::ActivatePartition(int row, DriveNumber disk) {
  const DriveNumber d = OneDisk(disk);
  if (!RequirePresent(d)) return;
  if (Installed(d)) {
    Error(DiskMessage(MsgAlreadyInstalled, d));
    return;
  }
  TPartitionTable& table = *Document->MbrTables[d - FirstHarddisk];
  // False means that row holds no partition; the table is written only after a change, and the
  // exit code is the row counted from 1.
  if (!table.ToggleActive(row)) {
    Error("Partition does not exist!");
    return;
  }
  if (!WritePartitionTable(table)) return;
  WriteLine("The " + std::to_string(row + 1) + ". partition has been activated.");
  SetExitCode(row + 1);
}

void TCommandLine::AddPartition(const std::string& argument, DriveNumber disk) {
  const DriveNumber d = OneDisk(disk);
  if (!RequirePresent(d)) return;
  const bool installed = Installed(d);
  TPartitionTable& table = installed ? *Document->BootManagerTables[d - FirstHarddisk]
                                     : *Document->MbrTables[d - FirstHarddisk];
  long size = 0;
  std::string name;
  // The argument is "name-size": "Data-500" asks for 500 units of 2048 sectors named Data, while
  // "Data-" or "Data-0" takes the free space; text without a '-' is refused.
  if (const auto dash = argument.find('-'); dash != std::string::npos) {
    const std::string sizeText = argument.substr(dash + 1);
    if (!sizeText.empty()) {
      const auto value = DecimalValue(sizeText);
      if (!value || *value < 0) {
        Error("Invalid Option!");
      } else {
        size = *value;
      }
    }
    if (!Failed && size == 0) {
      const std::int32_t start = table.FreeSpaceStart();
      // No free area at all gives an end before the start: size 0, refused below.
      const std::int64_t freeSectors = std::max<std::int64_t>(std::int64_t{table.FreeSpaceEnd(start)} - start + 1, 0);
      // Example: a free area from sector 2048 to 10239 holds 8192 sectors, giving size 4;
      // 10,000,000 free sectors would give 4882, capped at 2047.
      size = std::min<long>(freeSectors / 2048, kLargestAddedPartitionMb);
    }
    name = FromConsoleText(argument.substr(0, dash));
  } else {
    Error("Invalid Option!");
  }
  // Only a boot manager table needs a name; an MBR row may stay unnamed.
  if (!Failed && installed && name.empty()) Error("The partition (bootimage) has not been named!");
  int row = -1;
  if (!Failed) {
    // The first unused row is taken; used rows are never overwritten.
    for (int each = 0; each < table.RowCount() && row < 0; ++each) {
      if (!table.IsUsed(each)) row = each;
    }
    if (row < 0) Error("No free partition available!");
  }
  if (!Failed) {
    TPartitionRow proposal = table.GetRow(row);
    proposal.Name = name.substr(0, PartitionNameLimit);
    // Example: 5000 available sectors allow size 1 or 2, since 5000 / 2048 is 2, and size 3 is
    // refused.
    const std::int64_t available = std::int64_t{proposal.EndSector} - proposal.StartSector + 1;
    // size > available / 2048 is size * 2048 > available without overflowing for huge sizes.
    if (available < 2048 || size > available / 2048 || size == 0) {
      Error("harddisk does not have any free space available!");
    } else {
      const TDiskGeometry geometry = GetGeometry(d);
      // The sector just past the requested size picks the cylinder whose last sector becomes the
      // end: a start at 2048 with size 1 looks at sector 4096.
      const TCHS last = LBAToCHS(d, static_cast<std::int32_t>(proposal.StartSector + size * 2048));
      // Rounded up to the end of its cylinder, but never past the free area: a size that
      // fills the area exactly would otherwise end a cylinder beyond it, past the disk's end.
      proposal.EndSector = std::min(CHSToLBA(d, last.Cylinder, geometry.Heads - 1, geometry.SectorsPerTrack),
                                    proposal.EndSector);
      // The first row of an MBR table is made bootable; other rows and boot manager tables keep
      // their flag as GetRow gave it.
      if (table.Kind == TableKind::Mbr && row == 0) proposal.Bootable = true;
      // Rounding the end up to its cylinder can reach a partition that does not start on a
      // cylinder boundary: then there is no room, and nothing is written.
      if (!table.AddRow(row, proposal)) {
        Error("harddisk does not have any free space available!");
      } else if (WritePartitionTable(table)) {
        WriteLine("New partition with " + std::to_string(size) + " master boot added.");
        SetExitCode(row + 1);
      }
    }
  }
  // Runs only when nothing above failed: with the boot manager on the first disk, the new
  // partition also gets a bootimage in the row numbered by the count of used rows, booting from
  // the first disk, with slot 0 of this disk's positions pointing at the new row.
  if (!Failed && Installed(FirstHarddisk)) {
    TImageTable& images = *Document->ImageTable;
    const int index = images.UsedCount();
    if (index >= BootimageCount) {
      Error("No free bootimage available!");
      return;
    }
    images.NewBootimageRow(index);
    TBootimage image = images.Row(index);
    image.Name = name.substr(0, BootimageNameLimit);
    image.BootDevice = FirstHarddisk;
    image.Positions[d - FirstHarddisk][0] = static_cast<std::uint8_t>(row);
    image.ActiveSlot = 0;
    images.PutRow(index, image);
    images.WriteToDisk();
    WriteLine("New nootimage \"" + image.Name + "\" added.");
  }
}

void TCommandLine::BootimageSwitch(const std::string& argument) {
  const auto number = DecimalValue(argument);
  // "1" up to BootimageCount activates that image, counted from 0 inside; anything else, an
  // out-of-range number included, is taken as a file name.
  if (!number || *number < 1 || *number > BootimageCount) {
    LoadBootimageTable(argument);
  } else {
    ActivateBootimage(static_cast<int>(*number - 1));
  }
}

void TCommandLine::ActivateBootimage(int index) {
  if (!Document->AnyInstalled) {
    Error("TALVERIN is not active!");
    return;
  }
  TImageTable& images = *Document->ImageTable;
  // ActivateImage returning false means the row holds no image; the bound check covers callers
  // other than BootimageSwitch.
  if (index >= BootimageCount || !images.ActivateImage(index)) {
    Error("Bootimage does not exist!");
    return;
  }
  // The image table is written first, then the image is applied and each present installed disk's
  // MBR table written; the first refused write stops the rest and the success line.
  images.WriteToDisk();
  Document->ApplyBootimage(index);
  ForEachDiskOfRange(NoDisk, [&](DriveNumber d) {
    if (!Failed && DrivePresent(d) && Installed(d)) WritePartitionTable(*Document->MbrTables[d - FirstHarddisk]);
  });
  if (Failed) return;
  WriteLine("The bootimage \"" + images.Row(index).Name.substr(0, kShownNameLength) + "\" has been activated.");
  SetExitCode(index + 1);
}

void TCommandLine::LoadBootimageTable(const std::string& fileName) {
  std::error_code error;
  // A name that is not an existing regular file ends the switch without any message and leaves the
  // exit code as it was.
  if (!std::filesystem::is_regular_file(fileName, error)) return;
  // Without the boot manager there is no disk to keep the table on.
  if (!Document->AnyInstalled) {
    Error("TALVERIN is not active!");
    return;
  }
  TImageTable& images = *Document->ImageTable;
  images.LoadFromFile(fileName);
  images.WriteToDisk();
  WriteLine("The bootimage table has been loaded from a file.");
  // The exit code is the number of used rows after loading.
  SetExitCode(images.UsedCount());
}

void TCommandLine::TimeSwitch(const std::string& typed) {
  // Counted in characters, not in the bytes of the terminal's encoding.
  const std::string argument = FromConsoleText(typed);
  if (!Document->AnyInstalled) {
    Error("TALVERIN is not active!");
    return;
  }
  auto store = [&](std::uint8_t value) {
    TBootOptions options = Document->GetOptions();
    options.Autoboot = value;
    Document->SetOptions(options);
  };
  if (argument.empty()) {
    const TBootOptions options = Document->GetOptions();
    // 255 marks automatic booting as off and is also the exit code; any other value is the delay
    // in seconds, reported with exit code 0.
    if (options.Autoboot == 255) {
      WriteLine("Automatic booting is turned off.");
      SetExitCode(255);
    } else {
      WriteLine("Automatic booting has been set to " + std::to_string(options.Autoboot) + " seconds.");
      SetExitCode(0);
    }
    return;
  }
  if (IsOption(argument, "OFF", 1)) {
    store(255);
    WriteLine("Automatic booting turned off.");
    SetExitCode(255);
    return;
  }
  // With at most two characters, the decimal check passes "0" to "99" and "-1" to "-9"; cast to
  // uint8_t a negative value becomes 247 to 255, above 99, so it is refused as an invalid time.
  if (argument.size() > 2) {
    Error("Invalid Option!");
    return;
  }
  const auto number = DecimalValue(argument);
  if (!number || static_cast<std::uint8_t>(*number) > 99) {
    Error("Invalid Time!");
    return;
  }
  const auto value = static_cast<std::uint8_t>(*number);
  store(value);
  // The line repeats the text as converted, so "05" is shown as 05 while 5 is stored and becomes
  // the exit code.
  WriteLine("Automatic booting adjusted to " + argument + " seconds.");
  SetExitCode(value);
}

void TCommandLine::RequestReboot() {
  // Only the flag is set here; later switches still run, and the restart waits for the destructor,
  // after the document is written.
  RebootRequested = true;
  WriteLine("System will be rebooted...");
  SetExitCode(1);
}

}  // namespace talverin
