/*
 * Keeps the bootimage table: BootimageCount rows, each a named choice of up to four
 * partition-table rows per hard disk with boot device, active slot, password, key buffer and
 * flags, plus the index of the default row. Rows are read from disk on construction and, after
 * edits that set Modified, written back by WriteToDisk, which also sets the shared DiskWritten
 * flag. Positions are checked against the per-disk partition tables and installed flags handed to
 * the constructor; IsValid drops positions that no longer name a used partition row and deletes
 * rows left with none. SaveToFile and LoadFromFile map rows to profile sections "Image 1", "Image
 * 2" and so on, and HeaderText, PartitionMap and RowText build fixed-width display lines.
 */
#include "tables/image_table.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "disk/fatal_error.h"
#include "disk/keyboard_codes.h"
#include "tables/profile_file.h"

namespace talverin {
namespace {

constexpr const char* kGlobal = "Global";
constexpr std::uint8_t kBullet = 0xF9;  // OEM middle dot: a partition the bootimage leaves out
// RowText pads the partition map to this many columns; a longer map is only cut by the line width.
constexpr std::size_t kMapWidth = 34;
// Every line from RowText is cut to this many characters.
constexpr std::size_t kLineWidth = 76;

// Row 0 gives "Image 1": sections are numbered from 1.
std::string SectionName(int row) { return "Image " + std::to_string(row + 1); }

// Disk index 0 gives "1. Harddisk", used both as a key suffix and as the Boot value.
std::string DiskWord(int diskIndex) { return std::to_string(diskIndex + 1) + ". Harddisk"; }

// What follows the first space of `text` ("Partition 2" gives "2", "Image 3" gives "3"); the
// whole text when it has no space, since deleting up to and including a first space that is
// not there deletes nothing.
std::string_view AfterFirstSpace(std::string_view text) {
  const auto space = text.find(' ');
  return space == std::string_view::npos ? text : text.substr(space + 1);
}

// The text read as a whole decimal number, or nullopt when it is anything else.
std::optional<long> WholeNumber(std::string_view text) {
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects empty text, leading spaces or other characters, trailing characters and values out of
  // long's range: "12a" gives nullopt, while "-3" gives -3 and is left to the callers' range
  // checks.
  if (error != std::errc() || end == text.data() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

TBootimage NewBootimage() {
  TBootimage image;
  // All other fields keep TBootimage's own defaults; an empty name makes the row count as unused.
  image.BootDevice = FirstHarddisk;
  return image;
}

TImageTable::TImageTable(const BootManagerTableSlots& bootManagerTables, const DiskFlags& installed,
                         bool& diskWritten)
    : TTable(TableKind::Bootimage, diskWritten), BootManagerTableRefs(bootManagerTables), Installed(installed) {
  // Rows and Default reflect the disk from the start, and Modified starts false.
  ReadFromDisk();
}

const TBootimage& TImageTable::Row(int row) const {
  CheckRowIndex(row);
  return Rows[row];
}

// A row counts as used exactly when its name is non-empty.
bool TImageTable::IsUsed(int row) const { return !Row(row).Name.empty(); }

bool TImageTable::HasBootManager(int diskIndex) const {
  // Both are needed: a disk can be flagged installed without a partition table being supplied for
  // it.
  return Installed[diskIndex] && BootManagerTableRefs[diskIndex] != nullptr;
}

// Not a pure check: it rewrites stale positions and deletes rows, and since valid is and-ed rather
// than returned early, the cleanup runs over every row.
bool TImageTable::IsValid() {
  bool valid = true;
  for (int row = 0; row < BootimageCount;) {
    if (!IsUsed(row)) {
      ++row;
      continue;
    }
    TBootimage& image = Rows[row];
    bool placesAny = false;
    for (int disk = 0; disk < HarddiskCount; ++disk) {
      if (!HasBootManager(disk)) continue;
      for (auto& position : image.Positions[disk]) {
        // A position naming a partition row that is no longer used is reset to EmptySlot; disks
        // without a boot manager are not examined, so positions only there count for nothing.
        if (position < EmptySlot && !BootManagerTableRefs[disk]->IsUsed(position)) position = EmptySlot;
        placesAny |= position < EmptySlot;
      }
    }
    // Example: positions {2,15,15,15} on disk 0 with partition row 2 unused become all 15, nothing
    // is placed, and the row is deleted.
    if (!placesAny) {
      DeleteRow(row);  // the same index holds the next bootimage now
      continue;
    }
    bool bootable = false;
    const DriveNumber device = image.BootDevice;
    if (device == FloppyA || device == FloppyB) {
      bootable = DrivePresent(device);
    } else if (device >= FirstHarddisk && device <= LastPossibleHarddisk) {
      const int disk = device - FirstHarddisk;
      // A hard-disk bootimage needs its active slot (0..3) on the boot disk to hold a position;
      // any other BootDevice leaves bootable false.
      bootable = DrivePresent(device) && HasBootManager(disk) && image.ActiveSlot <= 3 &&
                 image.Positions[disk][image.ActiveSlot] != EmptySlot;
    }
    valid &= bootable;
    ++row;
  }
  // Row 0 must also be used, so an empty table is never valid.
  return valid && IsUsed(0);
}

void TImageTable::DeleteRow(int row) {
  CheckRowIndex(row);
  Modified = true;
  // Keeps Default on the same bootimage: Default 3, delete row 1 gives 2; deleting the default row
  // itself moves Default to the row before, and row 0 keeps 0.
  if (Default >= row && Default > 0) --Default;
  std::move(Rows.begin() + row + 1, Rows.end(), Rows.begin() + row);
  // The freed last row becomes a blank, unused bootimage.
  Rows[BootimageCount - 1] = NewBootimage();
}

bool TImageTable::AddRow(int row) {
  CheckRowIndex(row);
  Modified = true;
  // Refuses when the last row is used, since the shift would push it out; Modified is already set
  // when it refuses.
  if (IsUsed(BootimageCount - 1)) return false;
  std::move_backward(Rows.begin() + row, Rows.end() - 1, Rows.end());
  Rows[row] = NewBootimage();
  // The blank row just inserted is unused, so UsedCount counts only the others: Default 2 with a
  // row added at 0 becomes 3.
  if (Default >= row && UsedCount() > 0) ++Default;
  return true;
}

bool TImageTable::PutRow(int row, const TBootimage& value) {
  CheckRowIndex(row);
  // The whole row is replaced without checks; the result is always true.
  Rows[row] = value;
  Modified = true;
  return true;
}

bool TImageTable::ActivateImage(int row) {
  // Only a used row can become the default.
  if (!IsUsed(row)) return false;
  Default = static_cast<std::uint8_t>(row);
  Modified = true;
  return true;
}

void TImageTable::NewBootimageRow(int row) {
  CheckRowIndex(row);
  // Blanks the row in place without shifting the rows after it and without moving Default.
  Rows[row] = NewBootimage();
  Modified = true;
}

void TImageTable::ReadFromDisk() {
  Modified = false;
  // Replaces every row and the default with what is on disk, discarding unsaved edits.
  const BootimageSet set = ReadBootimages();
  Rows = set.Images;
  Default = set.Default;
}

bool TImageTable::WriteToDisk() {
  Modified = false;
  DiskWritten = true;
  Bootimages images = Rows;
  for (int disk = 0; disk < HarddiskCount; ++disk) {
    // Disks that are present keep their positions; for absent ones only the copy written to disk
    // is emptied, while the table's own rows keep them.
    if (DrivePresent(static_cast<DriveNumber>(FirstHarddisk + disk))) continue;
    for (auto& image : images) image.Positions[disk].fill(EmptySlot);
  }
  WriteBootimages(images, Default);
  FlushDisks();
  // Always reports success; errors are left to WriteBootimages and FlushDisks.
  return true;
}

bool TImageTable::SaveToFile(const std::filesystem::path& file) {
  ProfileFile profile;
  // Loading first keeps other sections and keys already in the file.
  profile.Load(file);
  profile.SetString(kGlobal, "Default", "Image " + std::to_string(Default + 1));
  // Once a second hard disk (0x81) is present, every partition key carries the disk, e.g.
  // "Partition 1 (1. Harddisk)=5" for position 4 in slot 0 of disk 0.
  const bool longKeys = DrivePresent(0x81);
  for (int row = 0; row < BootimageCount; ++row) {
    const std::string section = SectionName(row);
    // Each "Image N" section is removed and rewritten only for used rows, so no stale section
    // outlives a deleted row.
    profile.DeleteSection(section);
    if (!IsUsed(row)) continue;
    const TBootimage& image = Rows[row];
    profile.SetString(section, "Name", image.Name);
    if (!image.Password.empty()) profile.SetString(section, "Password", image.Password);
    for (int disk = 0; disk < HarddiskCount; ++disk) {
      if (!DrivePresent(static_cast<DriveNumber>(FirstHarddisk + disk)) || !HasBootManager(disk)) continue;
      for (int slot = 0; slot < 4; ++slot) {
        const std::uint8_t position = image.Positions[disk][slot];
        if (position >= EmptySlot) continue;
        std::string key = "Partition " + std::to_string(slot + 1);
        if (longKeys) key += " (" + DiskWord(disk) + ")";
        profile.SetString(section, key, std::to_string(position + 1));
      }
    }
    if (image.BootDevice == FloppyA) {
      profile.SetString(section, "Boot", "Floppy A");
    } else if (image.BootDevice == FloppyB) {
      profile.SetString(section, "Boot", "Floppy B");
    } else if (image.BootDevice >= FirstHarddisk && image.BootDevice <= LastPossibleHarddisk) {
      profile.SetString(section, "Boot", DiskWord(image.BootDevice - FirstHarddisk));
    }
    if (image.ActiveSlot < 4) profile.SetString(section, "Active", "Partition " + std::to_string(image.ActiveSlot + 1));
    if (image.KeyBuffer[0] != 0) profile.SetString(section, "KeyBuffer", KeyBufferText(image.KeyBuffer));
    // FloppyBoot and Visible are written only when they differ from the default of 1 that
    // LoadFromFile assumes.
    if (!image.FloppyBoot) profile.SetString(section, "FloppyBoot", "0");
    if (image.Invisible) profile.SetString(section, "Visible", "0");
  }
  return profile.Save(file);
}

bool TImageTable::LoadFromFile(const std::filesystem::path& file) {
  ProfileFile profile;
  profile.Load(file);
  while (IsUsed(0)) DeleteRow(0);
  for (int row = 0; row < BootimageCount; ++row) {
    const std::string section = SectionName(row);
    const std::string name = profile.GetString(section, "Name").substr(0, BootimageNameLimit);
    // Sections are read from "Image 1" up until the first without a name; later sections are
    // ignored.
    if (name.empty()) break;
    TBootimage& image = Rows[row];
    image = NewBootimage();
    image.Name = name;
    image.Password = profile.GetString(section, "Password").substr(0, BootimagePasswordLimit);
    for (int disk = 0; disk < HarddiskCount; ++disk) {
      if (!DrivePresent(static_cast<DriveNumber>(FirstHarddisk + disk)) || !HasBootManager(disk)) continue;
      for (int slot = 0; slot < 4; ++slot) {
        const std::string shortKey = "Partition " + std::to_string(slot + 1);
        std::uint8_t& position = image.Positions[disk][slot];
        // Numbers outside 1..16 cannot name a row: the position keeps its new-row value.
        if (disk == 0) {
          // On disk 0 the short key is read first; when it is missing the default 16 turns into
          // position 15 (EmptySlot), letting the long key below fill it.
          const long value = profile.GetInteger(section, shortKey, 16);
          if (value >= 1 && value <= 16) position = static_cast<std::uint8_t>(value - 1);
        }
        const long value = profile.GetInteger(section, shortKey + " (" + DiskWord(disk) + ")", 16);
        // The long key only fills a slot still empty and accepts 1..15: with no short key,
        // "Partition 1 (1. Harddisk)=3" gives position 2, while a short key on disk 0 wins over
        // the long one.
        if (position == EmptySlot && value >= 1 && value - 1 < EmptySlot) position = static_cast<std::uint8_t>(value - 1);
      }
    }
    const std::string boot = profile.GetString(section, "Boot");
    if (boot == "Floppy A") image.BootDevice = FloppyA;
    if (boot == "Floppy B") image.BootDevice = FloppyB;
    for (int disk = 0; disk < HarddiskCount; ++disk) {
      // When several comparisons match, the last one wins; an unmatched Boot value keeps the first
      // hard disk from NewBootimage.
      if (boot == DiskWord(disk)) image.BootDevice = static_cast<DriveNumber>(FirstHarddisk + disk);
    }
    // A slot number outside 1..4 names no MBR slot: ActiveSlot keeps its new-row value.
    const auto active = WholeNumber(AfterFirstSpace(profile.GetString(section, "Active")));
    // "Partition 2" gives "2" and so slot 1.
    if (active && *active >= 1 && *active <= 4) image.ActiveSlot = static_cast<std::uint8_t>(*active - 1);
    const KeyBuffer keys = ParseKeyBuffer(profile.GetString(section, "KeyBuffer"));
    std::copy(keys.begin(), keys.end(), image.KeyBuffer.begin());
    // A missing FloppyBoot key reads as 1 (floppy boot allowed) and a missing Visible key as 1
    // (visible).
    image.FloppyBoot = profile.GetInteger(section, "FloppyBoot", 1) != 0;
    image.Invisible = profile.GetInteger(section, "Visible", 1) == 0;
    Modified = true;
  }
  Default = 0;
  const auto number = WholeNumber(AfterFirstSpace(profile.GetString(kGlobal, "Default")));
  // "Image 3" makes row 2 the default only if that row was loaded; anything else leaves Default at
  // 0. The result is true whatever the file held.
  if (number && *number >= 1 && *number <= BootimageCount && IsUsed(static_cast<int>(*number - 1))) {
    Default = static_cast<std::uint8_t>(*number - 1);
  }
  return true;
}

std::string TImageTable::HeaderText() const {
  return "    Name" + std::string(21, ' ') + "  Partitions of the harddisk(s)" + std::string(5, ' ') + "  Password";
}

std::string TImageTable::PartitionMap(const TBootimage& image) const {
  std::string map;
  for (int disk = 0; disk < HarddiskCount; ++disk) {
    if (!HasBootManager(disk)) continue;
    const TPartitionTable& table = *BootManagerTableRefs[disk];
    int used = 0;
    for (int row = 0; row < table.RowCount(); ++row) {
      // used ends as one past the highest used row, so unused rows below it still get a column.
      if (table.IsUsed(row)) used = row + 1;
    }
    if (used < 1) continue;
    for (int row = 0; row < used; ++row) {
      if (!table.IsUsed(row)) {
        // An unused row of the partition table shows as a blank column.
        map += ' ';
        continue;
      }
      int slot = -1;
      for (int s = 0; s < 4; ++s) {
        // When several slots hold the same row, the last slot found decides the mark.
        if (image.Positions[disk][s] == row) slot = s;
      }
      if (slot < 0) {
        map += static_cast<char>(kBullet);
      } else if (image.BootDevice == FirstHarddisk + disk && image.ActiveSlot == slot) {
        map += 'A';
      } else {
        map += 'X';
      }
    }
    // A blank separates disks; a disk with no used rows adds nothing, not even the blank.
    map += ' ';
  }
  // Short maps are spread out: a bullet, 'A' and the separator blank (three characters) become
  // five, with a blank between each pair.
  if (!map.empty() && map.size() <= 16) {
    std::string spaced;
    for (std::size_t i = 0; i < map.size(); ++i) {
      if (i > 0) spaced += ' ';
      spaced += map[i];
    }
    map = spaced;
  }
  return map;
}

std::string TImageTable::RowText(int row) const {
  CheckRowIndex(row);
  // Unused rows render as an empty line rather than blank columns.
  if (!IsUsed(row)) return "";
  const TBootimage& image = Rows[row];
  std::string text = " ";
  // The mark column shows 'A' for the default row.
  text += row == Default ? "A" : " ";
  text += "  ";
  std::string name = image.Name;
  // Short names are padded to the name limit; longer names are not cut here, only by the final
  // line width.
  if (name.size() < BootimageNameLimit) name.resize(BootimageNameLimit, ' ');
  text += name + "  ";
  std::string map = PartitionMap(image);
  if (map.size() < kMapWidth) map.resize(kMapWidth, ' ');
  text += map;
  // The password itself is never shown, only whether one is set; the column is 10 characters
  // either way.
  text += image.Password.empty() ? std::string(10, ' ') : "  Password";
  if (text.size() > kLineWidth) text.resize(kLineWidth);
  return text;
}

}  // namespace talverin
