// The bootimage table model: insert and delete with the default, activation, new
// rows, the tidying validation, the data sectors on one and two disks, the text lines with
// the partition map, and the .tli file with short and long keys, hand-written and broken files.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include "disk/byte_order.h"
#include "disk/keyboard_codes.h"
#include "model/data_sectors.h"
#include "model/track0.h"
#include "support/test_support.h"
#include "tables/image_table.h"
#include "tables/profile_file.h"

namespace talverin {

// Found by argument-dependent lookup in namespace talverin, so gtest prints a failing TBootimage
// as name, password, each disk's four positions, active slot, boot device in hex, key text and the
// two flags; std::dec restores decimal output after the hex value.
static void PrintTo(const TBootimage& image, std::ostream* out) {
  *out << "{\"" << image.Name << "\" pw \"" << image.Password << "\" positions";
  // int{} widens each uint8_t so positions print as numbers, not as characters.
  for (const auto& disk : image.Positions) {
    *out << " " << int{disk[0]} << "," << int{disk[1]} << "," << int{disk[2]} << "," << int{disk[3]};
  }
  *out << " active " << int{image.ActiveSlot} << " boot 0x" << std::hex << int{image.BootDevice} << std::dec
       << " keys \"" << KeyBufferText(image.KeyBuffer) << "\"" << (image.FloppyBoot ? " floppy" : "")
       << (image.Invisible ? " invisible" : "") << "}";
}

namespace {

using testing::TempDir;

// The test geometry: 255 * 63 = 16065 sectors per cylinder, and 100 cylinders give kTotal =
// 1606500 sectors.
constexpr std::int32_t kCylinders = 100, kHeads = 255, kSectors = 63, kPerCylinder = kHeads * kSectors;
constexpr std::int32_t kTotal = kCylinders * kPerCylinder;

// Absolute sector at the start of a cylinder and head: Cyl(1, 1) = (1 * 255 + 1) * 63 = 16128 and
// Cyl(2) = 32130.
constexpr std::int32_t Cyl(std::int32_t cylinder, std::int32_t head = 0) { return (cylinder * kHeads + head) * kSectors; }

// kBullet is the map character the row texts below expect for a used boot-manager row that the
// bootimage places in no slot.
const std::string kBullet = "\xF9";

// Raw bytes of the file as a string, so the .tli checks see every \r\n exactly as written.
std::string Text(const std::filesystem::path& file) {
  const auto bytes = testing::ReadFileBytes(file);
  return {bytes.begin(), bytes.end()};
}

// Binary mode keeps the \r\n of hand-made files unchanged.
void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Pads with spaces up to width and never cuts: Padded("DOS", 25) is DOS and 22 spaces, and a
// 30-character text stays 30.
std::string Padded(std::string text, std::size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

// A bootimage placing `positions` of disk 0x80 (and `second` of disk 0x81).
TBootimage Image(const std::string& name, std::array<std::uint8_t, 4> positions, DriveNumber boot = 0x80,
                 std::uint8_t active = 0, std::array<std::uint8_t, 4> second = {15, 15, 15, 15}) {
  // Starts from NewBootimage, so password, key buffer, FloppyBoot and Invisible keep the new-row
  // values. A short list such as {0} value-initialises the rest of the array, so all four slots of
  // disk 0x80 then name row 0.
  TBootimage image = NewBootimage();
  image.Name = name;
  image.Positions[0] = positions;
  image.Positions[1] = second;
  image.BootDevice = boot;
  image.ActiveSlot = active;
  return image;
}

// The document's part that the bootimage table follows: the boot-manager table slots and
// the installed flags, built as the document builds them.
class ImageTableTest : public ::testing::Test {
 protected:
  // `installed[i]`: disk 0x80 + i gets the boot manager. Images are 100/255/63, sparse.
  void Disks(std::vector<bool> installed, std::vector<std::string> floppies = {}) {
    // Each call makes fresh images disk0.img, disk1.img and so on in the same folder, so calling
    // it again recreates the files and restarts the disk layer on them.
    std::vector<std::string> entries;
    images_.clear();
    for (std::size_t i = 0; i < installed.size(); ++i) {
      images_.push_back(dir_ / ("disk" + std::to_string(i) + ".img"));
      testing::MakeImage(images_.back(), std::uint64_t{kTotal} * 512);
      // The @100/255/63 suffix gives the disk layer the same geometry as the constants above.
      entries.push_back(images_.back().string() + "@100/255/63");
    }
    // The disk layer has to be started before InstallTrack0 can write to the images.
    testing::UseDisks(entries, floppies);
    for (std::size_t i = 0; i < installed.size(); ++i) {
      if (installed[i]) {
        // InstallTrack0 is expected to return false here; a true result stops the set-up.
        ASSERT_FALSE(InstallTrack0(static_cast<DriveNumber>(0x80 + i)));
      }
    }
    // The tables are read only after installation, so they see the installed disks.
    Open();
  }
  // (Re)creates the tables from the disks.
  void Open() {
    // The old image table goes first, then each slot table is replaced, and a new image table is
    // built from the fresh slots and flags.
    table_.reset();
    for (int i = 0; i < HarddiskCount; ++i) {
      const auto disk = static_cast<DriveNumber>(0x80 + i);
      slots_[i].reset();
      // All HarddiskCount disks are checked, not only those made by Disks; a disk counts as
      // installed only when present and carrying the boot manager, and the others keep a null
      // slot.
      installed_[i] = DrivePresent(disk) && IsInstalled(disk);
      if (installed_[i]) {
        // Every slot table and the image table get the same diskWritten_, which the write tests
        // read after WriteToDisk.
        slots_[i] = std::make_unique<TPartitionTable>(TableKind::BootManager, diskWritten_, kTotal - 1, kSectors, disk);
      }
    }
    table_ = std::make_unique<TImageTable>(slots_, installed_, diskWritten_);
  }
  // Boot-manager rows 0.. of a disk: used where `used` says so, each one cylinder.
  void BootManagerRows(int disk, std::vector<bool> used) {
    // Row r covers cylinder r + 1, and only row 0 starts at head 1: row 0 is sectors 16128 to
    // 32129, row 1 is 32130 to 48194.
    for (std::size_t row = 0; row < used.size(); ++row) {
      if (used[row]) {
        TPartitionRow value;
        value.StartSector = Cyl(1 + static_cast<std::int32_t>(row), row == 0 ? 1 : 0);
        value.EndSector = Cyl(2 + static_cast<std::int32_t>(row)) - 1;
        value.TypeID = 0x06;
        // Fills the slot table's own row, which is what bootimage positions refer to.
        ASSERT_TRUE(slots_[disk]->AddRow(static_cast<int>(row), value));
      }
    }
  }
  void Fill(std::initializer_list<TBootimage> images) {
    int row = 0;
    // Rows are put from 0 upward in list order; any refused row fails the test at once.
    for (const auto& image : images) ASSERT_TRUE(table_->PutRow(row++, image));
  }
  // Reads all 15 names and drops only trailing empty ones, so a free row before a used one still
  // shows as an empty name.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int row = 0; row < 15; ++row) names.push_back(table_->Rows[row].Name);
    while (!names.empty() && names.back().empty()) names.pop_back();
    return names;
  }
  // Read through the disk layer rather than from the image file, into a zeroed buffer.
  SectorBuffer Sector(int disk, std::int32_t sector) {
    SectorBuffer buffer{};
    ReadSector(static_cast<DriveNumber>(0x80 + disk), sector, buffer);
    return buffer;
  }

  TempDir dir_;
  std::vector<std::filesystem::path> images_;
  // One boot-manager table per disk, null where Open found no installed boot manager.
  BootManagerTableSlots slots_;
  DiskFlags installed_{};
  // Shared with every table built in Open; WriteToDisk is expected to set it.
  bool diskWritten_ = false;
  std::unique_ptr<TImageTable> table_;
};

// --- rows ------------------------------------------------------------------------------------

TEST_F(ImageTableTest, AFreshInstallationReadsFifteenFreeRows) {
  Disks({true});
  EXPECT_EQ(table_->Kind, TableKind::Bootimage);
  EXPECT_EQ(table_->RowCount(), 15);
  EXPECT_EQ(table_->UsedCount(), 0);
  EXPECT_EQ(table_->Default, 0);
  EXPECT_FALSE(table_->Modified);
  // Every row of a fresh table equals NewBootimage.
  for (const auto& row : table_->Rows) EXPECT_EQ(row, NewBootimage());
  EXPECT_FALSE(table_->IsValid());  // row 0 is free
}

TEST_F(ImageTableTest, WithoutAnInstalledDiskTheRowsBootNoDisk) {
  Disks({false});
  for (const auto& row : table_->Rows) {
    EXPECT_TRUE(row.Name.empty());
    // With no installed boot manager, rows get the boot device NoDisk rather than the 0x80 that
    // NewBootimage gives.
    EXPECT_EQ(row.BootDevice, NoDisk);
  }
}

TEST_F(ImageTableTest, NewBootimageRow) {
  Disks({true});
  const TBootimage fresh = NewBootimage();
  EXPECT_EQ(fresh.Name, "");
  EXPECT_EQ(fresh.Password, "");
  for (const auto& disk : fresh.Positions) EXPECT_EQ(disk, (std::array<std::uint8_t, 4>{15, 15, 15, 15}));
  EXPECT_EQ(fresh.ActiveSlot, 0);
  EXPECT_EQ(fresh.BootDevice, 0x80);
  EXPECT_EQ(fresh.KeyBuffer, KeyBuffer{});
  EXPECT_TRUE(fresh.FloppyBoot);
  EXPECT_FALSE(fresh.Invisible);

  TBootimage custom = Image("Custom", {1, 2, 3, 4}, 0x81, 3);
  custom.Password = "pw";
  custom.KeyBuffer[0] = 0x1C0D;
  custom.FloppyBoot = false;
  custom.Invisible = true;
  // PutRow stores the row as given and sets Modified; Modified is then cleared by hand so the
  // reset below is seen to set it again.
  ASSERT_TRUE(table_->PutRow(4, custom));
  EXPECT_TRUE(table_->Modified);
  EXPECT_EQ(table_->Rows[4], custom);
  table_->Modified = false;
  table_->NewBootimageRow(4);
  EXPECT_TRUE(table_->Modified);
  EXPECT_EQ(table_->Rows[4], fresh);
}

TEST_F(ImageTableTest, DeleteRowMovesLaterRowsUpAndTheDefaultWithThem) {
  Disks({true});
  Fill({Image("A", {0}), Image("B", {0}), Image("C", {0}), Image("D", {0})});
  table_->Default = 3;
  table_->Modified = false;
  // Deleting row 0 moves B, C and D up one and pulls Default 3 (D) to 2 with them.
  table_->DeleteRow(0);
  EXPECT_TRUE(table_->Modified);
  EXPECT_EQ(Names(), (std::vector<std::string>{"B", "C", "D"}));
  EXPECT_EQ(table_->Default, 2);
  // The freed last row comes back as NewBootimage, so the table keeps 15 rows.
  EXPECT_EQ(table_->Rows[14], NewBootimage());

  table_->DeleteRow(2);  // the default itself: the one before it becomes the default
  EXPECT_EQ(table_->Default, 1);
  table_->DeleteRow(1);
  EXPECT_EQ(table_->Default, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"B"}));
  table_->DeleteRow(0);  // Default 0 stays 0
  EXPECT_EQ(table_->Default, 0);
  EXPECT_EQ(table_->UsedCount(), 0);

  Fill({Image("A", {0}), Image("B", {0}), Image("C", {0})});
  table_->Default = 0;
  table_->DeleteRow(1);  // behind the default
  EXPECT_EQ(table_->Default, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C"}));
}

TEST_F(ImageTableTest, AddRowInsertsAFreeRowAndShiftsRowsAndDefault) {
  Disks({true});
  // An empty table keeps Default 0.
  EXPECT_TRUE(table_->AddRow(0));
  EXPECT_EQ(table_->Default, 0);

  Fill({Image("A", {0}), Image("B", {0}), Image("C", {0})});
  table_->Default = 2;
  table_->Modified = false;
  // Inserting at 0 pushes A, B and C down one, so Default 2 (C) becomes 3 and Modified is set.
  EXPECT_TRUE(table_->AddRow(0));
  EXPECT_TRUE(table_->Modified);
  EXPECT_EQ(table_->Rows[0], NewBootimage());
  EXPECT_EQ(table_->Rows[1].Name, "A");
  EXPECT_EQ(table_->Rows[3].Name, "C");
  EXPECT_EQ(table_->Default, 3);
  EXPECT_TRUE(table_->AddRow(4));  // behind the default
  EXPECT_EQ(table_->Default, 3);
}

TEST_F(ImageTableTest, InsertingIntoAFullTableChangesNothing) {
  Disks({true});
  for (int row = 0; row < 15; ++row) ASSERT_TRUE(table_->PutRow(row, Image("Image " + std::to_string(row), {0})));
  table_->Default = 7;
  table_->Modified = false;
  const Bootimages before = table_->Rows;
  // Once all 15 rows are used, AddRow refuses at any index and leaves rows and Default as they
  // were.
  EXPECT_FALSE(table_->AddRow(0));
  EXPECT_FALSE(table_->AddRow(14));
  EXPECT_EQ(table_->Rows, before);
  EXPECT_EQ(table_->Default, 7);
  EXPECT_TRUE(table_->Modified);  // set before the test, and not restored
}

TEST_F(ImageTableTest, ActivateImageMakesAUsedRowTheDefault) {
  Disks({true});
  Fill({Image("A", {0}), Image("B", {0})});
  table_->Modified = false;
  // Row 2 is free, so ActivateImage refuses and neither Default nor Modified changes.
  EXPECT_FALSE(table_->ActivateImage(2));
  EXPECT_EQ(table_->Default, 0);
  EXPECT_FALSE(table_->Modified);
  EXPECT_TRUE(table_->ActivateImage(1));
  EXPECT_EQ(table_->Default, 1);
  EXPECT_TRUE(table_->Modified);
  EXPECT_TRUE(table_->ToggleActive(0));  // the same operation
  EXPECT_EQ(table_->Default, 0);
  // Index 15 is past the last row; EXPECT_EXIT runs the call in a child process and expects exit
  // code 201 with that message.
  EXPECT_EXIT(table_->ActivateImage(15), ::testing::ExitedWithCode(201), "Runtime error 201");
}

// --- IsValid -----------------------------------------------------------------------------

TEST_F(ImageTableTest, IsValidClearsPositionsOfDeletedPartitionsAndDeletesEmptyBootimages) {
  Disks({true});
  // Boot-manager rows 0, 1 and 2 are used, so every position in the three images names a used row.
  BootManagerRows(0, {true, true, true});
  Fill({Image("Both", {0, 2, 15, 15}), Image("Only 2", {1, 15, 15, 15}), Image("Third", {2, 15, 15, 15})});
  table_->Default = 2;
  EXPECT_TRUE(table_->IsValid());

  // Deleting boot-manager row 2 clears that position from Both and leaves Third with none, so
  // IsValid deletes Third; Third was the default in row 2, so Default moves back to row 1 as
  // DeleteRow does.
  slots_[0]->DeleteRow(2);
  EXPECT_TRUE(table_->IsValid());
  EXPECT_EQ(Names(), (std::vector<std::string>{"Both", "Only 2"}));
  EXPECT_EQ(table_->Rows[0].Positions[0], (std::array<std::uint8_t, 4>{0, 15, 15, 15}));
  EXPECT_EQ(table_->Default, 1);

  // With all boot-manager rows gone, every bootimage is empty and deleted.
  slots_[0]->DeleteRow(1);
  slots_[0]->DeleteRow(0);
  EXPECT_FALSE(table_->IsValid());  // everything deleted: row 0 is free
  EXPECT_EQ(table_->UsedCount(), 0);
}

TEST_F(ImageTableTest, IsValidChecksTheBootDeviceAndKeepsInvalidBootimages) {
  // Disk 0x80 gets the boot manager, disk 0x81 is present without it, and the single floppy entry
  // makes only floppy A present.
  Disks({true, false}, {(dir_ / "floppy.img").string()});
  BootManagerRows(0, {true, true});
  struct Case {
    TBootimage image;
    bool valid;
  };
  // Each case changes one thing from the valid first row: an active slot holding 15 or beyond 3,
  // or a boot device that is absent or lacks the boot manager.
  const Case cases[] = {
      {Image("slot 0", {0, 15, 15, 15}), true},
      {Image("active slot empty", {0, 15, 15, 15}, 0x80, 1), false},
      {Image("active slot 4", {0, 1, 15, 15}, 0x80, 4), false},
      {Image("disk 0x81 has no boot manager", {0, 15, 15, 15}, 0x81), false},
      {Image("disk 0x82 absent", {0, 15, 15, 15}, 0x82), false},
      {Image("no disk", {0, 15, 15, 15}, NoDisk), false},
      {Image("floppy A present", {0, 15, 15, 15}, FloppyA), true},
      {Image("floppy B absent", {0, 15, 15, 15}, FloppyB), false},
  };
  for (const Case& c : cases) {
    // ReadFromDisk resets all rows from the disks before each case, so nothing from the previous
    // case remains.
    table_->ReadFromDisk();
    ASSERT_TRUE(table_->PutRow(0, c.image));
    EXPECT_EQ(table_->IsValid(), c.valid) << c.image.Name;
    // IsValid reports a bad boot device or active slot but keeps the row in place.
    EXPECT_EQ(table_->Rows[0].Name, c.image.Name);
  }
  // Positions on a disk without the boot manager do not keep a bootimage.
  table_->ReadFromDisk();
  // Disk 0x81 has no boot manager, so its positions count for nothing and the image is deleted
  // like an empty one.
  ASSERT_TRUE(table_->PutRow(0, Image("second disk only", {15, 15, 15, 15}, 0x80, 0, {0, 1, 15, 15})));
  EXPECT_FALSE(table_->IsValid());
  EXPECT_EQ(table_->UsedCount(), 0);
}

// --- disk ----------------------------------------------------------------------------------

TEST_F(ImageTableTest, WriteToDiskAndReadFromDiskThroughTheDataSectors) {
  Disks({true});
  // Active slot 1 of DOS holds row 2.
  TBootimage dos = Image("DOS", {0, 2, 15, 1}, 0x80, 1);
  dos.Password = "secret";
  dos.KeyBuffer = ParseKeyBuffer("dir<Enter>");
  TBootimage hidden = Image("Hidden \xF9 floppy", {3, 15, 15, 15}, FloppyA, 0);
  hidden.FloppyBoot = false;
  hidden.Invisible = true;
  Fill({dos, hidden});
  table_->Default = 1;
  table_->WriteToDisk();
  // WriteToDisk clears Modified and sets the shared diskWritten_ flag.
  EXPECT_FALSE(table_->Modified);
  EXPECT_TRUE(diskWritten_);

  // Sector 2 holds a 32-byte record per bootimage, the second at byte 32; each begins with the
  // name padded with spaces to 25 bytes.
  const SectorBuffer names = Sector(0, 2);
  EXPECT_EQ(std::string(names.begin(), names.begin() + 25), Padded("DOS", 25));
  EXPECT_EQ(names[26], 0x20);  // slots 1 and 2: 0 and 2
  EXPECT_EQ(names[27], 0x1F);  // slots 3 and 4: 15 and 1
  EXPECT_EQ(names[28], 1);
  EXPECT_EQ(names[29], 1);
  EXPECT_EQ(names[31], 0x80);
  EXPECT_EQ(names[32 + 28], 4);  // not booted from this disk
  EXPECT_EQ(names[32 + 29], 2);
  EXPECT_EQ(names[32 + 31], 0);
  EXPECT_EQ(names[496], 2);
  EXPECT_EQ(names[508], 1);
  // Seven bytes are compared, so the zero after secret in sector 3 is checked as well.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Sector(0, 3).data()), 7), std::string("secret\0", 7));
  EXPECT_EQ(GetU16(Sector(0, 4), 6), 0x1C0D);

  // A new table reads the same; so does ReadFromDisk after changes.
  Open();
  EXPECT_EQ(table_->Rows[0], dos);
  EXPECT_EQ(table_->Rows[1], hidden);
  EXPECT_EQ(table_->Default, 1);
  // ReadFromDisk drops the unsaved delete, clears Modified and restores the rows and Default as
  // written.
  table_->DeleteRow(0);
  table_->ReadFromDisk();
  EXPECT_FALSE(table_->Modified);
  EXPECT_EQ(table_->Rows[0], dos);
  EXPECT_EQ(table_->Default, 1);
}

TEST_F(ImageTableTest, TwoDisksKeepTheirOwnPositionsAndTheBootDiskAsSeenFromEach) {
  Disks({true, true, false});
  // Boots disk 0x81 with active slot 1, the slot holding row 1 of disk 0x81.
  TBootimage both = Image("Both disks", {0, 15, 15, 15}, 0x81, 1, {15, 1, 15, 15});
  both.Password = "pw";
  // Positions of disk 0x82 (present, no boot manager) and 0x83 (absent) go nowhere.
  both.Positions[2] = {3, 3, 3, 3};
  both.Positions[3] = {4, 4, 4, 4};
  Fill({Image("First", {1, 15, 15, 15}), both});
  table_->WriteToDisk();

  const SectorBuffer first = Sector(0, 2), second = Sector(1, 2);
  // The same bootimage stores its boot disk differently on each disk: 0x81 on disk 0 and 0x80 on
  // disk 1.
  EXPECT_EQ(first[32 + 31], 0x81);
  EXPECT_EQ(second[32 + 31], 0x80);
  EXPECT_EQ(first[32 + 28], 4);
  // On disk 0x81, which it boots, the byte holds its active slot 1 instead of 4.
  EXPECT_EQ(second[32 + 28], 1);
  // Slots 1 and 2 share one byte with the first in the low nibble: disk 0 has 0 and 15, giving
  // 0xF0, and disk 1 has 15 and 1, giving 0x1F.
  EXPECT_EQ(first[32 + 26], 0xF0);
  EXPECT_EQ(second[32 + 26], 0x1F);
  EXPECT_EQ(second[31], 0xF3);  // "First" boots disk 0x80
  // Disk 0x82 has no boot manager, so its sector 2 stays all zeros.
  EXPECT_EQ(Sector(2, 2), SectorBuffer{});

  Open();
  const TBootimage read = table_->Rows[1];
  EXPECT_EQ(read.Name, "Both disks");
  EXPECT_EQ(read.Password, "pw");
  EXPECT_EQ(read.BootDevice, 0x81);
  EXPECT_EQ(read.ActiveSlot, 1);
  EXPECT_EQ(read.Positions[0], (std::array<std::uint8_t, 4>{0, 15, 15, 15}));
  EXPECT_EQ(read.Positions[1], (std::array<std::uint8_t, 4>{15, 1, 15, 15}));
  // The positions given for disk 0x82 were never written and come back as 15s.
  EXPECT_EQ(read.Positions[2], (std::array<std::uint8_t, 4>{15, 15, 15, 15}));
  EXPECT_EQ(table_->Rows[0].BootDevice, 0x80);
}

// --- text lines -------------------------------------------------------------------------------

TEST_F(ImageTableTest, HeaderText) {
  Disks({true});
  EXPECT_EQ(table_->HeaderText(),
            "    Name" + std::string(23, ' ') + "Partitions of the harddisk(s)" + std::string(7, ' ') + "Password");
}

TEST_F(ImageTableTest, RowTextOfTheSpecificationsExample) {
  Disks({true});
  BootManagerRows(0, {true, true, true});
  TBootimage normal = Image("Normal", {0, 2, 15, 15}, 0x80, 0);
  Fill({normal, Image("Other", {0, 2, 15, 15}, 0x80, 1)});
  // Row 0 is in active slot 0 (A), row 1 is used but in no slot (kBullet), row 2 is in slot 1 (X);
  // these three and the trailing space are spaced to seven characters and padded to 34.
  const std::string map = Padded("A " + kBullet + " X  ", 34);
  // " A  " marks the default row; then come the name in 25 columns, two spaces, the map, and ten
  // spaces where a password would be shown.
  EXPECT_EQ(table_->RowText(0), " A  " + Padded("Normal", 25) + "  " + map + std::string(10, ' '));
  // Not the default; active slot 1 holds row 2.
  EXPECT_EQ(table_->RowText(1), "    " + Padded("Other", 25) + "  " + Padded("X " + kBullet + " A  ", 34) +
                                    std::string(10, ' '));
  normal.Password = "x";
  ASSERT_TRUE(table_->PutRow(0, normal));
  // A set password turns the last ten columns into two spaces and Password, giving 4 + 25 + 2 + 34
  // + 10 = 75 characters.
  EXPECT_EQ(table_->RowText(0), " A  " + Padded("Normal", 25) + "  " + map + "  Password");
  EXPECT_EQ(table_->RowText(0).size(), 75u);
  // A free row has no text, and index 15 ends the process as ActivateImage does.
  EXPECT_EQ(table_->RowText(2), "");
  EXPECT_EXIT(table_->RowText(15), ::testing::ExitedWithCode(201), "Runtime error 201");
}

TEST_F(ImageTableTest, MapShowsFreeRowsAsSpacesTheLastSlotAndOtherBootDisks) {
  Disks({true, true});
  // Disk 0x80 uses rows 0 and 2; row 1 is free and shows as a space.
  BootManagerRows(0, {true, false, true});
  // Both slots 0 and 1 hold row 0: the last one (slot 1) decides, and it is not active.
  Fill({Image("X", {0, 0, 2, 15}, 0x80, 0), Image("Y", {0, 15, 2, 15}, 0x81, 0)});
  // Disk 0x81's table has no used row: it adds nothing.
  EXPECT_EQ(table_->RowText(0), " A  " + Padded("X", 25) + "  " + Padded("X   X  ", 34) + std::string(10, ' '));
  // Y boots disk 0x81, so its slot 0 on disk 0x80 is not active and shows X rather than A;
  // unspaced, the map is X, space, X, space.
  EXPECT_EQ(table_->RowText(1), "    " + Padded("Y", 25) + "  " + Padded("X   X  ", 34) + std::string(10, ' '));
}

TEST_F(ImageTableTest, MapsOfMoreThan16CharactersAreNotSpacedAndLinesAreCutAt76) {
  Disks({true, true, true});
  std::vector<bool> fifteen(15, true);
  BootManagerRows(0, fifteen);
  // Exactly 16 characters (15 rows and the space after them): spaced.
  TBootimage one = Image("One", {3, 15, 15, 15}, 0x80, 0);
  Fill({one});
  std::string unspaced = std::string(3, '\xF9') + "A" + std::string(11, '\xF9') + " ";
  std::string spaced;
  // Spaces go only between characters, so 16 characters become 31.
  for (char c : unspaced) spaced += std::string(spaced.empty() ? "" : " ") + c;
  EXPECT_EQ(table_->RowText(0), " A  " + Padded("One", 25) + "  " + Padded(spaced, 34) + std::string(10, ' '));

  // Second disk with 5 rows: 16 + 6 characters, no spaces.
  BootManagerRows(1, {true, true, true, true, true});
  // Slot 3 of disk 0x81 holds row 4, not the active slot, so it shows X after four kBullets.
  one.Positions[1] = {15, 15, 15, 4};
  ASSERT_TRUE(table_->PutRow(0, one));
  // 16 + 6 = 22 characters is over 16, so no spaces are put between them.
  std::string twoDisks = unspaced + std::string(4, '\xF9') + "X ";
  EXPECT_EQ(table_->RowText(0), " A  " + Padded("One", 25) + "  " + Padded(twoDisks, 34) + std::string(10, ' '));

  // Three disks of 15 rows: 48 characters, the line is cut at 76.
  BootManagerRows(2, fifteen);
  // Disk 0x81 now uses rows 5 to 14 as well, so its part grows to 16 characters, 48 in all with
  // disk 0x82.
  BootManagerRows(1, {false, false, false, false, false, true, true, true, true, true, true, true, true, true, true});
  one.Password = "pw";
  ASSERT_TRUE(table_->PutRow(0, one));
  const std::string map = unspaced + std::string(4, '\xF9') + "X" + std::string(10, '\xF9') + " " +
                          std::string(15, '\xF9') + " ";
  ASSERT_EQ(map.size(), 48u);
  const std::string line = " A  " + Padded("One", 25) + "  " + map + "  Password";
  // 4 + 25 + 2 + 48 + 10 = 89 characters; Padded never shortens the longer map, and the row text
  // keeps the first 76.
  EXPECT_EQ(table_->RowText(0), line.substr(0, 76));
}

// --- the .tli file -----------------------------------------------------------------------------

class BootimageFile : public ImageTableTest {
 protected:
  // Each test gets its own TempDir, so the .tli file starts fresh.
  std::filesystem::path file_ = dir_ / "Normal.tli";
  TBootimage Dos() {
    TBootimage dos = Image("DOS", {0, 2, 15, 15}, 0x80, 0);
    dos.KeyBuffer = ParseKeyBuffer("win<Enter>");
    return dos;
  }
  TBootimage Secret() {
    // Boots floppy A from active slot 2, with both flags opposite to a new row's.
    TBootimage secret = Image("Secret \xF9", {1, 15, 15, 15}, FloppyA, 2);
    secret.Password = "pw";
    secret.FloppyBoot = false;
    secret.Invisible = true;
    return secret;
  }
};

TEST_F(BootimageFile, OneDiskWritesShortKeys) {
  Disks({true});
  BootManagerRows(0, {true, true, true});
  Fill({Dos(), Secret()});
  table_->Default = 1;
  // With one installed disk the keys are short. Numbers are 1-based: Default 1 gives Image 2, row
  // 2 in slot 2 gives Partition 2=3, active slot 2 gives Active=Partition 3. Empty passwords and
  // key buffers, positions of 15 and flags equal to a new row's are not written.
  table_->SaveToFile(file_);
  EXPECT_EQ(Text(file_),
            "[Global]\r\nDefault=Image 2\r\n\r\n"
            "[Image 1]\r\nName=DOS\r\nPartition 1=1\r\nPartition 2=3\r\nBoot=1. Harddisk\r\nActive=Partition 1\r\n"
            "KeyBuffer=win<Enter>\r\n\r\n"
            "[Image 2]\r\nName=Secret \xF9\r\nPassword=pw\r\nPartition 1=2\r\nBoot=Floppy A\r\nActive=Partition 3\r\n"
            "FloppyBoot=0\r\nVisible=0\r\n");

  // The same table is emptied by two deletes, then filled again from the file.
  auto loaded = ImageTableTest::table_.get();
  loaded->DeleteRow(0);
  loaded->DeleteRow(0);
  EXPECT_TRUE(loaded->LoadFromFile(file_));
  EXPECT_EQ(loaded->Rows[0], Dos());
  EXPECT_EQ(loaded->Rows[1], Secret());
  EXPECT_EQ(loaded->Default, 1);
  EXPECT_EQ(loaded->UsedCount(), 2);
}

TEST_F(BootimageFile, TwoDisksWriteLongKeys) {
  Disks({true, true, false});
  // Boots 0x82 from active slot 3; disk 0x81 holds row 14 in slot 2, written as 15 under the long
  // key.
  TBootimage both = Image("Both", {0, 15, 15, 15}, 0x82, 3, {15, 14, 15, 15});
  both.Positions[2] = {5, 5, 5, 5};  // disk 0x82 has no boot manager: not written
  Fill({both});
  table_->SaveToFile(file_);
  // Two installed disks switch every partition key to the long form that names the disk.
  EXPECT_EQ(Text(file_),
            "[Global]\r\nDefault=Image 1\r\n\r\n"
            "[Image 1]\r\nName=Both\r\nPartition 1 (1. Harddisk)=1\r\nPartition 2 (2. Harddisk)=15\r\n"
            "Boot=3. Harddisk\r\nActive=Partition 4\r\n");
  // Loading replaces this row entirely.
  ASSERT_TRUE(table_->PutRow(0, Image("other", {1, 1, 1, 1})));
  EXPECT_TRUE(table_->LoadFromFile(file_));
  both.Positions[2] = {15, 15, 15, 15};
  EXPECT_EQ(table_->Rows[0], both);
}

TEST_F(BootimageFile, AOneDiskFileLoadedWithTwoDisksStillFillsDisk0x80) {
  Disks({true});
  Fill({Dos(), Secret()});
  table_->SaveToFile(file_);
  // A one-disk save has only short keys.
  EXPECT_FALSE(Contains(Text(file_), "Harddisk)"));

  Disks({true, true});
  EXPECT_TRUE(table_->LoadFromFile(file_));
  EXPECT_EQ(table_->Rows[0], Dos());
  EXPECT_EQ(table_->Rows[1], Secret());
  // And a two-disk file loaded with one disk fills disk 0x80 from its long keys.
  const auto twoDiskFile = dir_ / "two.tli";
  // Disk 0x81 holds row 7 in slot 1; loaded with one disk, that position is lost and disk 0x81
  // keeps 15s.
  ASSERT_TRUE(table_->PutRow(0, Image("Long", {2, 15, 3, 15}, 0x80, 2, {7, 15, 15, 15})));
  table_->SaveToFile(twoDiskFile);
  Disks({true});
  EXPECT_TRUE(table_->LoadFromFile(twoDiskFile));
  EXPECT_EQ(table_->Rows[0], Image("Long", {2, 15, 3, 15}, 0x80, 2));
}

TEST_F(BootimageFile, TheShortKeyComesBeforeTheLongOneOnDisk0x80) {
  Disks({true, true});
  WriteText(file_,
            "[Image 1]\r\nName=A\r\n"
            "Partition 1=3\r\nPartition 1 (1. Harddisk)=5\r\n"  // short wins
            "Partition 2 (1. Harddisk)=6\r\n"                  // only long: taken
            "Partition 3=16\r\nPartition 3 (1. Harddisk)=7\r\n"  // short is empty: long taken
            "Partition 4 (1. Harddisk)=16\r\n"                 // 16 is no row
            "Partition 1 (2. Harddisk)=2\r\n");  // disk 0x81 reads long keys only
  EXPECT_TRUE(table_->LoadFromFile(file_));
  // Traced: Partition 1 short 3 gives row 2, Partition 2 long 6 gives 5, Partition 3 short 16 is
  // no row so long 7 gives 6, and Partition 4 long 16 leaves 15.
  EXPECT_EQ(table_->Rows[0].Positions[0], (std::array<std::uint8_t, 4>{2, 5, 6, 15}));
  // The long key for disk 0x81 gives row 1 in slot 1.
  EXPECT_EQ(table_->Rows[0].Positions[1], (std::array<std::uint8_t, 4>{1, 15, 15, 15}));
}

TEST_F(BootimageFile, LoadingReplacesTheTableAndStopsAtTheFirstMissingName) {
  Disks({true});
  Fill({Image("Old 1", {0}), Image("Old 2", {0}), Image("Old 3", {0})});
  table_->Default = 2;
  struct Case {
    const char* global;
    std::uint8_t defaultRow;
  };
  // Only Image 1 and Image 2 load, since Image 3 is missing; Default=Image 2 and the bare
  // Default=2 give row 1, while a default naming an unloaded or zero image, with a trailing x, no
  // number or a number too large gives 0.
  for (const Case& c : {Case{"Default=Image 2", 1}, Case{"Default=Image 4", 0}, Case{"Default=Image 3", 0},
                        Case{"", 0}, Case{"Default=Image", 0}, Case{"Default=2", 1}, Case{"Default=Image 2x", 0},
                        Case{"Default=Image 0", 0}, Case{"Default=Image 99999999999999", 0}}) {
    WriteText(file_, std::string("[Global]\r\n") + c.global +
                         "\r\n[Image 1]\r\nName=New 1\r\n[Image 2]\r\nName=New 2\r\n[Image 4]\r\nName=Not read\r\n");
    EXPECT_TRUE(table_->LoadFromFile(file_));
    EXPECT_EQ(Names(), (std::vector<std::string>{"New 1", "New 2"})) << c.global;
    EXPECT_EQ(table_->Default, c.defaultRow) << c.global;
    // Image 4 follows the missing Image 3 and is never read, so row 2 stays a new row.
    EXPECT_EQ(table_->Rows[2], NewBootimage());
  }
}

TEST_F(BootimageFile, HandWrittenFileInAnotherCase) {
  Disks({true});
  // Section and key names match in any case, and spaces around keys and values are removed while
  // inner ones stay.
  WriteText(file_,
            "[GLOBAL]\r\ndefault = Image 1\r\n"
            "[image 1]\r\n  NAME  =  Dos \xF9 6.22  \r\npassword=  pw  \r\npartition 1 = 2\r\n"
            "BOOT = 1. Harddisk\r\nactive = Partition 1\r\nkeybuffer = <F8>\r\nfloppyboot = 0\r\nvisible = 0\r\n");
  EXPECT_TRUE(table_->LoadFromFile(file_));
  TBootimage expected = Image("Dos \xF9 6.22", {1, 15, 15, 15}, 0x80, 0);
  expected.Password = "pw";
  expected.KeyBuffer[0] = 0x4200;
  expected.FloppyBoot = false;
  expected.Invisible = true;
  EXPECT_EQ(table_->Rows[0], expected);
}

TEST_F(BootimageFile, SavingKeepsOtherSectionsAndErasesTheImageSections) {
  Disks({true});
  WriteText(file_,
            "[Notes]\r\nWho=me\r\n[Global]\r\nDefault=Image 9\r\nOther=kept\r\n"
            "[Image 1]\r\nName=old\r\nExtra=gone\r\n[Image 9]\r\nName=gone too\r\n[Image 16]\r\nName=kept\r\n");
  // Boots floppy B, has no position below 15 and active slot 7.
  Fill({Image("New", {15, 15, 15, 15}, FloppyB, 7)});
  table_->SaveToFile(file_);
  const std::string text = Text(file_);
  EXPECT_TRUE(Contains(text, "[Notes]\r\nWho=me\r\n")) << text;
  EXPECT_TRUE(Contains(text, "[Global]\r\nDefault=Image 1\r\nOther=kept\r\n")) << text;
  // [Image 16] lies past the 15 rows and is kept; the [Image 1] and [Image 9] sections are erased
  // before the new images are written.
  EXPECT_TRUE(Contains(text, "[Image 16]\r\nName=kept\r\n")) << text;
  EXPECT_FALSE(Contains(text, "Extra")) << text;
  EXPECT_FALSE(Contains(text, "[Image 9]")) << text;
  // No position below 15, an active slot beyond 3: neither key is written.
  EXPECT_TRUE(text.ends_with("[Image 1]\r\nName=New\r\nBoot=Floppy B\r\n")) << text;
}

TEST_F(BootimageFile, TextsItDoesNotRecogniseLeaveTheNewRowValues) {
  Disks({true});
  const std::string keys[] = {
      "Partition 1=99", "Partition 2=0",        "Partition 3=-1",    "Partition 4=3x",
      "Active=Partition 9", "Boot=5. Harddisk", "FloppyBoot=maybe",  "Visible=",
  };
  // The name is cut to 25 characters and the password to 12; each key below carries a value that
  // is out of range or unreadable.
  std::string text = "[Image 1]\r\nName=A name that is longer than 25 characters\r\nPassword=longer than twelve\r\n";
  for (const auto& key : keys) text += key + "\r\n";
  text += "KeyBuffer=aaaaaaaaaaaaaaaaaaaa<Enter\r\n";
  text += "[Image 2]\r\nName=B\r\nActive=Partition\r\nBoot=floppy a\r\nFloppyBoot=\r\nVisible=yes\r\n";
  // Active=3 gives slot 2, Visible=00 reads as 0, and FloppyBoot=-1 leaves the new-row value.
  text += "[Image 3]\r\nName=C\r\nActive=3\r\nFloppyBoot=-1\r\nVisible=00\r\nKeyBuffer=<Enter\r\n";
  text += "[Image 4]\r\nName=D\r\nActive=Partition 0\r\nBoot=\r\nKeyBuffer=<Nokey><#8500>\r\n";
  WriteText(file_, text);
  EXPECT_TRUE(table_->LoadFromFile(file_));

  TBootimage first = NewBootimage();
  first.Name = "A name that is longer tha";
  first.Password = "longer than ";
  // The expected key buffer holds the letter's value in every entry; nothing of the unclosed
  // <Enter is kept.
  first.KeyBuffer.fill(0x1E61);
  EXPECT_EQ(table_->Rows[0], first);
  EXPECT_EQ(table_->Rows[1], Image("B", {15, 15, 15, 15}));
  TBootimage third = Image("C", {15, 15, 15, 15}, 0x80, 2);
  third.Invisible = true;
  third.KeyBuffer = ParseKeyBuffer("<Enter");
  EXPECT_EQ(table_->Rows[2], third);
  // Active=Partition 0 and an empty Boot leave slot 0 and boot device 0x80.
  TBootimage fourth = Image("D", {15, 15, 15, 15});
  fourth.KeyBuffer = ParseKeyBuffer("<Nokey><#8500>");
  EXPECT_EQ(table_->Rows[3], fourth);
}

TEST_F(BootimageFile, EmptyBinaryAndHugeFilesNeverCrash) {
  Disks({true});
  BootManagerRows(0, {true});
  Fill({Image("Old", {0})});

  WriteText(file_, "");
  // An empty file loads successfully and leaves no images and Default 0.
  EXPECT_TRUE(table_->LoadFromFile(file_));
  EXPECT_EQ(table_->UsedCount(), 0);
  EXPECT_EQ(table_->Default, 0);

  Fill({Image("Old", {0})});
  // A missing file also returns true and empties the table.
  EXPECT_TRUE(table_->LoadFromFile(dir_ / "missing.tli"));
  EXPECT_EQ(table_->UsedCount(), 0);

  std::string binary;
  // 131 is odd, so (i * 131 + 7) modulo 256 runs through every byte value, 32 times over.
  for (int i = 0; i < 8192; ++i) binary += static_cast<char>((i * 131 + 7) & 0xFF);
  WriteText(file_, "[Image 1]\r\nName=Bin\r\nPartition 1=1\r\n" + binary);
  EXPECT_TRUE(table_->LoadFromFile(file_));
  EXPECT_EQ(table_->Rows[0].Name, "Bin");
  // Partition 1=1 before the binary data gives row 0.
  EXPECT_EQ(table_->Rows[0].Positions[0][0], 0);
  // Whatever the binary bytes, names stay within 25 characters, passwords 12, active slots 3 and
  // positions 15.
  for (int row = 0; row < 15; ++row) {
    const TBootimage& image = table_->Rows[row];
    EXPECT_LE(image.Name.size(), 25u);
    EXPECT_LE(image.Password.size(), 12u);
    EXPECT_LE(image.ActiveSlot, 3);
    for (const auto& disk : image.Positions) {
      for (std::uint8_t position : disk) EXPECT_LE(position, 15);
    }
  }

  {
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out << "[Image 1]\r\nName=Huge\r\n";
    const std::string filler(4096, 'z');
    // Writes 4098-byte lines until the file passes ProfileFileSizeLimit; such a file still loads
    // as success, with no images.
    for (std::uintmax_t written = 0; written <= ProfileFileSizeLimit; written += filler.size() + 2) {
      out << filler << "\r\n";
    }
  }
  Fill({Image("Old", {0})});
  EXPECT_TRUE(table_->LoadFromFile(file_));
  EXPECT_EQ(table_->UsedCount(), 0);

  // Fifteen images and more: row 14 is the last one read.
  std::string many;
  for (int n = 1; n <= 17; ++n) many += "[Image " + std::to_string(n) + "]\r\nName=N" + std::to_string(n) + "\r\n";
  WriteText(file_, many);
  EXPECT_TRUE(table_->LoadFromFile(file_));
  // Images 16 and 17 find no row, so row 14 holds N15.
  EXPECT_EQ(table_->UsedCount(), 15);
  EXPECT_EQ(table_->Rows[14].Name, "N15");
}

}  // namespace
}  // namespace talverin
