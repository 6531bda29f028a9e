// The partition table models: validation, overlap refusal, the active flag, free
// space proposals, the MBR, boot-manager and extended kinds on disk (checked with sfdisk),
// the preparation of new partitions over FAT boot sectors made by mkfs.fat, the text lines,
// and the .tlt file: round trip, hand-written files, what saving keeps, and files that do
// not fit or hold rubbish.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "disk/byte_order.h"
#include "model/data_sectors.h"
#include "model/extended_chain.h"
#include "model/partition_types.h"
#include "model/track0.h"
#include "support/test_support.h"
#include "tables/partition_table.h"
#include "tables/profile_file.h"

namespace talverin {

// Lets gtest print a row readably when an expectation on rows fails; it sits in the talverin
// namespace so argument-dependent lookup finds it. The type is printed in hex, then the stream
// goes back to decimal so later output is not affected.
static void PrintTo(const TPartitionRow& row, std::ostream* out) {
  *out << "{" << (row.Bootable ? "bootable " : "") << row.StartSector << ".." << row.EndSector << " type 0x" << std::hex
       << int{row.TypeID} << std::dec << (row.Name.empty() ? "" : " \"" + row.Name + "\"") << (row.IsNew ? " new" : "")
       << "}";
}

namespace {

using testing::TempDir;

// A classic large disk: 1024 cylinders, 255 heads, 63 sectors (a sparse
// image of 7.8 GiB).
constexpr std::int32_t kCylinders = 1024, kHeads = 255, kSectors = 63, kPerCylinder = kHeads * kSectors;
// 1024 * 16065 = 16450560 sectors, which still fits in int32; all sector numbers in these tests
// stay below it.
constexpr std::int32_t kTotal = kCylinders * kPerCylinder;
constexpr std::int32_t kLast = kTotal - 1;
// Appended to the image path in Start so the disk layer uses this geometry instead of one derived
// from the image size.
constexpr const char* kGeometry = "@1024/255/63";

// Turns a cylinder/head/sector address into a zero-based LBA; the sector is one-based, hence the
// minus 1. Example: Cyl(0, 1) = (0 * 255 + 1) * 63 + 1 - 1 = 63, and Cyl(1) = 255 * 63 = 16065.
constexpr std::int32_t Cyl(std::int32_t cylinder, std::int32_t head = 0, std::int32_t sector = 1) {
  return (cylinder * kHeads + head) * kSectors + sector - 1;
}
// The last sector of a cylinder.
constexpr std::int32_t CylEnd(std::int32_t cylinder) { return Cyl(cylinder + 1) - 1; }

// Builds a row with every field set, so a whole expected row can be compared with one EXPECT_EQ.
// By default it is not bootable, has no name and is not marked new.
TPartitionRow Row(std::int32_t start, std::int32_t end, std::uint8_t type, bool bootable = false, std::string name = "",
                  bool isNew = false) {
  TPartitionRow row;
  row.Bootable = bootable;
  row.StartSector = start;
  row.EndSector = end;
  row.TypeID = type;
  row.Name = std::move(name);
  row.IsNew = isNew;
  return row;
}

// Returns the file's bytes unchanged, CR bytes included, so tests can check exact line ends.
std::string Text(const std::filesystem::path& file) {
  const auto bytes = testing::ReadFileBytes(file);
  return {bytes.begin(), bytes.end()};
}

// Binary mode keeps CR LF and LF-only text as written, and trunc replaces any earlier contents.
void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test gets its own temporary directory and a sparse disk image. Start must run before a
// table is built, because the tests expect a new table to hold what is already on the disk.
class PartitionTableTest : public ::testing::Test {
 protected:
  // The size is computed in 64 bits: 16450560 * 512 is about 8.4e9 bytes, which would overflow a
  // 32-bit int.
  void SetUp() override {
    image_ = dir_ / "disk.img";
    testing::MakeImage(image_, std::uint64_t{kTotal} * 512);
  }
  // Registers the image as the only disk, with the geometry suffix. It may be called again after
  // the image is rewritten from outside, as ExtendedTableRoundTrip does.
  void Start() { testing::UseDisks({image_.string() + kGeometry}); }
  // The document's MBR table of disk 0x80: LastSector = the disk's last sector,
  // FirstUsableSector = its sectors per track.
  std::unique_ptr<TPartitionTable> Table(TableKind kind = TableKind::Mbr) {
    // The table is given diskWritten_; the MBR test later expects that flag to be true after
    // WriteToDisk, so the table reports writes through it. The first usable sector is one track
    // (63) in.
    return std::make_unique<TPartitionTable>(kind, diskWritten_, kLast, kSectors, 0x80);
  }
  // The sfdisk dump text of the image. The on-disk tests search it for exact lines.
  std::string Dump() { return testing::SfdiskDump(image_); }
  // Reads one 512-byte sector of the image directly, without going through the table.
  SectorBuffer Sector(std::uint64_t n) { return testing::ReadImageSector(image_, n); }

  TempDir dir_;
  std::filesystem::path image_;
  // Starts false. Tests check it after WriteToDisk to see whether anything reached the disk.
  bool diskWritten_ = false;
};

// --- validation -------------------------------------------------------------------------

TEST_F(PartitionTableTest, RowAtSectorZeroIsInvalidAtCylinderZeroHeadOneValid) {
  // Cylinder 0, head 0 is the track that holds the MBR, so a row may not start anywhere in sectors
  // 0..62. 63 = Cyl(0, 1) is the first start that is accepted.
  Start();
  auto table = Table();
  EXPECT_TRUE(table->IsValid());  // no used row
  table->Rows[0] = Row(0, CylEnd(9), 0x06);
  EXPECT_FALSE(table->IsValid());
  table->Rows[0] = Row(1, CylEnd(9), 0x06);  // head 0, sector 2: still the first track
  EXPECT_FALSE(table->IsValid());
  table->Rows[0] = Row(Cyl(0, 1), CylEnd(9), 0x06);
  EXPECT_TRUE(table->IsValid());
  table->Rows[0] = Row(Cyl(1), CylEnd(9), 0x06);  // head 0 of another cylinder is fine
  EXPECT_TRUE(table->IsValid());
  table->Rows[0] = Row(Cyl(9), Cyl(1), 0x06);  // end below start
  EXPECT_FALSE(table->IsValid());
}

// CylEnd(9) = 160649 and Cyl(10) = 160650 are adjacent, so the rows touch without sharing a
// sector. Moving row 3's start to 160649 makes them share exactly one sector.
TEST_F(PartitionTableTest, TouchingRowsAreValidOneSharedSectorIsNot) {
  Start();
  auto table = Table();
  table->Rows[0] = Row(Cyl(0, 1), CylEnd(9), 0x06);
  table->Rows[3] = Row(Cyl(10), CylEnd(19), 0x83);
  EXPECT_TRUE(table->IsValid());
  table->Rows[3].StartSector = CylEnd(9);
  EXPECT_FALSE(table->IsValid());
  // A row inside another, and one around another: every pair is tested both ways.
  table->Rows[3] = Row(Cyl(2), Cyl(3), 0x83);
  // Row 3 (cylinders 2..3) now lies wholly inside row 0 (cylinders 0..9).
  EXPECT_FALSE(table->IsValid());
  table->Rows[3] = Row(Cyl(0, 1), CylEnd(20), 0x83);
  table->Rows[0] = Row(Cyl(2), Cyl(3), 0x06);
  EXPECT_FALSE(table->IsValid());
  // Free rows do not count.
  table->Rows[3].TypeID = 0;
  // With type 0 the row counts as free, even though its extent still covers row 0.
  EXPECT_TRUE(table->IsValid());
}

// --- AddRow, PutRow, DeleteRow, ToggleActive ---------------------------------------------

TEST_F(PartitionTableTest, AddRowAcceptsTouchingRowsAndRefusesOneSharedSector) {
  // AddRow marks the table modified and the row new. Clearing Modified afterwards lets the
  // refusals below show that a rejected call changes nothing.
  Start();
  auto table = Table();
  EXPECT_FALSE(table->Modified);
  ASSERT_TRUE(table->AddRow(1, Row(Cyl(10), CylEnd(19), 0x83)));
  EXPECT_TRUE(table->Modified);
  EXPECT_TRUE(table->Rows[1].IsNew);
  table->Modified = false;

  // Ends in the first sector of row 1; starts in its last sector; covers it.
  const auto before = table->Rows;
  // The first three rows overlap row 1 by one sector at its start, one sector at its end, or its
  // whole extent. The PutRow calls repeat two of these cases.
  EXPECT_FALSE(table->AddRow(0, Row(Cyl(5), Cyl(10), 0x06)));
  EXPECT_FALSE(table->AddRow(2, Row(CylEnd(19), CylEnd(30), 0x06)));
  EXPECT_FALSE(table->AddRow(2, Row(Cyl(0, 1), CylEnd(30), 0x06)));
  EXPECT_FALSE(table->PutRow(0, Row(Cyl(5), Cyl(10), 0x06)));
  EXPECT_FALSE(table->PutRow(2, Row(CylEnd(19), CylEnd(30), 0x06)));
  EXPECT_EQ(table->Rows, before);
  EXPECT_FALSE(table->Modified);

  EXPECT_TRUE(table->AddRow(0, Row(Cyl(0, 1), CylEnd(9), 0x06)));
  EXPECT_TRUE(table->AddRow(2, Row(Cyl(20), CylEnd(29), 0x07)));
  EXPECT_TRUE(table->IsValid());
  // Rows 0, 1 and 2 now fill cylinders 0..29 without a gap. Row 3 stays free, so three rows are
  // used.
  EXPECT_EQ(table->UsedCount(), 3);
}

// AddRow and PutRow both refuse a start at sector 0, and Modified stays false.
TEST_F(PartitionTableTest, ARowStartingAtSectorZeroCollidesWithTheFreeRows) {
  Start();
  auto table = Table();
  EXPECT_FALSE(table->AddRow(0, Row(0, CylEnd(9), 0x06)));
  EXPECT_FALSE(table->PutRow(0, Row(0, CylEnd(9), 0x06)));
  EXPECT_FALSE(table->Modified);
}

// Row 0 grows from CylEnd(9) to CylEnd(12). It overlaps only its own old extent, so PutRow must
// leave that row out of the overlap check.
TEST_F(PartitionTableTest, PutRowReplacesItsOwnRowAndKeepsIsNewAsGiven) {
  Start();
  auto table = Table();
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(1), CylEnd(9), 0x06)));
  table->Modified = false;
  // The row's own old extent does not count as an overlap.
  ASSERT_TRUE(table->PutRow(0, Row(Cyl(1), CylEnd(12), 0x0B, true)));
  EXPECT_TRUE(table->Modified);
  EXPECT_EQ(table->Rows[0], Row(Cyl(1), CylEnd(12), 0x0B, true));
  // PutRow takes IsNew from the row it is given and does not set it the way AddRow does; the next
  // PutRow passes true and gets true.
  EXPECT_FALSE(table->Rows[0].IsNew);
  ASSERT_TRUE(table->PutRow(1, Row(Cyl(13), CylEnd(14), 0x83, false, "", true)));
  EXPECT_TRUE(table->Rows[1].IsNew);
}

TEST_F(PartitionTableTest, DeleteRowClearsEveryField) {
  Start();
  // The boot-manager kind has 15 rows, so index 5 is in range there but would not be in an MBR
  // table.
  auto table = Table(TableKind::BootManager);
  ASSERT_TRUE(table->AddRow(5, Row(Cyl(1), CylEnd(9), 0x06, true, "DOS")));
  table->Modified = false;
  table->DeleteRow(5);
  EXPECT_TRUE(table->Modified);
  // Every field is reset, name and bootable flag included.
  EXPECT_EQ(table->Rows[5], TPartitionRow{});
  EXPECT_FALSE(table->IsUsed(5));
}

// At most one row is bootable. Toggling a free row returns false and leaves Modified alone.
TEST_F(PartitionTableTest, ToggleActiveMovesTheFlagAndTogglingTheActiveRowClearsIt) {
  Start();
  auto table = Table();
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(1), CylEnd(9), 0x06)));
  ASSERT_TRUE(table->AddRow(1, Row(Cyl(10), CylEnd(19), 0x83)));
  table->Modified = false;
  EXPECT_FALSE(table->ToggleActive(2));  // free row
  EXPECT_FALSE(table->Modified);

  EXPECT_TRUE(table->ToggleActive(0));
  EXPECT_TRUE(table->Modified);
  EXPECT_TRUE(table->Rows[0].Bootable);
  EXPECT_TRUE(table->ToggleActive(1));
  EXPECT_FALSE(table->Rows[0].Bootable);
  EXPECT_TRUE(table->Rows[1].Bootable);
  EXPECT_TRUE(table->ToggleActive(1));
  for (const auto& row : table->Rows) EXPECT_FALSE(row.Bootable);
}

// 0x85 is not counted as extended here; only 0x05 and 0x0F are.
TEST_F(PartitionTableTest, HasExtendedSeesTypes05And0F) {
  Start();
  auto table = Table();
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(1), CylEnd(9), 0x85)));
  EXPECT_FALSE(table->HasExtended());
  ASSERT_TRUE(table->AddRow(1, Row(Cyl(10), CylEnd(19), 0x0F)));
  EXPECT_TRUE(table->HasExtended());
  table->Rows[1].TypeID = 0x05;
  EXPECT_TRUE(table->HasExtended());
}

// An MBR table has rows 0..3. Indexes 4, -1 and 15 end the process with exit code 201, which
// EXPECT_EXIT observes in a child process.
TEST_F(PartitionTableTest, RowIndexBeyondTheTableEndsTheProcessWith201) {
  Start();
  auto table = Table();
  EXPECT_EXIT(table->RowText(4), ::testing::ExitedWithCode(201), "Runtime error 201");
  EXPECT_EXIT(table->IsUsed(-1), ::testing::ExitedWithCode(201), "Runtime error 201");
  EXPECT_EXIT(table->DeleteRow(15), ::testing::ExitedWithCode(201), "Runtime error 201");
}

// --- GetRow proposals, FreeSpaceStart, FreeSpaceEnd on 1024/255/63 ------------------------

TEST_F(PartitionTableTest, FreeMbrTableProposesCylinderZeroHeadOneToTheEndOfCylinder1023) {
  // FreeSpaceStart is 63, the first usable sector. The proposal spans from there to the disk's
  // last sector 16450559, which is CHS 1023/254/63, and uses type 0x06. Every free row gets the
  // same proposal.
  Start();
  ASSERT_EQ(GetGeometry(0x80), (TDiskGeometry{1024, 255, 63, 512, static_cast<std::uint32_t>(kTotal), 0}));
  auto table = Table();
  EXPECT_EQ(table->FreeSpaceStart(), 63);
  EXPECT_EQ(table->FreeSpaceEnd(63), kLast);
  EXPECT_EQ(LBAToCHS(0x80, kLast), (TCHS{1023, 254, 63}));
  EXPECT_EQ(table->GetRow(0), Row(63, kLast, 0x06));
  EXPECT_EQ(table->GetRow(3), Row(63, kLast, 0x06));
}

// FreeSpaceStart moves to the cylinder after the last used one. Row 1 ends at Cyl(9, 3, 5) =
// 144778, inside cylinder 9, and row 0 ends at CylEnd(19), so the start is Cyl(20) = 321300. Row 2
// starts at Cyl(500, 1), so the end stops at CylEnd(499) = 8032499.
TEST_F(PartitionTableTest, ProposalsStartAfterUsedCylindersAndEndBeforeTheNextRow) {
  Start();
  auto table = Table();
  // Rows 0 and 1 in the opposite order of the disk: the walk needs a second pass.
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(10), CylEnd(19), 0x83)));
  ASSERT_TRUE(table->AddRow(1, Row(Cyl(0, 1), Cyl(9, 3, 5), 0x06)));  // ends inside cylinder 9
  ASSERT_TRUE(table->AddRow(2, Row(Cyl(500, 1), CylEnd(600), 0x07)));
  EXPECT_EQ(table->FreeSpaceStart(), Cyl(20));
  // Up to the cylinder before row 2 (its first cylinder is partly used).
  EXPECT_EQ(table->FreeSpaceEnd(Cyl(20)), CylEnd(499));
  EXPECT_EQ(table->GetRow(3), Row(Cyl(20), CylEnd(499), 0x06));
  // A used row is given as it is.
  EXPECT_EQ(table->GetRow(2), table->Rows[2]);

  // Behind the last row up to the end of the disk.
  EXPECT_EQ(table->FreeSpaceEnd(Cyl(601)), kLast);
  // A start inside a row does not see that row: the end is the next row's start or the
  // disk's last sector.
  EXPECT_EQ(table->FreeSpaceEnd(Cyl(500, 5)), kLast);
  // An end that falls before its start once moved back to a cylinder's end gives 0.
  EXPECT_EQ(table->FreeSpaceEnd(Cyl(500)), 0);
  // From sector 0 the next row starts at 63, which is inside cylinder 0. Moving back to the
  // previous cylinder's end gives Cyl(0) - 1 = -1, which is below the start, so the result is 0.
  EXPECT_EQ(table->FreeSpaceEnd(0), 0);
}

// With no free cylinder, FreeSpaceStart returns 0. GetRow then proposes an empty 0..0 row of type
// 0x06.
TEST_F(PartitionTableTest, FullDiskProposesNothing) {
  Start();
  auto table = Table();
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(0, 1), kLast, 0x83)));
  EXPECT_EQ(table->FreeSpaceStart(), 0);
  EXPECT_EQ(table->GetRow(1), Row(0, 0, 0x06));
}

// The row at Cyl(30) = 481950 makes the free area end at CylEnd(29) = 481949. After PutRow the row
// starts at Cyl(0, 10) = 630; the end falls back to Cyl(0) - 1 = -1, which is below 63, so the
// result is 0.
TEST_F(PartitionTableTest, FreeSpaceEndOfACylinderStartIsTheEndOfThePreviousCylinder) {
  Start();
  auto table = Table();
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(30), CylEnd(40), 0x83)));
  EXPECT_EQ(table->FreeSpaceStart(), 63);
  EXPECT_EQ(table->FreeSpaceEnd(63), CylEnd(29));
  // A free area smaller than one cylinder, ending inside cylinder 0: nothing.
  ASSERT_TRUE(table->PutRow(0, Row(Cyl(0, 10), CylEnd(40), 0x83)));
  EXPECT_EQ(table->FreeSpaceEnd(63), 0);
}

// --- MBR kind on disk ---------------------------------------------------------------------

TEST_F(PartitionTableTest, MbrKindReadsWhatSfdiskWroteAndWritesWhatSfdiskReads) {
  // sfdisk writes the table first. The sizes are whole cylinders of 16065 sectors, apart from the
  // first row, which loses its 63-sector first track: 160587 = 160650 - 63.
  testing::Sfdisk(image_,
                  "label: dos\n"
                  "start=63, size=160587, type=6, bootable\n"       // cylinders 0 (head 1) .. 9
                  "start=160650, size=160650, type=b\n"             // cylinders 10 .. 19
                  "start=1606500, size=16065, type=83\n");          // cylinder 100
  Start();
  auto table = Table();
  EXPECT_FALSE(table->Modified);
  EXPECT_EQ(table->Rows[0], Row(63, CylEnd(9), 0x06, true));
  EXPECT_EQ(table->Rows[1], Row(Cyl(10), CylEnd(19), 0x0B));
  EXPECT_EQ(table->Rows[2], Row(Cyl(100), CylEnd(100), 0x83));
  EXPECT_FALSE(table->IsUsed(3));
  EXPECT_TRUE(table->IsValid());

  // Deleting the third entry, adding one at Cyl(20) = 321300 and moving the active flag to row 1
  // should show up as partitions 1, 2 and 4 with no partition 3. Disk slots follow row indexes.
  table->DeleteRow(2);
  ASSERT_TRUE(table->AddRow(3, Row(Cyl(20), CylEnd(29), 0x07)));
  ASSERT_TRUE(table->ToggleActive(1));
  table->WriteToDisk();
  EXPECT_FALSE(table->Modified);
  EXPECT_TRUE(diskWritten_);

  const std::string dump = Dump();
  EXPECT_TRUE(Contains(dump, "disk.img1 : start=          63, size=      160587, type=6\n")) << dump;
  EXPECT_TRUE(Contains(dump, "disk.img2 : start=      160650, size=      160650, type=b, bootable\n")) << dump;
  EXPECT_FALSE(Contains(dump, "disk.img3")) << dump;
  EXPECT_TRUE(Contains(dump, "disk.img4 : start=      321300, size=      160650, type=7\n")) << dump;
  // The verify output is expected not to mention CHS, meaning the CHS fields written agree with
  // the LBA values.
  const auto verify = testing::RunCommand("sfdisk --verify " + testing::Quote(image_.string()));
  EXPECT_FALSE(Contains(verify.output, "CHS")) << verify.output;

  // A new table reads the same; IsNew is not stored on the disk.
  auto again = Table();
  // Only the row contents are compared, since a freshly read table never marks rows new.
  auto expected = table->Rows;
  for (auto& row : expected) row.IsNew = false;
  EXPECT_EQ(again->Rows, expected);
}

// ReadFromDisk throws away unwritten rows and clears Modified. After a write, the row stays marked
// new until the next read.
TEST_F(PartitionTableTest, ReadFromDiskForgetsChangesAndIsNew) {
  Start();
  auto table = Table();
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(1), CylEnd(9), 0x06)));
  table->ReadFromDisk();
  EXPECT_FALSE(table->Modified);
  EXPECT_FALSE(table->IsUsed(0));
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(1), CylEnd(9), 0x06)));
  table->WriteToDisk();
  // IsNew stays after the write; a read clears it.
  EXPECT_TRUE(table->Rows[0].IsNew);
  table->ReadFromDisk();
  EXPECT_EQ(table->Rows[0], Row(Cyl(1), CylEnd(9), 0x06));
}

// --- boot-manager kind on disk --------------------------------------------------------------

TEST_F(PartitionTableTest, BootManagerKindWritesNamesAndNeverTheActiveFlag) {
  // InstallTrack0 is expected to return false here. In this kind the table is kept in sector 1, so
  // the MBR in sector 0 must come through the write byte for byte.
  Start();
  ASSERT_FALSE(InstallTrack0(0x80));
  const SectorBuffer mbrBefore = Sector(0);
  auto table = Table(TableKind::BootManager);
  for (int row = 0; row < 15; ++row) EXPECT_FALSE(table->IsUsed(row));

  ASSERT_TRUE(table->AddRow(0, Row(Cyl(0, 1), CylEnd(9), 0x06, false, "DOS 6.22")));
  // The name is exactly 16 bytes and includes bytes above 0x7F, which are checked to come back
  // unchanged.
  ASSERT_TRUE(table->AddRow(14, Row(Cyl(10), CylEnd(19), 0x83, false, "Linux \x81\xF9 16chars")));
  ASSERT_TRUE(table->AddRow(7, Row(Cyl(20), CylEnd(29), 0x0B, false, "")));
  // ToggleActive accepts the row, but the checks below show the flag never reaches the disk in
  // this kind.
  ASSERT_TRUE(table->ToggleActive(7));
  table->WriteToDisk();
  EXPECT_FALSE(table->Modified);
  EXPECT_TRUE(diskWritten_);
  EXPECT_EQ(Sector(0), mbrBefore);  // only sector 1 is the table

  const BootManagerRows stored = ReadBootManagerTable(0x80);
  EXPECT_EQ(stored[0], Row(Cyl(0, 1), CylEnd(9), 0x06, false, "DOS 6.22"));
  EXPECT_EQ(stored[14], Row(Cyl(10), CylEnd(19), 0x83, false, "Linux \x81\xF9 16chars"));
  EXPECT_EQ(stored[7], Row(Cyl(20), CylEnd(29), 0x0B));
  const SectorBuffer sector1 = Sector(1);
  // Entries are 16 bytes, so row 7's boot indicator is byte 112 of sector 1. The 15 rows fill
  // bytes 0..239, and byte 244 is the type field of the entry after them.
  EXPECT_EQ(sector1[16 * 7], 0);  // boot indicator
  EXPECT_EQ(sector1[240 + 4], 0xB0);  // the dummy entry survives

  // A re-read table holds the names and no bootable row.
  auto again = Table(TableKind::BootManager);
  EXPECT_EQ(again->Rows[14].Name, "Linux \x81\xF9 16chars");
  EXPECT_FALSE(again->Rows[7].Bootable);
  EXPECT_EQ(again->UsedCount(), 3);
}

// --- new-partition preparation --------------------------------------------------------------

class NewPartitionPreparation : public PartitionTableTest {
 protected:
  // A FAT16 filesystem made by mkfs.fat for a partition of cylinders first..last.
  void MakeFat(std::int32_t first, std::int32_t last) {
    // The size is counted in sectors. mkfs.fat takes its block count in KiB, hence size / 2; for
    // cylinders 10..19 that is 160650 / 2 = 80325.
    const std::int32_t size = CylEnd(last) - Cyl(first) + 1;
    const auto result = testing::RunCommand("mkfs.fat -F 16 -g 255/63 --offset=" + std::to_string(Cyl(first)) +
                                            " -h " + std::to_string(Cyl(first)) + " " +
                                            testing::Quote(image_.string()) + " " + std::to_string(size / 2));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const SectorBuffer boot = Sector(static_cast<std::uint64_t>(Cyl(first)));
    // FAT keeps the sector count in the 16-bit field at offset 19 or the 32-bit one at 32. Summing
    // them reads whichever one is set.
    ASSERT_EQ(GetU16(boot, 19) + GetU32(boot, 32), static_cast<std::uint32_t>(size));
  }
  // Preparation fills a boot sector with 0xF6; this checks that all 512 bytes hold that value.
  bool Invalidated(std::int32_t sector) {
    const SectorBuffer bytes = Sector(static_cast<std::uint64_t>(sector));
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xF6; });
  }
};

// Only new rows are prepared, and only where the FAT size differs from the row's size. Cylinders
// 10..19 match, so they are kept. The new row on 20..25 is smaller than the filesystem on 20..29,
// so its sector is filled. The row on 30..49 was read from disk, so it is left alone.
TEST_F(NewPartitionPreparation, FatBootSectorOfAnotherSizeIsInvalidatedUnderANewRowOnly) {
  MakeFat(10, 19);  // matches the row added below
  MakeFat(20, 29);  // the new row is larger
  MakeFat(30, 39);  // the row on the disk is larger, but it is not new
  // start 481950 = Cyl(30) and size 321300 = 20 cylinders. The table is written after mkfs.fat,
  // and the filesystem check below expects the FAT at cylinder 30 to survive it.
  testing::Sfdisk(image_, "label: dos\nstart=481950, size=321300, type=6\n");  // cylinders 30..49
  Start();
  const SectorBuffer keptBoot = Sector(Cyl(10));
  auto table = Table();
  ASSERT_TRUE(table->AddRow(1, Row(Cyl(10), CylEnd(19), 0x06)));
  ASSERT_TRUE(table->AddRow(2, Row(Cyl(20), CylEnd(25), 0x06)));
  EXPECT_FALSE(table->Rows[0].IsNew);  // cylinders 30..49, read from the disk
  table->WriteToDisk();
  EXPECT_EQ(Sector(Cyl(10)), keptBoot);
  EXPECT_TRUE(Invalidated(Cyl(20)));
  EXPECT_FALSE(Invalidated(Cyl(30)));
  EXPECT_EQ(GetFileSystemInfo(0x80, Cyl(30)).Kind, TFileSystemKind::Fat16);
  EXPECT_EQ(GetFileSystemInfo(0x80, Cyl(10)).Kind, TFileSystemKind::Fat16);
  // IsNew stays: a second write prepares again (and finds nothing more to do).
  table->WriteToDisk();
  EXPECT_EQ(Sector(Cyl(10)), keptBoot);
}

// Row 9 covers cylinders 40..44, half the size of the FAT made on 40..49, so its boot sector is
// filled in this kind too.
TEST_F(NewPartitionPreparation, BootManagerKindPreparesNewRowsToo) {
  MakeFat(40, 49);
  Start();
  ASSERT_FALSE(InstallTrack0(0x80));
  auto table = Table(TableKind::BootManager);
  ASSERT_TRUE(table->AddRow(9, Row(Cyl(40), CylEnd(44), 0x0E, false, "new")));
  table->WriteToDisk();
  EXPECT_TRUE(Invalidated(Cyl(40)));
}

// Row 0 covers cylinders 40..41 against a 10-cylinder FAT, so it is prepared even though its type
// is 0x83. Cylinder 60 was never written, and it stays all zero.
TEST_F(NewPartitionPreparation, AnyNonExtendedTypeIsPreparedAndSectorsWithoutSignatureAreLeftAlone) {
  MakeFat(40, 49);
  Start();
  auto table = Table();
  // A Linux type over the FAT boot sector is prepared like any other non-extended type.
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(40), CylEnd(41), 0x83)));
  // A sector without the signature is never touched.
  ASSERT_TRUE(table->AddRow(1, Row(Cyl(60), CylEnd(61), 0x06)));
  table->WriteToDisk();
  EXPECT_TRUE(Invalidated(Cyl(40)));
  EXPECT_EQ(Sector(Cyl(60)), SectorBuffer{});
}

// --- extended kind -----------------------------------------------------------------------------

class ExtendedTableTest : public PartitionTableTest {
 protected:
  // An extended partition over cylinders 100 to 399.
  static constexpr std::int32_t kExtStart = Cyl(100);
  // kExtStart = Cyl(100) = 1606500 and kExtEnd = Cyl(400) - 1 = 6425999, which is 300 cylinders.
  static constexpr std::int32_t kExtEnd = CylEnd(399);
  // Sets up a primary partition on cylinders 0..99 and an extended partition (type 5) of 4819500 =
  // 300 * 16065 sectors from Cyl(100). Start runs again so the disk layer sees the new table.
  void SetUp() override {
    PartitionTableTest::SetUp();
    testing::Sfdisk(image_, "label: dos\nstart=63, size=1606437, type=6\nstart=1606500, size=4819500, type=5\n");
    Start();
  }
  // The constructor takes the partition's last sector before its first sector, the reverse of the
  // order used in the comments here.
  std::unique_ptr<TExtendedPartitionTable> Extended() {
    return std::make_unique<TExtendedPartitionTable>(0x80, diskWritten_, kExtEnd, kExtStart);
  }
};

// AddRow keeps rows ordered by start: rows added at cylinders 300, 100 and 200 end up at indexes
// 0, 1 and 2 in ascending order.
TEST_F(ExtendedTableTest, RowsAreKeptInStartOrderAndWrittenAsTheChainSfdiskReads) {
  auto table = Extended();
  EXPECT_EQ(table->Kind, TableKind::Extended);
  EXPECT_EQ(table->UsedCount(), 0);
  // The proposal of an extended table starts at head 1 of the partition's first cylinder.
  EXPECT_EQ(table->GetRow(0), Row(Cyl(100, 1), kExtEnd, 0x06));

  ASSERT_TRUE(table->AddRow(0, Row(Cyl(300, 1), CylEnd(399), 0x83)));
  ASSERT_TRUE(table->AddRow(1, Row(Cyl(100, 1), CylEnd(199), 0x06, true)));
  ASSERT_TRUE(table->AddRow(2, Row(Cyl(200, 1), CylEnd(299), 0x07)));
  EXPECT_EQ(table->Rows[0].StartSector, Cyl(100, 1));
  EXPECT_EQ(table->Rows[1].StartSector, Cyl(200, 1));
  EXPECT_EQ(table->Rows[2].StartSector, Cyl(300, 1));
  // No cylinder left in the extended partition: the start walks past it (the limit is the
  // disk's cylinder count), and the end, below that start, is 0.
  EXPECT_EQ(table->FreeSpaceStart(), Cyl(400, 1));
  EXPECT_EQ(table->GetRow(3), Row(Cyl(400, 1), 0, 0x06));
  EXPECT_TRUE(table->IsValid());
  table->WriteToDisk();
  EXPECT_FALSE(table->Modified);

  const std::string dump = Dump();
  // Logical partitions are numbered from 5. Each starts one track into its cylinder, 1606563 =
  // Cyl(100, 1), and is 1606437 = 100 * 16065 - 63 sectors long. In this kind the bootable flag is
  // written.
  EXPECT_TRUE(Contains(dump, "disk.img5 : start=     1606563, size=     1606437, type=6, bootable\n")) << dump;
  EXPECT_TRUE(Contains(dump, "disk.img6 : start=     3213063, size=     1606437, type=7\n")) << dump;
  EXPECT_TRUE(Contains(dump, "disk.img7 : start=     4819563, size=     1606437, type=83\n")) << dump;
  EXPECT_FALSE(Contains(dump, "disk.img8")) << dump;

  auto again = Extended();
  EXPECT_EQ(again->UsedCount(), 3);
  EXPECT_EQ(again->Rows[0], Row(Cyl(100, 1), CylEnd(199), 0x06, true));
  EXPECT_EQ(again->Rows[2], Row(Cyl(300, 1), CylEnd(399), 0x83));
}

// PutRow does not sort, so the rows are [100, 300, 200, free, free, 250] in cylinders before the
// delete. DeleteRow(0) drops the first row, sorts, and packs the rest into indexes 0..2.
TEST_F(ExtendedTableTest, DeleteRowZeroMovesTheRemainingRowsUpInStartOrder) {
  auto table = Extended();
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(100, 1), CylEnd(149), 0x06)));
  ASSERT_TRUE(table->AddRow(1, Row(Cyl(150, 1), CylEnd(199), 0x07)));
  ASSERT_TRUE(table->AddRow(2, Row(Cyl(200, 1), CylEnd(249), 0x83)));
  // Rows placed out of order by PutRow (no sort) are sorted by the next DeleteRow.
  ASSERT_TRUE(table->PutRow(5, Row(Cyl(250, 1), CylEnd(260), 0x0B)));
  ASSERT_TRUE(table->PutRow(1, Row(Cyl(300, 1), CylEnd(310), 0x0C)));
  table->DeleteRow(0);
  EXPECT_EQ(table->Rows[0].StartSector, Cyl(200, 1));
  EXPECT_EQ(table->Rows[1].StartSector, Cyl(250, 1));
  EXPECT_EQ(table->Rows[2].StartSector, Cyl(300, 1));
  for (int row = 3; row < 15; ++row) EXPECT_FALSE(table->IsUsed(row)) << row;
  table->SortRows();  // already in order: unchanged
  EXPECT_EQ(table->Rows[0].TypeID, 0x83);
}

// The two PutRow calls leave the rows out of start order. A refused AddRow must neither sort them
// nor set Modified.
TEST_F(ExtendedTableTest, RefusedAddRowLeavesTheOrderAlone) {
  auto table = Extended();
  ASSERT_TRUE(table->PutRow(0, Row(Cyl(200, 1), CylEnd(249), 0x83)));
  ASSERT_TRUE(table->PutRow(1, Row(Cyl(100, 1), CylEnd(149), 0x06)));
  table->Modified = false;
  const auto before = table->Rows;
  EXPECT_FALSE(table->AddRow(2, Row(Cyl(140), CylEnd(160), 0x07)));
  EXPECT_EQ(table->Rows, before);
  EXPECT_FALSE(table->Modified);
}

// Each sector claims 1000 sectors while every row spans 10 cylinders, so all five differ in size.
// Only rows 0..3 are prepared; the fifth keeps its sector, yet it still appears on disk as
// partition 9 at Cyl(140, 1) = 2249163.
TEST_F(ExtendedTableTest, OnlyTheFirstFourNewRowsArePrepared) {
  // Old FAT-like boot sectors (63 sectors per track, a size of 1000) at the start of
  // logical partitions 1 and 5.
  SectorBuffer fat{};
  // The fields written: bytes per sector at offset 11, the 16-bit total at 19, sectors per track
  // at 24, and the 55 AA signature at 510.
  PutU16(fat, 11, 512);
  PutU16(fat, 19, 1000);
  PutU16(fat, 24, 63);
  fat[510] = 0x55;
  fat[511] = 0xAA;
  for (int row = 0; row < 5; ++row) testing::WriteImageSector(image_, Cyl(100 + 10 * row, 1), fat);
  auto table = Extended();
  for (int row = 0; row < 5; ++row) {
    ASSERT_TRUE(table->AddRow(row, Row(Cyl(100 + 10 * row, 1), CylEnd(109 + 10 * row), 0x06)));
  }
  table->WriteToDisk();
  for (int row = 0; row < 4; ++row) {
    const SectorBuffer sector = Sector(Cyl(100 + 10 * row, 1));
    EXPECT_TRUE(std::all_of(sector.begin(), sector.end(), [](std::uint8_t b) { return b == 0xF6; })) << row;
  }
  EXPECT_EQ(Sector(Cyl(140, 1)), fat);
  EXPECT_TRUE(Contains(Dump(), "disk.img9 : start=     2249163,")) << Dump();
}

// When the chain cannot be laid out, WriteToDisk returns false. Nothing is written and nothing is
// prepared: Modified stays true, diskWritten_ stays false, and the FAT sector and the extended
// partition's first sector are unchanged.
TEST_F(ExtendedTableTest, AChainThatCannotBePlacedWritesAndPreparesNothing) {
  SectorBuffer fat{};
  PutU16(fat, 11, 512);
  PutU16(fat, 19, 1000);
  PutU16(fat, 24, 63);
  fat[510] = 0x55;
  fat[511] = 0xAA;
  testing::WriteImageSector(image_, Cyl(150), fat);
  const SectorBuffer extBefore = Sector(kExtStart);
  auto table = Extended();
  // Starts at head 0, sector 1: its table would be its own first sector.
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(150), CylEnd(199), 0x06)));
  // Cleared here so the check afterwards reflects this WriteToDisk call alone.
  diskWritten_ = false;
  EXPECT_FALSE(table->WriteToDisk());
  EXPECT_TRUE(table->Modified);
  EXPECT_FALSE(diskWritten_);
  EXPECT_EQ(Sector(Cyl(150)), fat);
  EXPECT_EQ(Sector(kExtStart), extBefore);
}

// --- text lines ------------------------------------------------------------------------------

TEST_F(PartitionTableTest, HeaderTexts) {
  // The MBR and extended headers are the same. The boot-manager header adds a number column in
  // front and a 16-wide name column at the end.
  Start();
  EXPECT_EQ(Table()->HeaderText(), "    Start - End    Type" + std::string(29, ' ') + "Size");
  EXPECT_EQ(Table(TableKind::BootManager)->HeaderText(),
            " No Start - End    Type" + std::string(29, ' ') + "Size  Name" + std::string(12, ' '));
  EXPECT_EQ(std::make_unique<TExtendedPartitionTable>(0x80, diskWritten_, CylEnd(10), Cyl(1))->HeaderText(),
            "    Start - End    Type" + std::string(29, ' ') + "Size");
}

TEST_F(PartitionTableTest, RowTexts) {
  Start();
  auto table = Table();
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(1), CylEnd(100), 0x06, true)));  // 1606500 sectors: 784 MB
  ASSERT_TRUE(table->AddRow(2, Row(Cyl(101), CylEnd(1023), 0x9F)));     // unknown type
  EXPECT_EQ(table->RowText(0), " A      1 -   100  06: BIGDOS (FAT, VFAT)         784 MB");
  EXPECT_EQ(table->RowText(1), "");
  EXPECT_EQ(table->RowText(2), std::string("      101 -  1023  9F: ???") + std::string(18, ' ') + "     7240 MB");
  // The header's columns line up with the rows'.
  EXPECT_EQ(table->HeaderText().size(), table->RowText(0).size());

  auto bootManager = Table(TableKind::BootManager);
  // Sectors 63..2047 lie in cylinder 0 and hold 1985 sectors, just under 1 MB, so the size shows
  // 0. The number shown is the index plus one, and the 5-byte name is padded to 16.
  ASSERT_TRUE(bootManager->AddRow(11, Row(Cyl(0, 1), 2047, 0x0C, true, "Win \xF9")));
  EXPECT_EQ(bootManager->RowText(11),
            " 12     0 -     0  0C: FAT 32 bit (BIOS-Ext)        0 MB  Win \xF9" + std::string(11, ' '));
  EXPECT_EQ(bootManager->HeaderText().size(), bootManager->RowText(11).size());
}

// --- the .tlt file -----------------------------------------------------------------------------

class TableFile : public PartitionTableTest {
 protected:
  // Every file test starts from a registered disk and a file path that does not exist yet.
  void SetUp() override {
    PartitionTableTest::SetUp();
    Start();
    file_ = dir_ / "Normal.tlt";
  }
  std::filesystem::path file_;
};

// The saved layout: a [Global] section with the geometry, then one [Partition N] section per used
// row with N = index + 1, CHS addresses, and the ID as two uppercase hex digits. A blank line
// separates sections, and Boot=1 is written only for the bootable row.
TEST_F(TableFile, SavedMbrTableHasTheKeysOfPart41WithCrLf) {
  auto table = Table();
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(0, 1), CylEnd(9), 0x0B, true)));
  ASSERT_TRUE(table->AddRow(2, Row(Cyl(10), Cyl(19, 3, 7), 0x83)));
  table->SaveToFile(file_);
  const std::string text = Text(file_);
  EXPECT_EQ(text,
            "[Global]\r\nCylinder=1024\r\nHeads=255\r\nSectors=63\r\n\r\n"
            "[Partition 1]\r\nBoot=1\r\nStartCylinder=0\r\nStartHead=1\r\nStartSector=1\r\n"
            "EndCylinder=9\r\nEndHead=254\r\nEndSector=63\r\nID=0B\r\n\r\n"
            "[Partition 3]\r\nStartCylinder=10\r\nStartHead=0\r\nStartSector=1\r\n"
            "EndCylinder=19\r\nEndHead=3\r\nEndSector=7\r\nID=83\r\n");
  // Every line ends in CR LF.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    ASSERT_GT(at, 0u);
    EXPECT_EQ(text[at - 1], '\r') << at;
  }
}

// Loading sets Modified and clears IsNew. The boot-manager file has no Boot key, and row 14 is
// saved as section 15.
TEST_F(TableFile, RoundTripOfEveryKind) {
  auto mbr = Table();
  ASSERT_TRUE(mbr->AddRow(0, Row(Cyl(0, 1), CylEnd(9), 0x0B, true)));
  ASSERT_TRUE(mbr->AddRow(3, Row(Cyl(10), Cyl(19, 3, 7), 0x83)));
  mbr->SaveToFile(file_);
  auto loaded = Table();
  ASSERT_TRUE(loaded->LoadFromFile(file_));
  EXPECT_TRUE(loaded->Modified);
  auto expected = mbr->Rows;
  for (auto& row : expected) row.IsNew = false;
  EXPECT_EQ(loaded->Rows, expected);

  const auto bmFile = dir_ / "bm.tlt";
  auto bootManager = Table(TableKind::BootManager);
  ASSERT_TRUE(bootManager->AddRow(0, Row(Cyl(0, 1), CylEnd(9), 0x06, false, "DOS")));
  ASSERT_TRUE(bootManager->AddRow(14, Row(Cyl(500), CylEnd(1023), 0x07, false, "Syst\x81m \xF9 sixteen")));
  bootManager->SaveToFile(bmFile);
  EXPECT_FALSE(Contains(Text(bmFile), "Boot="));
  EXPECT_TRUE(Contains(Text(bmFile), "[Partition 15]\r\nStartCylinder=500\r\n"));
  auto bmLoaded = Table(TableKind::BootManager);
  ASSERT_TRUE(bmLoaded->LoadFromFile(bmFile));
  expected = bootManager->Rows;
  for (auto& row : expected) row.IsNew = false;
  EXPECT_EQ(bmLoaded->Rows, expected);
}

// Names with spaces at either end are saved in quotes so the spaces survive. A name that is itself
// in quotes also loads back with its quotes.
TEST_F(TableFile, NamesWithSpacesAtTheEndsOrInQuotesComeBackWhole) {
  auto table = Table(TableKind::BootManager);
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(0, 1), CylEnd(9), 0x06, false, "  DOS")));
  ASSERT_TRUE(table->AddRow(1, Row(Cyl(10), CylEnd(19), 0x06, false, "\"Win\"")));
  ASSERT_TRUE(table->AddRow(2, Row(Cyl(20), CylEnd(29), 0x06, false, "Linux ")));
  table->SaveToFile(file_);
  EXPECT_TRUE(Contains(Text(file_), "Name=\"  DOS\"\r\n")) << Text(file_);
  auto loaded = Table(TableKind::BootManager);
  ASSERT_TRUE(loaded->LoadFromFile(file_));
  EXPECT_EQ(loaded->Rows[0].Name, "  DOS");
  EXPECT_EQ(loaded->Rows[1].Name, "\"Win\"");
  EXPECT_EQ(loaded->Rows[2].Name, "Linux ");
}

// Section names and keys are matched regardless of case. Spaces and tabs around keys and values
// are trimmed, lines starting with ";" are skipped, and spaces inside the brackets are allowed.
// Lowercase hex is read, and the unquoted name loses its outer spaces.
TEST_F(TableFile, HandWrittenFileInAnotherCaseWithSpacesLoadsTheSame) {
  auto reference = Table(TableKind::BootManager);
  ASSERT_TRUE(reference->AddRow(1, Row(Cyl(0, 1), CylEnd(9), 0x0B, false, "M\x81ller \xF9 X")));
  ASSERT_TRUE(reference->AddRow(4, Row(Cyl(10), CylEnd(20), 0x83, false, "")));
  const std::string text =
      "; made by hand\r\n"
      "[GLOBAL]\r\n"
      "  cylinder = 1024 \r\n"
      "HEADS=255\r\n"
      "sectors =\t63\r\n"
      "\r\n"
      "[partition 2]\r\n"
      "id = 0b\r\n"
      "startcylinder = 0\r\n"
      "STARTHEAD= 1\r\n"
      "startsector =1\r\n"
      "endcylinder = 9\r\n"
      "endhead = 254\r\n"
      "endsector = 63\r\n"
      "NAME =  M\x81ller \xF9 X  \r\n"
      "[ Partition 5 ]\r\n"
      "Id=83\r\nStartCylinder=10\r\nStartHead=0\r\nStartSector=1\r\nEndCylinder=20\r\nEndHead=254\r\nEndSector=63\r\n";
  WriteText(file_, text);
  auto table = Table(TableKind::BootManager);
  ASSERT_TRUE(table->LoadFromFile(file_));
  auto expected = reference->Rows;
  for (auto& row : expected) row.IsNew = false;
  EXPECT_EQ(table->Rows, expected);
  // LF only line ends read the same.
  std::string lf = text;
  // Removing every CR turns the same file into LF-only line ends.
  lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
  WriteText(file_, lf);
  auto table2 = Table(TableKind::BootManager);
  ASSERT_TRUE(table2->LoadFromFile(file_));
  EXPECT_EQ(table2->Rows, expected);
}

// Saving merges into the existing file. Unknown sections and keys stay, known keys are rewritten
// in place, and new keys are added at the end of their section. A free row's section is removed.
// Sections past the table's row count are left as they were.
TEST_F(TableFile, SavingKeepsWhatNoRowTouches) {
  WriteText(file_,
            "[Notes]\r\nAuthor=me\r\n"
            "[Global]\r\nCylinder=1\r\nComment=kept\r\n"
            "[Partition 1]\r\nBoot=1\r\nName=old\r\nLabel=kept too\r\nID=06\r\n"
            "[Partition 2]\r\nID=07\r\nStartCylinder=5\r\n"
            "[Partition 7]\r\nID=83\r\n");
  auto table = Table();
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(1), CylEnd(9), 0x0C)));  // not bootable
  table->SaveToFile(file_);
  const std::string text = Text(file_);
  EXPECT_TRUE(Contains(text, "[Notes]\r\nAuthor=me\r\n")) << text;
  EXPECT_TRUE(Contains(text, "[Global]\r\nCylinder=1024\r\nComment=kept\r\nHeads=255\r\nSectors=63\r\n")) << text;
  // Row 1: its keys, "Boot" (not bootable) and "Name" (MBR table) deleted, "Label" kept.
  EXPECT_TRUE(Contains(text, "[Partition 1]\r\nLabel=kept too\r\nID=0C\r\nStartCylinder=1\r\n")) << text;
  EXPECT_FALSE(Contains(text, "Boot=")) << text;
  EXPECT_FALSE(Contains(text, "Name=")) << text;
  // Free row 2: its section is gone; section 7 is beyond the 4 rows and stays.
  EXPECT_FALSE(Contains(text, "[Partition 2]")) << text;
  EXPECT_TRUE(Contains(text, "[Partition 7]\r\nID=83\r\n")) << text;
}

// Each file whose geometry differs from the disk is refused, and neither Rows nor Modified
// changes.
TEST_F(TableFile, FileForAnotherGeometryOrBeyondTheDiskIsRefused) {
  auto table = Table();
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(1), CylEnd(9), 0x06)));
  table->Modified = false;
  const auto before = table->Rows;
  const std::string row = "[Partition 1]\r\nID=83\r\nStartCylinder=20\r\nStartHead=0\r\nStartSector=1\r\n"
                          "EndCylinder=30\r\nEndHead=254\r\nEndSector=63\r\n";
  for (const std::string global : {"Cylinder=1024\r\nHeads=254\r\nSectors=63\r\n",
                                   "Cylinder=1023\r\nHeads=255\r\nSectors=63\r\n",
                                   "Cylinder=1024\r\nHeads=255\r\nSectors=32\r\n",
                                   "Cylinder=-1024\r\nHeads=255\r\nSectors=63\r\n"}) {
    WriteText(file_, "[Global]\r\n" + global + row);
    EXPECT_FALSE(table->LoadFromFile(file_)) << global;
    EXPECT_EQ(table->Rows, before);
    EXPECT_FALSE(table->Modified);
  }
  // Missing geometry keys default to the disk's own.
  WriteText(file_, row);
  ASSERT_TRUE(table->LoadFromFile(file_));
  EXPECT_EQ(table->Rows[0], Row(Cyl(20), CylEnd(30), 0x83));

  // An end on cylinder 1024 is a valid address but past the last sector.
  table->Modified = false;
  const auto loaded = table->Rows;
  // The start keys take their defaults. The end Cyl(1024) = 16450560 is one past the last sector,
  // 16450559.
  WriteText(file_, "[Partition 3]\r\nID=83\r\nStartCylinder=1000\r\nEndCylinder=1024\r\nEndHead=0\r\nEndSector=1\r\n");
  EXPECT_FALSE(table->LoadFromFile(file_));
  EXPECT_EQ(table->Rows, loaded);
  // Addresses outside the geometry are refused instead of ending the process.
  struct Address {
    const char* key;
    const char* value;
  };
  // Valid ranges under this geometry are heads 0..254, sectors 1..63 and cylinders within the
  // disk. Each case replaces one of six keys with a bad value and sets the others to 10/11 for
  // cylinders, 0 for heads and 1 for sectors.
  for (const Address& bad : {Address{"StartHead", "255"}, Address{"StartSector", "0"}, Address{"EndSector", "64"},
                             Address{"EndCylinder", "1025"}, Address{"StartCylinder", "-1"}, Address{"EndHead", "-3"}}) {
    std::string section = "[Partition 3]\r\nID=83\r\n";
    for (const char* key : {"StartCylinder", "StartHead", "StartSector", "EndCylinder", "EndHead", "EndSector"}) {
      const std::string fine = std::string(key) == "StartCylinder" ? "10" : std::string(key) == "EndCylinder" ? "11"
                               : std::string(key).ends_with("Head")   ? "0"
                                                                      : "1";
      section += std::string(key) + "=" + (std::string(key) == bad.key ? bad.value : fine) + "\r\n";
    }
    WriteText(file_, section);
    EXPECT_FALSE(table->LoadFromFile(file_)) << bad.key << "=" << bad.value;
    EXPECT_EQ(table->Rows, loaded);
  }
  EXPECT_FALSE(table->Modified);
}

// Reading the ID fits the last two characters as hex digits, with any non-hex character counting
// as 0: "1F3" gives F3, "ab12" gives 12, "G5" gives 05, "-1" gives 01, "xyz" and "GH" give 0.
// Spaces are trimmed first.
TEST_F(TableFile, IdReadings) {
  struct Case {
    const char* id;
    std::uint8_t type;
  };
  for (const Case& c : {Case{"0b", 0x0B}, Case{"B", 0x0B}, Case{"b", 0x0B}, Case{"0B", 0x0B}, Case{"  83 ", 0x83},
                        Case{"1F3", 0xF3}, Case{"xyz", 0x00}, Case{"GH", 0x00}, Case{"", 0x00}, Case{"G5", 0x05},
                        Case{"ab12", 0x12}, Case{"0x0C", 0x0C}, Case{"-1", 0x01}}) {
    WriteText(file_, std::string("[Partition 2]\r\nID=") + c.id +
                         "\r\nStartCylinder=1\r\nEndCylinder=5\r\nEndHead=254\r\nEndSector=63\r\n");
    auto table = Table();
    ASSERT_TRUE(table->LoadFromFile(file_)) << c.id;
    EXPECT_EQ(table->Rows[1].TypeID, c.type) << c.id;
    if (c.type == 0) {
      // Type 0 means the row is free, so every other key in the section is dropped.
      EXPECT_EQ(table->Rows[1], TPartitionRow{}) << c.id;  // a free row ignores the other keys
    } else {
      // With StartHead and StartSector absent, the start defaults to Cyl(1). The given end keys
      // give CylEnd(5).
      EXPECT_EQ(table->Rows[1], Row(Cyl(1), CylEnd(5), c.type)) << c.id;
    }
  }
}

// Default start keys give LBA 0. EndCylinder=3 with default head and sector gives Cyl(3). The MBR
// kind reads Boot but ignores Name; the boot-manager kind does the opposite.
TEST_F(TableFile, MissingAddressKeysDefaultToCylinderZeroHeadZeroSectorOne) {
  WriteText(file_, "[Partition 1]\r\nID=06\r\nEndCylinder=3\r\nBoot=1\r\nName=ignored\r\n");
  auto table = Table();
  ASSERT_TRUE(table->LoadFromFile(file_));
  EXPECT_EQ(table->Rows[0], Row(0, Cyl(3), 0x06, true));
  EXPECT_FALSE(table->IsValid());  // fits, but starts at sector 0
  auto bootManager = Table(TableKind::BootManager);
  ASSERT_TRUE(bootManager->LoadFromFile(file_));
  EXPECT_EQ(bootManager->Rows[0], Row(0, Cyl(3), 0x06, false, "ignored"));
}

// Bytes past the 16th are dropped from the name.
TEST_F(TableFile, NamesAreCutTo16) {
  WriteText(file_, "[Partition 1]\r\nID=06\r\nStartHead=1\r\nEndCylinder=3\r\nName=0123456789abcdefXYZ\r\n");
  auto table = Table(TableKind::BootManager);
  ASSERT_TRUE(table->LoadFromFile(file_));
  EXPECT_EQ(table->Rows[0].Name, "0123456789abcdef");
}

// A load that fits replaces the whole table, so an empty or absent file clears every row and still
// returns true.
TEST_F(TableFile, RubbishNeverCrashesAndFollowsTheFitRules) {
  auto table = Table();
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(1), CylEnd(9), 0x06)));

  // Empty: every key takes its default, so the file fits and holds no partition.
  WriteText(file_, "");
  EXPECT_TRUE(table->LoadFromFile(file_));
  EXPECT_EQ(table->UsedCount(), 0);

  // A file that does not exist reads the same way.
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(1), CylEnd(9), 0x06)));
  EXPECT_TRUE(table->LoadFromFile(dir_ / "missing.tlt"));
  EXPECT_EQ(table->UsedCount(), 0);

  // Binary bytes, NUL bytes included.
  std::string binary;
  // 4096 bytes of noise from a simple formula, including NULs and CR/LF. Either result is allowed,
  // but a refusal must leave the rows as they were.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37 + i / 256) & 0xFF);
  WriteText(file_, binary);
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(1), CylEnd(9), 0x06)));
  const auto before = table->Rows;
  if (!table->LoadFromFile(file_)) {
    EXPECT_EQ(table->Rows, before);
  }

  // Binary bytes after a valid partition: the partition still loads.
  WriteText(file_, "[Partition 2]\r\nID=07\r\nStartCylinder=20\r\nEndCylinder=30\r\n" + binary);
  if (table->LoadFromFile(file_)) {
    EXPECT_EQ(table->Rows[1], Row(Cyl(20), Cyl(30), 0x07));
  }

  // Huge numbers: not numbers a 32-bit reader can hold, so the keys keep their defaults.
  WriteText(file_,
            "[Global]\r\nCylinder=99999999999999999999999\r\nHeads=255\r\n"
            "[Partition 1]\r\nID=06\r\nStartCylinder=4294967297\r\nStartHead=1\r\nEndCylinder=2\r\n"
            "EndHead=18446744073709551616\r\nEndSector=63\r\n");
  // Cylinder falls back to the disk's 1024, StartCylinder to 0 and EndHead to 0. The start is
  // Cyl(0, 1) from StartHead=1, and the end is Cyl(2, 0, 63) from EndSector=63.
  ASSERT_TRUE(table->LoadFromFile(file_));
  EXPECT_EQ(table->Rows[0], Row(Cyl(0, 1), Cyl(2, 0, 63), 0x06));

  // Numbers followed by text are not numbers either.
  WriteText(file_, "[Global]\r\nHeads=255abc\r\n[Partition 1]\r\nID=06\r\nStartHead=1x\r\nEndCylinder=2 \r\n");
  // "255abc" and "1x" are rejected, so Heads defaults to the disk's value and the start falls back
  // to LBA 0. "2 " is only trimmed and still reads as 2.
  ASSERT_TRUE(table->LoadFromFile(file_));
  EXPECT_EQ(table->Rows[0], Row(0, Cyl(2), 0x06));

  // A file over the size limit is not a table file: it reads as empty.
  {
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out << "[Global]\r\nHeads=17\r\n";
    const std::string filler(1024, ';');
    // Writes 1026-byte lines until the file passes the limit. Once the file reads as empty,
    // Heads=17 never takes effect; if it were read, the geometry mismatch would refuse the file.
    for (std::uintmax_t written = 0; written <= ProfileFileSizeLimit; written += filler.size() + 2) {
      out << filler << "\r\n";
    }
  }
  ASSERT_GT(std::filesystem::file_size(file_), ProfileFileSizeLimit);
  ASSERT_TRUE(table->AddRow(0, Row(Cyl(1), CylEnd(9), 0x06)));
  EXPECT_TRUE(table->LoadFromFile(file_));
  EXPECT_EQ(table->UsedCount(), 0);

  // A large file within the limit is read whole.
  {
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    const std::string filler(1024, 'x');
    // 2048 comment lines of 1028 bytes come to about 2 MB before the partition section. The test
    // expects this to be read whole, with section 4 landing in row 3.
    for (int line = 0; line < 2048; ++line) out << "; " << filler << "\r\n";
    out << "[Partition 4]\r\nID=83\r\nStartCylinder=7\r\nEndCylinder=8\r\n";
  }
  ASSERT_TRUE(table->LoadFromFile(file_));
  EXPECT_EQ(table->Rows[3], Row(Cyl(7), Cyl(8), 0x83));
}

// The extended partition is made on cylinders 100..399 and Start runs again. Unlike the
// boot-manager kind, the bootable flag is saved to the file in this kind.
TEST_F(TableFile, ExtendedTableRoundTrip) {
  testing::Sfdisk(image_, "label: dos\nstart=1606500, size=4819500, type=5\n");
  Start();
  TExtendedPartitionTable table(0x80, diskWritten_, CylEnd(399), Cyl(100));
  ASSERT_TRUE(table.AddRow(0, Row(Cyl(100, 1), CylEnd(199), 0x06, true)));
  ASSERT_TRUE(table.AddRow(1, Row(Cyl(200, 1), CylEnd(399), 0x83)));
  table.SaveToFile(file_);
  EXPECT_TRUE(Contains(Text(file_), "[Partition 1]\r\nBoot=1\r\n"));
  TExtendedPartitionTable loaded(0x80, diskWritten_, CylEnd(399), Cyl(100));
  ASSERT_TRUE(loaded.LoadFromFile(file_));
  EXPECT_EQ(loaded.Rows[0], Row(Cyl(100, 1), CylEnd(199), 0x06, true));
  EXPECT_EQ(loaded.Rows[1], Row(Cyl(200, 1), CylEnd(399), 0x83));
}

// --- the base class ------------------------------------------------------------------------------

class BareTable : public TTable {
 public:
  using TTable::TTable;
};

// A table of the base class without overrides. IsValid returns false, IsUsed(0) is false,
// UsedCount is 0, RowCount is 4 for the MBR kind, and DeleteRow works and sets Modified. Every
// other operation ends the process with exit code 211. RowCountOf gives 15 for each kind checked
// other than MBR.
TEST(TableBase, AbstractOperationsEndTheProcessWith211) {
  bool written = false;
  BareTable table(TableKind::Mbr, written);
  EXPECT_FALSE(table.IsValid());
  EXPECT_FALSE(table.IsUsed(0));
  EXPECT_EQ(table.UsedCount(), 0);
  EXPECT_EQ(table.RowCount(), 4);
  table.DeleteRow(0);
  EXPECT_TRUE(table.Modified);
  EXPECT_EXIT(table.ToggleActive(0), ::testing::ExitedWithCode(211), "Runtime error 211");
  EXPECT_EXIT(table.ReadFromDisk(), ::testing::ExitedWithCode(211), "Runtime error 211");
  EXPECT_EXIT(table.WriteToDisk(), ::testing::ExitedWithCode(211), "Runtime error 211");
  EXPECT_EXIT(table.LoadFromFile("x"), ::testing::ExitedWithCode(211), "Runtime error 211");
  EXPECT_EXIT(table.SaveToFile("x"), ::testing::ExitedWithCode(211), "Runtime error 211");
  EXPECT_EXIT(table.HeaderText(), ::testing::ExitedWithCode(211), "Runtime error 211");
  EXPECT_EXIT(table.RowText(0), ::testing::ExitedWithCode(211), "Runtime error 211");
  EXPECT_EQ(RowCountOf(TableKind::BootManager), 15);
  EXPECT_EQ(RowCountOf(TableKind::Extended), 15);
  EXPECT_EQ(RowCountOf(TableKind::Bootimage), 15);
}

}  // namespace
}  // namespace talverin
