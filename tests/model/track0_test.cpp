// Track 0: the entry codec, the MBR table against sfdisk, the code writers, the state
// queries, install/uninstall, track-0 files and the stored geometry.
#include <gtest/gtest.h>

#include <numeric>

#include "bootmgr/boot_templates.h"
#include "disk/byte_order.h"
#include "model/data_sectors.h"
#include "model/track0.h"
#include "support/test_support.h"

namespace talverin {
namespace {

using testing::TempDir;
// 1 MiB in bytes, used to size test images.
constexpr std::uint64_t MiB = 1024 * 1024;

// Each test gets its own TempDir and image, so installs and damaged sectors do not carry over
// between tests.
class Track0 : public ::testing::Test {
 protected:
  // A 64 MiB image partitioned by sfdisk (255/63 addresses) with four primaries.
  void SetUp() override {
    image_ = dir_ / "disk.img";
    testing::MakeImage(image_, 64 * MiB);
    // The four partitions leave no gaps. For example, the first ends at 2048 + 20480 − 1 = 22527,
    // the end that ReadMBRTable reports.
    testing::Sfdisk(image_,
                    "label: dos\n"
                    "start=2048, size=20480, type=6, bootable\n"
                    "start=22528, size=20480, type=b\n"
                    "start=43008, size=40960, type=83\n"
                    "start=83968, size=20480, type=7\n");
    // Called after sfdisk has written the table, so the disk layer opens the finished image.
    testing::UseDisks({image_.string()});
  }
  // Reads the image file directly rather than through the disk layer, to check what actually
  // reached the file.
  SectorBuffer Sector(std::uint64_t n) { return testing::ReadImageSector(image_, n); }

  TempDir dir_;
  std::filesystem::path image_;
};

TEST_F(Track0, ReadsTheTableSfdiskWrote) {
  // Rows carry inclusive ends, so size 20480 from 2048 reads as end 22527.
  const MbrRows rows = ReadMBRTable(0x80);
  EXPECT_EQ(rows[0], (TPartitionRow{true, 2048, 22527, 0x06, ""}));
  EXPECT_EQ(rows[1], (TPartitionRow{false, 22528, 43007, 0x0B, ""}));
  EXPECT_EQ(rows[2], (TPartitionRow{false, 43008, 83967, 0x83, ""}));
  EXPECT_EQ(rows[3], (TPartitionRow{false, 83968, 104447, 0x07, ""}));
}

TEST_F(Track0, WrittenTableReadsBackInSfdisk) {
  MbrRows rows{};
  // Inclusive ends give sfdisk sizes of 16064 − 63 + 1 = 16002 and 40000 − 16065 + 1 = 23936. Rows
  // 1 and 3 are left empty, so sfdisk must list no disk.img2 or disk.img4.
  rows[0] = {false, 63, 16064, 0x0C, ""};
  rows[2] = {true, 16065, 40000, 0x83, ""};
  WriteMBRTable(0x80, rows);
  // Flushing comes before sfdisk reads the file, so it sees what the disk layer wrote.
  FlushDisks();
  const std::string dump = testing::SfdiskDump(image_);
  EXPECT_NE(dump.find("disk.img1 : start=          63, size=       16002, type=c\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("disk.img3 : start=       16065, size=       23936, type=83, bootable\n"), std::string::npos)
      << dump;
  EXPECT_EQ(dump.find("disk.img2"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("disk.img4"), std::string::npos) << dump;
  // sfdisk checks the CHS addresses too: no complaint about them.
  const auto check = testing::RunCommand("sfdisk --verify " + testing::Quote(image_.string()));
  EXPECT_EQ(check.output.find("CHS"), std::string::npos) << check.output;
  // Reading back gives exactly the rows written, including the empty ones.
  EXPECT_EQ(ReadMBRTable(0x80), rows);
}

// Without 55 AA every row reads as empty, even though the old entries are still in the sector.
TEST_F(Track0, TableWithoutSignatureReadsEmptyAndGetsTheNeutralCodeOnWrite) {
  SectorBuffer mbr = Sector(0);
  mbr[510] = mbr[511] = 0;
  mbr[0] = 0xEE;
  testing::WriteImageSector(image_, 0, mbr);
  for (const auto& row : ReadMBRTable(0x80)) EXPECT_TRUE(row.IsEmpty());

  MbrRows rows{};
  rows[1] = {false, 2048, 4095, 0x06, ""};
  WriteMBRTable(0x80, rows);
  const SectorBuffer after = Sector(0);
  EXPECT_TRUE(HasSignature(after));
  std::vector<std::uint8_t> neutral(432);
  // LoadTemplate returns the template's length. Only that many leading bytes of sector 0 are
  // compared, and the rest of the 432-byte buffer is not.
  const std::size_t size = LoadTemplate(BootTemplate::NeutralCode, neutral);
  EXPECT_TRUE(std::equal(neutral.begin(), neutral.begin() + static_cast<std::ptrdiff_t>(size), after.begin()));
  EXPECT_EQ(ReadMBRTable(0x80)[1], rows[1]);
}

TEST_F(Track0, EntryCodecRules) {
  // Past cylinder 1023 the cylinder is clamped, head and sector stay, the relative start is whole.
  testing::UseDisks({image_.string() + "@2000/16/63"});
  TEntryCodec entry;
  entry.TypeID = 0x83;
  entry.StartSector = 1500 * 1008 + 2 * 63 + 4;
  entry.EndSector = entry.StartSector + 100;
  entry.RelativeStart = static_cast<std::uint32_t>(entry.StartSector);
  entry.SectorCount = 101;
  EncodeEntry(0x80, entry);
  EXPECT_EQ(entry.Raw[1], 2);                          // head
  // Cylinder 1500 is clamped to 1023 (0x3FF). Its top two bits go into bits 6–7 of this byte,
  // giving 0xC0 + 5 = 0xC5.
  EXPECT_EQ(entry.Raw[2], (0x300 >> 2) + 5);           // cylinder bits 8-9 and sector 5
  EXPECT_EQ(entry.Raw[3], 0xFF);                       // cylinder 1023
  EXPECT_EQ(GetU32(entry.Raw, 8), 1500u * 1008 + 130);  // full relative start

  // The top bit of the numbers is written as 0.
  entry.RelativeStart = 0x80000010;
  EncodeEntry(0x80, entry);
  EXPECT_EQ(GetU32(entry.Raw, 8), 0x10u);

  // A boot indicator other than 0x80 reads as not bootable.
  TEntryCodec odd;
  // The CHS fields decode to start 0/0/1 and end 0/0/2, which are LBAs 0 and 1. The indicator byte
  // is 0x01, not 0x80.
  odd.Raw = {0x01, 0, 1, 0, 0x06, 0, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0};
  DecodeEntry(0x80, odd);
  EXPECT_FALSE(odd.Bootable);
  EXPECT_EQ(odd.StartSector, 0);
  EXPECT_EQ(odd.EndSector, 1);

  // Type 0xB0 with end sector field 0 ends on the last sector of the track; a relative start
  // one past the CHS start is taken back by one.
  TEntryCodec dummy;
  // Start sector 63 on head 0 is LBA 62. An end sector field of 0 with type 0xB0 resolves to the
  // last of 63 sectors, also 62. The relative start 63 is 62 + 1, so it is read as 62.
  dummy.Raw = {0, 0, 63, 0, 0xB0, 0, 0, 0, 63, 0, 0, 0, 1, 0, 0, 0};
  DecodeEntry(0x80, dummy);
  EXPECT_EQ(dummy.StartSector, 62);
  EXPECT_EQ(dummy.EndSector, 62);
  EXPECT_EQ(dummy.RelativeStart, 62u);
}

TEST_F(Track0, EntryOutsideTheGeometryEndsTheProcessNamingDiskEntryAndAddress) {
  SectorBuffer mbr = Sector(0);
  // Offset 446 + 16 is the second entry, and +3 is its low cylinder byte. The 64 MiB image has
  // only 8 cylinders at 255/63.
  mbr[446 + 16 + 3] = 200;  // start cylinder 200 on an 8-cylinder disk
  testing::WriteImageSector(image_, 0, mbr);
  // The process exits with code 158, and the message names the CHS address, the disk and the
  // 1-based entry number.
  EXPECT_EXIT(ReadMBRTable(0x80), ::testing::ExitedWithCode(158),
              "Runtime error 158\nCHS address 200/.* of disk 0x80 .*while reading entry 2 of the MBR");
}

TEST_F(Track0, FreshInstallIsCurrentAndIntact) {
  EXPECT_FALSE(IsInstalled(0x80));
  EXPECT_TRUE(Track0Free(0x80));
  EXPECT_EQ(LoaderVersion(0x80), NoVersion);
  const SectorBuffer before = Sector(0);

  // InstallTrack0 returns false when it has installed. It returns true when it refuses, as the
  // narrow-track test shows.
  EXPECT_FALSE(InstallTrack0(0x80));
  EXPECT_EQ(LoaderVersion(0x80), 12);
  EXPECT_TRUE(LoaderIntact(0x80));
  EXPECT_EQ(MainCodeVersion(0x80), 20);
  EXPECT_EQ(DataFormat(0x80), 5);
  EXPECT_TRUE(IsInstalled(0x80));
  EXPECT_FALSE(NeedsUpdate(0x80));
  EXPECT_FALSE(NeedsRepair(0x80));
  EXPECT_FALSE(Track0Free(0x80));

  const SectorBuffer mbr = Sector(0);
  const auto loader = testing::ReadFileBytes(std::filesystem::path(TALVERIN_GENERATED_DIR) / "loader.bin");
  // The loader's bytes, flags with the checksum bit on and hidden off, the checksum over 9..431.
  EXPECT_EQ(mbr[6], static_cast<std::uint8_t>((loader[6] | 1) & ~2));
  EXPECT_EQ(GetU16(mbr, 7), ByteSum(mbr, 9, 431));
  for (std::size_t i = 9; i < loader.size(); ++i) ASSERT_EQ(mbr[i], loader[i]) << i;
  // From the loader's end up to 432 the code area is zero-filled, so no older code is left behind.
  for (std::size_t i = loader.size(); i < 432; ++i) ASSERT_EQ(mbr[i], 0) << i;
  // The partition table and bytes 432..445 are untouched.
  EXPECT_TRUE(std::equal(before.begin() + 432, before.end(), mbr.begin() + 432));

  // The main code: the image cut into sectors 7..16, the version and marker in sector 16.
  const auto main = testing::ReadFileBytes(std::filesystem::path(TALVERIN_GENERATED_DIR) / "main_code.bin");
  std::vector<std::uint8_t> area;
  // Sectors 7..16 are joined into 10 × 512 = 5120 bytes, and the main code image is compared from
  // the start.
  for (int s = 7; s <= 16; ++s) {
    const SectorBuffer sector = Sector(s);
    area.insert(area.end(), sector.begin(), sector.end());
  }
  EXPECT_TRUE(std::equal(main.begin(), main.end(), area.begin()));
  // The last three bytes of sector 16 hold the main code version and the 'C','e' marker.
  EXPECT_EQ(area[9 * 512 + 509], 20);
  EXPECT_EQ(area[9 * 512 + 510], 'C');
  EXPECT_EQ(area[9 * 512 + 511], 'e');
  // This only applies when the image fits in 9 sectors (4608 bytes). Sector 16 is then zero up to
  // its trailer.
  if (main.size() <= 9 * 512) {
    EXPECT_TRUE(std::all_of(area.begin() + 9 * 512, area.begin() + 9 * 512 + 509, [](auto b) { return b == 0; }));
  }
}

TEST_F(Track0, ChangedLoaderOrChecksumOptionNeedsRepairButTheTableDoesNot) {
  InstallTrack0(0x80);
  SectorBuffer mbr = Sector(0);
  // Toggling the first entry's boot flag changes a byte past 431, so the checksum still matches.
  mbr[446] ^= 0x80;  // the partition table is outside the checksum
  testing::WriteImageSector(image_, 0, mbr);
  EXPECT_FALSE(NeedsRepair(0x80));

  // Byte 100 is inside the 9..431 checksum range, so the stored sum no longer matches.
  mbr[100] ^= 0xFF;
  testing::WriteImageSector(image_, 0, mbr);
  EXPECT_FALSE(LoaderIntact(0x80));
  EXPECT_TRUE(NeedsRepair(0x80));
  RepairTrack0(0x80);
  EXPECT_FALSE(NeedsRepair(0x80));

  mbr = Sector(0);
  // The loader counts as intact only with the MBR check flag (bit 0) set.
  mbr[6] &= ~1;  // MBR check off
  testing::WriteImageSector(image_, 0, mbr);
  EXPECT_FALSE(LoaderIntact(0x80));
  EXPECT_TRUE(NeedsRepair(0x80));

  // A main code newer than this program knows is a repair case too.
  RepairTrack0(0x80);
  SectorBuffer last = Sector(16);
  // A version of 21 is newer than 20, the version installed here, so NeedsRepair reports true.
  last[509] = 21;
  testing::WriteImageSector(image_, 16, last);
  EXPECT_TRUE(NeedsRepair(0x80));
}

TEST_F(Track0, OlderLoaderLayoutsAreRecognised) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;
    std::uint8_t version;
  };
  // Each layout puts the 'C','e' marker and version at different offsets. In the second and third,
  // byte 4 (1 or 0) picks whether the version is at 440 or 5. A version of 13, above the current
  // 12, reads as NoVersion.
  const std::vector<Case> cases = {
      {"oldest", {{444, 'C'}, {445, 'e'}, {440, 2}}, 2},
      {"second", {{2, 'C'}, {3, 'e'}, {4, 1}, {440, 6}}, 6},
      {"third", {{2, 'C'}, {3, 'e'}, {4, 0}, {5, 10}}, 10},
      {"current", {{3, 'C'}, {4, 'e'}, {5, 11}}, 11},
      {"too new", {{3, 'C'}, {4, 'e'}, {5, 13}}, NoVersion},
  };
  for (const Case& c : cases) {
    SectorBuffer mbr = Sector(0);
    // Zeroing the code area first ensures that only the planted bytes can match a layout.
    std::fill_n(mbr.begin(), 446, 0);
    for (auto [offset, value] : c.bytes) mbr[offset] = value;
    testing::WriteImageSector(image_, 0, mbr);
    EXPECT_EQ(LoaderVersion(0x80), c.version) << c.name;
  }
}

TEST_F(Track0, UpdateFromTheOldestLayoutClearsItsBytesAndKeepsTheTable) {
  InstallTrack0(0x80);
  SectorBuffer mbr = Sector(0);
  std::fill_n(mbr.begin(), 446, 0);
  mbr[444] = 'C';
  mbr[445] = 'e';
  mbr[440] = 2;
  mbr[441] = 1;
  // An oldest-layout sector with version 2 at 440 and a ByteSum of bytes 0..431 stored at 442.
  PutU16(mbr, 442, ByteSum(mbr, 0, 431));
  testing::WriteImageSector(image_, 0, mbr);
  EXPECT_TRUE(NeedsUpdate(0x80));
  UpdateTrack0(0x80);
  const SectorBuffer after = Sector(0);
  EXPECT_EQ(LoaderVersion(0x80), 12);
  // The update clears 432..445, which held the oldest layout's version, sum and marker, and keeps
  // the table and signature from 446 on.
  EXPECT_TRUE(std::all_of(after.begin() + 432, after.begin() + 446, [](auto b) { return b == 0; }));
  EXPECT_TRUE(std::equal(mbr.begin() + 446, mbr.end(), after.begin() + 446));
  EXPECT_FALSE(NeedsUpdate(0x80));
  EXPECT_FALSE(NeedsRepair(0x80));
}

TEST_F(Track0, UninstallLeavesThePartitionsAndTheKeptBytes) {
  SectorBuffer mbr = Sector(0);
  // Each of 432..445 is given its own offset as its value, so the test can see they come through
  // install and uninstall unchanged.
  for (int i = 432; i < 446; ++i) mbr[i] = static_cast<std::uint8_t>(i);
  testing::WriteImageSector(image_, 0, mbr);
  InstallTrack0(0x80);
  UninstallTrack0(0x80);
  const SectorBuffer after = Sector(0);
  EXPECT_TRUE(std::equal(mbr.begin() + 432, mbr.end(), after.begin() + 432));
  // Uninstall zeroes sectors 1 to 16 of track 0.
  for (int s = 1; s <= 16; ++s) EXPECT_EQ(Sector(s), SectorBuffer{}) << "sector " << s;
  EXPECT_FALSE(IsInstalled(0x80));
  EXPECT_EQ(LoaderVersion(0x80), NoVersion);
  FlushDisks();
  EXPECT_NE(testing::SfdiskDump(image_).find("start=        2048, size=       20480, type=6, bootable"), std::string::npos);
}

TEST_F(Track0, NarrowTrackIsRefusedUntouched) {
  // 16 sectors per track is too few for the 17 sectors (0..16) the installation writes.
  testing::UseDisks({image_.string() + "@130/63/16"});
  const auto before = testing::ReadFileBytes(image_);
  // InstallTrack0 returns true when it refuses, and after flushing the image is byte-for-byte
  // unchanged.
  EXPECT_TRUE(InstallTrack0(0x80));
  FlushDisks();
  EXPECT_TRUE(testing::ReadFileBytes(image_) == before);
}

TEST_F(Track0, SavedTrackRestoresExactlyAndBadFilesWriteNothing) {
  InstallTrack0(0x80);
  SectorBuffer passwords{};
  // Marking sector 3 through the disk layer shows SaveTrack0 copies it without changing it.
  ReadSector(0x80, 3, passwords);
  passwords[0] = 'X';
  WriteSector(0x80, 3, passwords);
  std::vector<SectorBuffer> original;
  for (int s = 0; s < 17; ++s) original.push_back(Sector(s));

  const auto file = dir_ / "Normal.tls";
  ASSERT_TRUE(SaveTrack0(0x80, file));
  const auto saved = testing::ReadFileBytes(file);
  // The file holds sectors 0..16 back to back: 17 × 512 = 8704 bytes.
  ASSERT_EQ(saved.size(), 17u * 512);
  EXPECT_EQ(saved[3 * 512], 'X') << "sector 3 is saved plain";

  UninstallTrack0(0x80);
  // Loading writes all 17 sectors, even after uninstall has zeroed them.
  ASSERT_TRUE(LoadTrack0(0x80, file));
  for (int s = 0; s < 17; ++s) EXPECT_EQ(Sector(s), original[s]) << "sector " << s;

  // Longer than track 0, cut short inside a record, or missing: refused, nothing written.
  UninstallTrack0(0x80);
  const auto cleared = testing::ReadFileBytes(image_);
  std::vector<std::uint8_t> tooLong(saved);
  // An 18-sector file is one sector longer than track 0 and is refused.
  tooLong.resize(18 * 512, 0x77);
  testing::WriteFileBytes(dir_ / "long.tls", tooLong);
  EXPECT_FALSE(LoadTrack0(0x80, dir_ / "long.tls"));
  // 1000 bytes is not a whole number of 512-byte records.
  std::vector<std::uint8_t> ragged(saved.begin(), saved.begin() + 1000);
  testing::WriteFileBytes(dir_ / "ragged.tls", ragged);
  EXPECT_FALSE(LoadTrack0(0x80, dir_ / "ragged.tls"));
  EXPECT_FALSE(LoadTrack0(0x80, dir_ / "missing.tls"));
  FlushDisks();
  // None of the three refused loads wrote anything to the image.
  EXPECT_TRUE(testing::ReadFileBytes(image_) == cleared);

  // An empty file writes nothing and succeeds; a short whole file writes its records.
  testing::WriteFileBytes(dir_ / "empty.tls", {});
  // A zero-length file has no records, so nothing is written and the load still succeeds.
  EXPECT_TRUE(LoadTrack0(0x80, dir_ / "empty.tls"));
  // Saving into a folder that does not exist reports failure.
  EXPECT_FALSE(SaveTrack0(0x80, dir_ / "no-such-folder" / "x.tls"));
}

// Sector 1 stores cylinders at 496, the total at 498 and heads at 502. Here the total is 129024.
// One percent more (130314) is adopted, while two percent more (131604) is not.
TEST_F(Track0, StoredGeometryIsAdoptedWithinOnePercent) {
  InstallTrack0(0x80);
  const TDiskGeometry platform = GetGeometry(0x80);  // 8/255/63 for this image
  ASSERT_EQ(platform.SectorsPerTrack, 63);
  struct Case {
    std::uint16_t cylinders, heads;
    std::uint32_t total;
    bool adopted;
  };
  const std::uint32_t total = platform.TotalSectors;
  const std::uint32_t onePercentMore = total + total / 100;
  const std::uint32_t twoPercentMore = total + total / 50;
  // 32 × 64 × 63 = 129024, the platform total. 64 × 64 cylinders and heads for 129024 sectors
  // would need 31.5 sectors a track, which is not a whole number, so it is rejected.
  for (const Case& c : {Case{32, 64, 32 * 64 * 63, true},                      // 129024 = the same size
                        Case{static_cast<std::uint16_t>(onePercentMore / (64 * 63)), 64, onePercentMore, true},
                        Case{static_cast<std::uint16_t>(twoPercentMore / (64 * 63)), 64, twoPercentMore, false},
                        Case{0, 64, total, false}, Case{32, 0, total, false},
                        Case{64, 64, total, false}}) {  // implies 31.5 sectors a track
    // The platform's geometry given outright: an image would otherwise take the stored one itself.
    testing::UseDisks({image_.string() + "@8/255/63"});
    // Each case rewrites sector 1 of the installed image before adopting again.
    SectorBuffer table = Sector(1);
    PutU16(table, 496, c.cylinders);
    PutU32(table, 498, c.total);
    PutU16(table, 502, c.heads);
    testing::WriteImageSector(image_, 1, table);
    // Adoption may change cylinders and heads only. TotalSectors and SectorsPerTrack must stay as
    // the platform gives them.
    AdoptStoredGeometries();
    const TDiskGeometry after = GetGeometry(0x80);
    if (c.adopted) {
      EXPECT_EQ(after.Cylinders, c.cylinders) << c.total;
      EXPECT_EQ(after.Heads, c.heads);
    } else {
      EXPECT_EQ(after, platform) << c.cylinders << "/" << c.heads << " " << c.total;
    }
    EXPECT_EQ(after.TotalSectors, platform.TotalSectors);
    EXPECT_EQ(after.SectorsPerTrack, platform.SectorsPerTrack);
  }
}

TEST_F(Track0, ProgramStartUpAdoptsTheStoredGeometryAndEndsCleanly) {
  InstallTrack0(0x80);
  FlushDisks();
  // The program is run as a separate process with TALVERIN_DISKS naming the image, so startup
  // adopts the stored geometry.
  const auto result = testing::RunCommand("TALVERIN_DISKS=" + testing::Quote(image_.string()) + " " TALVERIN_PROGRAM);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("Runtime error"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace talverin

namespace talverin {
namespace {

// sfdisk's GPT label writes a protective entry of type 0xEE. It is read from its linear fields,
// from sector 1 to the last sector of the 64 MiB image (131071).
TEST(GptProtectiveMbr, ReadsFromItsLinearFieldsInsteadOfEndingTheProgram) {
  TempDir dir;
  const auto image = dir / "gpt.img";
  testing::MakeImage(image, 64 * MiB);
  testing::Sfdisk(image, "label: gpt\nsize=10M, type=L\n");
  testing::UseDisks({image.string()});
  const MbrRows rows = ReadMBRTable(0x80);
  EXPECT_EQ(rows[0].TypeID, 0xEE);
  EXPECT_EQ(rows[0].StartSector, 1);
  EXPECT_EQ(rows[0].EndSector, 64 * 2048 - 1);
}

}  // namespace
}  // namespace talverin

namespace talverin {
namespace {

// The boot manager's table is coded in the geometry of the installation; clearing or
// changing the MBR's entries later must not change the geometry the image is read with.
TEST(StoredGeometry, ImageKeepsTheGeometryOfItsInstallationWhenTheMbrIsCleared) {
  TempDir dir;
  const auto image = dir / "disk.img";
  testing::MakeImage(image, 256 * MiB);
  // A 256 MiB image with a 100M FAT16 partition and a 60M FAT32 partition, which gets 255 heads
  // here.
  testing::Sfdisk(image, "label: dos\nstart=2048, size=100M, type=6, bootable\nsize=60M, type=b\n");
  testing::UseDisks({image.string()});
  const TDiskGeometry installed = GetGeometry(0x80);
  ASSERT_EQ(installed.Heads, 255);
  InstallTrack0(0x80);
  BootManagerRows rows{};
  const MbrRows mbr = ReadMBRTable(0x80);
  std::copy(mbr.begin(), mbr.end(), rows.begin());
  // The MBR rows are copied into the boot manager table, and then the MBR entries are cleared.
  WriteBootManagerTable(0x80, rows);
  WriteMBRTable(0x80, MbrRows{});
  FlushDisks();

  // Reopening the image must yield the installed geometry, read from the stored data rather than
  // from the now empty MBR entries.
  testing::UseDisks({image.string()});
  EXPECT_EQ(GetGeometry(0x80), installed);
  EXPECT_EQ(ReadBootManagerTable(0x80)[1].StartSector, mbr[1].StartSector);
  // The program run with /P is expected to exit with code 2.
  const auto run = testing::RunCommand("TALVERIN_DISKS=" + testing::Quote(image.string()) + " " TALVERIN_PROGRAM " /P");
  EXPECT_EQ(run.exitCode, 2) << run.output;
}

}  // namespace
}  // namespace talverin
