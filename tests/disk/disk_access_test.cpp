// The disk layer on image files: geometry rules, presence, transfers, the sector 3 rule,
// CHS conversions and the fatal errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "disk/byte_order.h"
#include "disk/disk_access.h"
#include "disk/library/geometry_rules.h"
#include "support/test_support.h"

namespace talverin {
namespace {

using testing::TempDir;

constexpr std::uint64_t MiB = 1024 * 1024;

// Entries written by hand with CHS addresses of a given translation, as an old tool would.
struct HandEntry {
  // start is the first sector's LBA and count the number of sectors; heads and sectors are the
  // translation used only to compute the entry's CHS bytes.
  std::uint32_t start, count, heads, sectors;
};

// Each case makes an image of bytes, optionally partitions it with the sfdisk script, then
// overwrites table slots with handEntries, and expects exactly cylinders, heads and sectors back.
struct GeometryCase {
  const char* name;
  std::uint64_t bytes;
  const char* sfdiskScript;  // nullptr: none
  std::vector<HandEntry> handEntries;
  std::uint16_t cylinders, heads, sectors;
};

// Packs an LBA into the three CHS bytes of a partition entry: the head, then the 1-based sector in
// the low six bits with cylinder bits 8 and 9 above it, then the low eight cylinder bits. Example
// under 16/63: LBA 64512 is cylinder 64, head 0, sector 1, giving 0x00, 0x01, 0x40. Cylinders
// above 1023 are written as 1023, while head and sector still come from the real LBA.
void PutChs(SectorBuffer& mbr, std::size_t offset, std::uint32_t lba, std::uint32_t heads, std::uint32_t sectors) {
  const std::uint32_t cylinder = std::min<std::uint32_t>(lba / (heads * sectors), 1023);
  mbr[offset] = static_cast<std::uint8_t>(lba / sectors % heads);
  mbr[offset + 1] = static_cast<std::uint8_t>(((cylinder >> 2) & 0xC0) | (lba % sectors + 1));
  mbr[offset + 2] = static_cast<std::uint8_t>(cylinder);
}

// Patches sector 0 in place: entry i sits at byte 446 + 16 × i, with the type at +4, start CHS at
// +1, end CHS at +5, start LBA at +8 and sector count at +12; bytes the loop does not touch,
// including each entry's first byte, keep their earlier contents.
void WriteHandEntries(const std::filesystem::path& image, const std::vector<HandEntry>& entries) {
  SectorBuffer mbr = testing::ReadImageSector(image, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = 446 + 16 * i;
    const HandEntry& e = entries[i];
    mbr[at + 4] = 0x06;
    PutChs(mbr, at + 1, e.start, e.heads, e.sectors);
    // The end address is that of the last sector, start + count - 1; for {63, 64449} under 16/63
    // that is LBA 64511, cylinder 63, head 15, sector 63.
    PutChs(mbr, at + 5, e.start + e.count - 1, e.heads, e.sectors);
    PutU32(mbr, at + 8, e.start);
    PutU32(mbr, at + 12, e.count);
  }
  // The 0x55 0xAA signature in the last two bytes marks the sector as a partition table; it is set
  // even when sfdisk already wrote one.
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  testing::WriteImageSector(image, 0, mbr);
}

class GeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryTest, RawImageGetsTheExpectedGeometry) {
  const GeometryCase& c = GetParam();
  TempDir dir;
  const auto image = dir / "disk.img";
  testing::MakeImage(image, c.bytes);
  if (c.sfdiskScript) testing::Sfdisk(image, c.sfdiskScript);
  if (!c.handEntries.empty()) WriteHandEntries(image, c.handEntries);
  testing::UseDisks({image.string()});
  ASSERT_TRUE(DrivePresent(0x80));
  const TDiskGeometry geometry = GetGeometry(0x80);
  EXPECT_EQ(geometry.Cylinders, c.cylinders);
  EXPECT_EQ(geometry.Heads, c.heads);
  EXPECT_EQ(geometry.SectorsPerTrack, c.sectors);
  EXPECT_EQ(geometry.BytesPerSector, 512);
  // The total follows the geometry, not the file: 64 MiB is 131,072 sectors, but 130 × 16 × 63 is
  // 131,040, so the last 32 sectors fall outside.
  EXPECT_EQ(geometry.TotalSectors, std::uint32_t{c.cylinders} * c.heads * c.sectors);
}

// Worked sizes: 1024 MiB is 2,097,152 sectors, which with 32 heads would need 1040 cylinders, so
// 64 heads give 520 (2,097,152 / 4032, rounded down). 9000 MiB is 18,432,000 sectors: 1147
// cylinders even at 255 heads, or 2285 at 128/63 (8064 a cylinder). The lambda names each instance
// after its name field.
INSTANTIATE_TEST_SUITE_P(
    Images, GeometryTest,
    ::testing::Values(
        // No entries: LBA-assisted translation, 63 sectors and the fewest heads under 1025 cylinders.
        GeometryCase{"empty_small", 64 * MiB, nullptr, {}, 130, 16, 63},
        GeometryCase{"empty_one_gib", 1024 * MiB, nullptr, {}, 520, 64, 63},
        GeometryCase{"empty_large", 9000 * MiB, nullptr, {}, 1147, 255, 63},
        // sfdisk writes 255/63 addresses whatever its alignment.
        GeometryCase{"sfdisk_aligned", 64 * MiB, "label: dos\nstart=2048, size=40M, type=6\nsize=10M, type=83\n", {},
                     8, 255, 63},
        GeometryCase{"sfdisk_large_clamped", 9000 * MiB, "label: dos\nstart=2048, size=8500M, type=c\n", {}, 1147, 255,
                     63},
        // Cylinder-aligned entries of a 16/63 disk (1008 sectors a cylinder).
        GeometryCase{"cylinder_aligned_16_63", 64 * MiB, nullptr, {{63, 64449, 16, 63}, {64512, 32256, 16, 63}}, 130,
                     16, 63},
        // Entries made under 64/32 (2048 sectors a cylinder): no 63-sector pair fits.
        GeometryCase{"cylinder_aligned_64_32", 64 * MiB, nullptr, {{32, 65504, 64, 32}}, 64, 64, 32},
        // Addresses under 128/63 on a disk past 1024 cylinders of that translation: clamped ends skip.
        GeometryCase{"clamped_128_63", 9000 * MiB, nullptr, {{8064, 18000000, 128, 63}}, 2285, 128, 63}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GeometryRules, SuffixParsingAndRanges) {
  using disklib::ParseGeometrySuffix;
  EXPECT_EQ(ParseGeometrySuffix("1024/16/63"), (disklib::ChsGeometry{1024, 16, 63}));
  // Together with the accepted form these set the rules: exactly three slash-separated unsigned
  // decimal fields with nothing after them, cylinders 1 to 65535, heads at most 255, sectors 1 to
  // 63.
  for (const char* bad : {"", "1024/16", "1024/16/63/1", "0/16/63", "1024/256/63", "1024/16/64", "1024/16/0",
                          "65536/16/63", "a/b/c", "1024//63", "-1/16/63", "1024/16/63x"}) {
    EXPECT_FALSE(ParseGeometrySuffix(bad)) << bad;
  }
}

// A fixed VHD: the data, then a 512-byte footer holding the geometry (big-endian).
void MakeFixedVhd(const std::filesystem::path& file, std::uint16_t cylinders, std::uint8_t heads, std::uint8_t sectors,
                  std::uint32_t diskType = 2) {
  // The data part is cylinders × heads × sectors sectors; the file gets one extra 512-byte sector,
  // and the footer is written at sector data / 512, straight after the data.
  const std::uint64_t data = std::uint64_t{cylinders} * heads * sectors * 512;
  testing::MakeImage(file, data + 512);
  SectorBuffer footer{};
  // The footer begins with the eight-character cookie, copied without its terminating NUL;
  // cylinders go big-endian into bytes 56 and 57, heads into 58 and sectors into 59.
  std::copy_n("conectix", 8, footer.begin());
  footer[56] = static_cast<std::uint8_t>(cylinders >> 8);
  footer[57] = static_cast<std::uint8_t>(cylinders);
  footer[58] = heads;
  footer[59] = sectors;
  // The disk type fills bytes 60 to 63, most significant byte first: 2 by default, and 3 for the
  // file the unusable-entries test calls dynamic.
  for (int i = 0; i < 4; ++i) footer[60 + i] = static_cast<std::uint8_t>(diskType >> (24 - 8 * i));
  testing::WriteImageSector(file, data / 512, footer);
}

TEST(DiskAccess, FixedVhdTakesItsFooterGeometryAndHidesTheFooter) {
  TempDir dir;
  const auto vhd = dir / "disk.vhd";
  MakeFixedVhd(vhd, 100, 4, 17);
  testing::UseDisks({vhd.string()});
  // 100 × 4 × 17 gives 6800 sectors, numbered 0 to 6799, so sector 6800 is the footer, and reading
  // it ends the process with code 100.
  EXPECT_EQ(GetGeometry(0x80), (TDiskGeometry{100, 4, 17, 512, 6800, 0}));
  // The footer is not a sector of the disk.
  EXPECT_EXIT(
      {
        SectorBuffer buffer{};
        ReadSector(0x80, 6800, buffer);
      },
      ::testing::ExitedWithCode(100), "Runtime error 100\nreading sector 6800 of disk 0x80 .*beyond the end");
}

TEST(DiskAccess, GeometrySuffixWinsOverEverythingElse) {
  TempDir dir;
  const auto image = dir / "disk.img";
  testing::MakeImage(image, 32 * MiB);
  // The text after '@' sets 60/16/32, which is 30,720 sectors or 15 MiB, although the file holds
  // 32 MiB.
  testing::UseDisks({image.string() + "@60/16/32"});
  EXPECT_EQ(GetGeometry(0x80), (TDiskGeometry{60, 16, 32, 512, 30720, 0}));
}

TEST(DiskAccess, UnusableEntriesAreAbsentWithOneLineEachAndTheOthersKeepTheirNumbers) {
  TempDir dir;
  const auto good = dir / "good.img";
  const auto tiny = dir / "tiny.img";
  const auto dynamic = dir / "dynamic.vhd";
  testing::MakeImage(good, 8 * MiB);
  testing::MakeImage(tiny, 512 * 10);
  MakeFixedVhd(dynamic, 20, 4, 17, 3);
  // The program reports on stderr; run it to see exactly what a user sees.
  const std::string disks = (dir / "missing.img").string() + ":" + good.string() + "@1/2/x:" + tiny.string() + ":" +
                            good.string() + ":" + dynamic.string();
  // TALVERIN_DISKS is colon-separated, and the five entries each provoke one report: a path that
  // does not exist, a suffix whose sector field is not a number, a 10-sector file, and a fifth
  // entry past the four hard-disk slots. The fourth entry, the good image, is the one usable disk.
  const auto result = testing::RunCommand("TALVERIN_DISKS=" + testing::Quote(disks) + " " TALVERIN_PROGRAM);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.output.find("missing.img: No such file or directory"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("@1/2/x\" does not parse"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("smaller than one track"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("only four hard disks"), std::string::npos) << result.output;

  // Back in-process with the first four entries, each unusable entry still takes its slot, so the
  // good image stays at 0x83 and is also the last hard disk.
  testing::UseDisks({(dir / "missing.img").string(), good.string() + "@1/2/x", tiny.string(), good.string()});
  EXPECT_FALSE(DrivePresent(0x80));
  EXPECT_FALSE(DrivePresent(0x81));
  EXPECT_FALSE(DrivePresent(0x82));
  EXPECT_TRUE(DrivePresent(0x83));
  EXPECT_EQ(LastHarddisk(), 0x83);
  // The flag is set here; in the next test, whose only unusable entry is a path that does not
  // exist, it stays false.
  EXPECT_TRUE(HarddiskAccessDenied());
}

TEST(DiskAccess, LastHarddiskSkipsGapsAndIsNoDiskWithoutDisks) {
  TempDir dir;
  const auto image = dir / "disk.img";
  testing::MakeImage(image, 8 * MiB);
  testing::UseDisks({image.string(), (dir / "none").string(), image.string()});
  // The result is the highest present number, 0x82, even though 0x81 between them is absent.
  EXPECT_EQ(LastHarddisk(), 0x82);
  EXPECT_FALSE(DrivePresent(0x81));
  EXPECT_FALSE(HarddiskAccessDenied());

  testing::UseDisks({});
  EXPECT_EQ(LastHarddisk(), NoDisk);
  EXPECT_FALSE(HarddiskAccessDenied());
  EXPECT_FALSE(DrivePresent(0));

  // The second list gives floppies, numbered from 0: the /dev/null entry makes drive 0 present and
  // the empty entry leaves drive 1 absent.
  testing::UseDisks({}, {"/dev/null", ""});
  EXPECT_TRUE(DrivePresent(0));
  EXPECT_FALSE(DrivePresent(1));
}

TEST(DiskAccess, TransfersReachTheRightBytesAlsoBeyondTwoGiB) {
  TempDir dir;
  const auto image = dir / "disk.img";
  testing::MakeImage(image, 3 * 1024 * MiB);
  testing::UseDisks({image.string()});
  // Sector 4,194,309 starts at byte 2,147,486,208, just past 2,147,483,648, so a signed 32-bit
  // byte offset would overflow here.
  const std::int32_t far = (1 << 22) + 5;  // byte position beyond 2^31
  SectorBuffer written{};
  // Byte i holds (i + 7) mod 256, so a shifted or partial transfer shows up as a mismatch.
  std::iota(written.begin(), written.end(), 7);
  WriteSector(0x80, far, written);
  // The flush comes before the test reads the file directly, outside the disk layer.
  FlushDisks();
  EXPECT_EQ(testing::ReadImageSector(image, static_cast<std::uint64_t>(far)), written);
  SectorBuffer read{};
  ReadSector(0x80, far, read);
  EXPECT_EQ(read, written);

  // Several sectors in one transfer land in order.
  std::vector<std::uint8_t> three(3 * 512);
  // Sector k of the buffer is filled with k + 1, so the first byte of each stored sector tells
  // which part of the buffer landed there.
  for (std::size_t i = 0; i < three.size(); ++i) three[i] = static_cast<std::uint8_t>(i / 512 + 1);
  TransferSectors(TransferDirection::Write, 0x80, 100, 3, three);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(testing::ReadImageSector(image, 100 + k)[0], k + 1);
}

TEST(DiskAccess, SectorThreeIsStoredScrambledWhenMarked) {
  TempDir dir;
  const auto image = dir / "disk.img";
  testing::MakeImage(image, 8 * MiB);
  testing::UseDisks({image.string()});

  SectorBuffer marked{};
  std::iota(marked.begin(), marked.end(), 0);
  // Bytes 510 and 511 holding 'C' and 'e' mark the sector; byte 509 is set to 5 and, like the
  // marker, is stored unchanged.
  marked[509] = 5;
  marked[510] = 'C';
  marked[511] = 'e';
  const SectorBuffer original = marked;
  WriteSector(0x80, 3, marked);
  EXPECT_EQ(marked, original) << "the caller's buffer stays plain";
  const SectorBuffer stored = testing::ReadImageSector(image, 3);
  // Stored byte i is original[i] ^ i ^ 0xA5 for i up to 508. Since iota put i & 0xFF in each byte,
  // every stored byte from 0 to 508 is 0xA5; for byte 300 that is 44 ^ 44 ^ 0xA5.
  for (int i = 0; i <= 508; ++i) ASSERT_EQ(stored[i], original[i] ^ (i & 0xFF) ^ 0xA5) << "byte " << i;
  EXPECT_EQ(stored[509], 5);
  EXPECT_EQ(stored[510], 'C');
  SectorBuffer back{};
  ReadSector(0x80, 3, back);
  // Reading back through the disk layer undoes the scrambling, so the caller gets the plain
  // sector.
  EXPECT_EQ(back, original);

  // Without the marker the sector is stored as it is.
  SectorBuffer plain{};
  plain.fill(0x11);
  WriteSector(0x80, 3, plain);
  EXPECT_EQ(testing::ReadImageSector(image, 3), plain);

  // In a range 2..4 only the middle sector is scrambled.
  std::vector<std::uint8_t> range(3 * 512, 0x22);
  std::copy(original.begin(), original.end(), range.begin() + 512);
  // Sector 2 of the range ends in "CC", so only the copy of the marked sector at offset 512 is
  // scrambled; the marker is judged per sector, not per transfer.
  std::fill_n(range.begin() + 510, 2, 'C');  // sector 2 "CC": not the marker
  TransferSectors(TransferDirection::Write, 0x80, 2, 3, range);
  EXPECT_EQ(testing::ReadImageSector(image, 2)[0], 0x22);
  EXPECT_EQ(testing::ReadImageSector(image, 3), stored);
  EXPECT_EQ(testing::ReadImageSector(image, 4)[0], 0x22);
  // As with WriteSector, the caller's range buffer is still plain after the write.
  EXPECT_TRUE(std::equal(original.begin(), original.end(), range.begin() + 512));
}

TEST(DiskAccess, ScrambleIsItsOwnInverseAndKeepsTheLastThreeBytes) {
  SectorBuffer sector{};
  std::iota(sector.begin(), sector.end(), 3);
  const SectorBuffer original = sector;
  // The mask depends only on the byte position, so a second call XORs the same values back.
  ScrambleSector(sector);
  EXPECT_EQ(sector[0], original[0] ^ 0xA5);
  EXPECT_EQ(sector[300], original[300] ^ (300 & 0xFF) ^ 0xA5);
  // The last three bytes, which hold the marker, stay as they are, so the marker is still readable
  // in the stored sector.
  EXPECT_TRUE(std::equal(sector.begin() + 509, sector.end(), original.begin() + 509));
  ScrambleSector(sector);
  EXPECT_EQ(sector, original);
}

class ChsTest : public ::testing::Test {
 protected:
  // The suffix geometry describes 100 × 16 × 63 = 100,800 sectors, more than the 16,384 of the 8
  // MiB file; conversions follow the geometry, while a write at sector 16384 fails as past the
  // end.
  void SetUp() override {
    testing::MakeImage(dir_ / "disk.img", 8 * MiB);
    testing::UseDisks({(dir_ / "disk.img").string() + "@100/16/63"});
  }
  TempDir dir_;
};

TEST_F(ChsTest, ConversionsBothWays) {
  EXPECT_EQ(LBAToCHS(0x80, 0), (TCHS{0, 0, 1}));
  EXPECT_EQ(LBAToCHS(0x80, 63), (TCHS{0, 1, 1}));
  // LBA 7254 converts as cylinder 7254 / 1008 = 7, head 7254 / 63 mod 16 = 115 mod 16 = 3, and
  // sector 7254 mod 63 + 1 = 10.
  EXPECT_EQ(LBAToCHS(0x80, 16 * 63 * 7 + 63 * 3 + 9), (TCHS{7, 3, 10}));
  EXPECT_EQ(CHSToLBA(0x80, 7, 3, 10), 16 * 63 * 7 + 63 * 3 + 9);
  // A cylinder equal to the cylinder count is accepted.
  EXPECT_EQ(CHSToLBA(0x80, 100, 0, 1), 100 * 16 * 63);
}

TEST_F(ChsTest, AddressesOutsideTheGeometryEndTheProcess) {
  // Each address breaks one bound: cylinder 101 exceeds the count of 100 that is still allowed,
  // head 16 is not below 16, sector 0 is below the 1-based start, and sector 64 is above 63.
  for (TCHS bad : {TCHS{101, 0, 1}, TCHS{0, 16, 1}, TCHS{0, 0, 0}, TCHS{0, 0, 64}}) {
    EXPECT_EXIT(CHSToLBA(0x80, bad), ::testing::ExitedWithCode(158), "Runtime error 158\nCHS address .* lies outside");
  }
}

TEST_F(ChsTest, InvalidDriveNumbersEndTheProcess) {
  // Drive 2 lies outside the floppy numbers 0 and 1, and 0x84 lies past the four hard-disk numbers
  // 0x80 to 0x83; both exit with code 201.
  EXPECT_EXIT(DrivePresent(2), ::testing::ExitedWithCode(201), "Runtime error 201");
  EXPECT_EXIT(GetGeometry(0x84), ::testing::ExitedWithCode(201), "Runtime error 201");
}

TEST_F(ChsTest, TransfersOnAbsentDisksOrPastTheEndFail) {
  SectorBuffer buffer{};
  // Reading fails with exit code 100 and writing with 101, whether the disk is absent or the
  // sector lies past the end of the file.
  EXPECT_EXIT(ReadSector(0x81, 0, buffer), ::testing::ExitedWithCode(100), "sector 0 of disk 0x81.*not present");
  EXPECT_EXIT(WriteSector(0x80, 16384, buffer), ::testing::ExitedWithCode(101), "writing sector 16384 of disk 0x80");
}

TEST(Program, MissingDiskLibraryIsReportedWithItsPath) {
  TempDir dir;
  // The program is copied alone into an empty directory, so the library it looks for beside itself
  // is not there; it exits with code 2 and prints the full path it tried.
  std::filesystem::copy_file(TALVERIN_PROGRAM, dir / "talverin");
  std::filesystem::permissions(dir / "talverin", std::filesystem::perms::owner_all);
  const auto result = testing::RunCommand("TALVERIN_DISKS= " + testing::Quote((dir / "talverin").string()));
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.output, "File not found: " + (dir / "VEZev.dll").string() + "\n");
}

}  // namespace
}  // namespace talverin
