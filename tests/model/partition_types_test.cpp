// Partition type names, the extended types, and filesystem recognition from boot sectors
// made by mkfs.fat and read back through the disk layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

#include "disk/byte_order.h"
#include "disk/disk_access.h"
#include "model/partition_types.h"
#include "support/test_support.h"

namespace talverin {
namespace {

using testing::TempDir;

// Resizing pads a shorter row with spaces up to TypeNameWidth and would also cut a longer one to
// that width, so the expected text always has the width TypeName gives.
std::string Padded(std::string text) {
  text.resize(TypeNameWidth, ' ');
  return text;
}

// ---- type names -------------------------------------------------------------------------

TEST(PartitionTypeTable, KeepsItsOrderIncludingTheUnsortedRows) {
  // Rows stay in table order rather than sorted by id: "4E" appears at 30 and 31, and "56" at 38
  // and 40 with "5C" between them, so a lookup that stopped at the first match would give
  // different names.
  EXPECT_EQ(PartitionTypeTable.front(), "00: Unused");
  EXPECT_EQ(PartitionTypeTable.back(), "FF: Xenix Bad Block Table");
  EXPECT_EQ(PartitionTypeTable[30], "4E: QNX 2.Part");
  EXPECT_EQ(PartitionTypeTable[31], "4E: QNX 3.Part");
  EXPECT_EQ(PartitionTypeTable[38], "56: GoldenBow");
  EXPECT_EQ(PartitionTypeTable[39], "5C: Priam EDisk");
  EXPECT_EQ(PartitionTypeTable[40], "56: Golden Bow");
  EXPECT_EQ(PartitionTypeTable[65], "B0: TALVERIN Dummy");
  EXPECT_EQ(PartitionTypeTable[77], "EB: BeOS");
  EXPECT_EQ(PartitionTypeTable[78], "E4: Speed Stor extended");
}

// One parameter row: the type id and the unpadded row text TypeName should produce for it.
struct TypeNameCase {
  std::uint8_t id;
  const char* name;
};

class TypeNameTest : public ::testing::TestWithParam<TypeNameCase> {};

// For ids with two rows, the later row wins, so 0x56 gives "56: Golden Bow" (index 40) and not
// "56: GoldenBow" (index 38).
TEST_P(TypeNameTest, IsTheLastMatchingRowPaddedTo25) {
  const std::string name = TypeName(GetParam().id);
  EXPECT_EQ(name, Padded(GetParam().name));
  EXPECT_EQ(name.size(), 25u);
}

// The name generator takes the first two characters, the hex id, as the case's name, so every id
// listed here must be unique or gtest rejects the suite.
INSTANTIATE_TEST_SUITE_P(
    Rows, TypeNameTest,
    ::testing::Values(TypeNameCase{0x00, "00: Unused"}, TypeNameCase{0x4E, "4E: QNX 3.Part"},
                      TypeNameCase{0x56, "56: Golden Bow"}, TypeNameCase{0x5C, "5C: Priam EDisk"},
                      TypeNameCase{0xB0, "B0: TALVERIN Dummy"}, TypeNameCase{0xE4, "E4: Speed Stor extended"},
                      TypeNameCase{0xEB, "EB: BeOS"}, TypeNameCase{0xFF, "FF: Xenix Bad Block Table"},
                      // a row of the full width gets no padding
                      TypeNameCase{0x0C, "0C: FAT 32 bit (BIOS-Ext)"},
                      // unknown types: upper-case hex digits
                      TypeNameCase{0x4F, "4F: ???"}, TypeNameCase{0x0D, "0D: ???"}, TypeNameCase{0xAB, "AB: ???"}),
    [](const auto& info) { return std::string(info.param.name).substr(0, 2); });

// Building a map from hex prefix to row, where later rows overwrite earlier ones, gives the same
// last-row rule as TypeName and checks it against all 256 ids.
TEST(TypeName, EveryTypeGetsItsLastRowOrTheUnknownText) {
  std::map<std::string, std::string_view> lastRow;
  for (std::string_view row : PartitionTypeTable) lastRow[std::string(row.substr(0, 2))] = row;
  // Two prefixes occur twice, so the map has two fewer entries than the table has rows.
  EXPECT_EQ(lastRow.size(), PartitionTypeRowCount - 2);  // "4E" and "56" occur twice
  for (int id = 0; id <= 0xFF; ++id) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", id);
    const auto row = lastRow.find(hex);
    const std::string expected = row != lastRow.end() ? std::string(row->second) : std::string(hex) + ": ???";
    EXPECT_EQ(TypeName(static_cast<std::uint8_t>(id)), Padded(expected)) << hex;
  }
}

// Only 0x05 and 0x0F are extended; every other byte value, including 0x85, must report false.
TEST(ExtendedTypes, AreExactly05And0F) {
  for (int id = 0; id <= 0xFF; ++id) {
    EXPECT_EQ(ExtendedTypes.contains(static_cast<std::uint8_t>(id)), id == 0x05 || id == 0x0F) << id;
  }
}

// ---- filesystem recognition -------------------------------------------------------------

constexpr std::int32_t kFat12Start = 2048, kFat12Sectors = 8192;     // 4 MiB, 16-bit total
// 98304 does not fit in 16 bits, so this volume's total can only come from the 32-bit field.
constexpr std::int32_t kFat16Start = 10240, kFat16Sectors = 98304;   // 48 MiB, 32-bit total
constexpr std::int32_t kFat32Start = 108544, kFat32Sectors = 81920;  // 40 MiB
constexpr std::int32_t kLiloStart = 190464;
constexpr std::int32_t kEmptyStart = 192512;
// The FAT12 total fits in 16 bits and the FAT16 total does not, so between them both total fields
// are exercised.
static_assert(kFat12Sectors < 0x10000 && kFat16Sectors >= 0x10000, "both totals are read");
// 13 × 16065 = 208845 sectors: the last partition ends at 192512, so kEmptyStart lies on disk but
// is never written.
constexpr std::uint64_t kDiskSectors = 13 * 255 * 63;  // whole cylinders of 255/63

// mkfs.fat counts its size in 1 KiB blocks, hence sectors / 2 (8192 sectors become 4096 blocks).
// -h and --offset both take the partition start, so the boot sector records its hidden sectors and
// is written inside the image at that sector.
void MakeFat(const std::filesystem::path& image, int bits, const std::string& label, std::int32_t start,
             std::int32_t sectors) {
  // With one sector per cluster, the 40 MiB volume has enough clusters to be formatted as FAT32.
  const std::string options = bits == 32 ? " -s 1" : "";
  const auto result = testing::RunCommand("mkfs.fat -F " + std::to_string(bits) + options + " -n " +
                                          testing::Quote(label) + " -h " + std::to_string(start) +
                                          " --offset=" + std::to_string(start) + " " + testing::Quote(image.string()) +
                                          " " + std::to_string(sectors / 2));
  // A failed ASSERT only returns from this helper. The test suite setup then goes on with a partly
  // built image, and mkfs.fat's output is printed.
  ASSERT_EQ(result.exitCode, 0) << result.output;
}

// The sector has "LILO" at offset 2 and the 55 AA signature at 510/511, and nothing else that a
// FAT check could match.
SectorBuffer LiloSector() {
  SectorBuffer sector{};
  sector[0] = 0xFA;  // a little code, then the loader's magic at offset 2
  sector[1] = 0xEB;
  std::memcpy(sector.data() + 2, "LILO", 4);
  PutU16(sector, 6, 0x0001);
  sector[510] = 0x55;
  sector[511] = 0xAA;
  return sector;
}

// One disk with a FAT12, a FAT16 and a FAT32 partition made by mkfs.fat, a partition whose
// first sector is a LILO boot sector, and an unwritten area.
class FileSystemInfoTest : public ::testing::Test {
 protected:
  // The image is built once per test suite. It is kept in statics because SetUpTestSuite and
  // TearDownTestSuite are static.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    image_ = *dir_ / "disk.img";
    testing::MakeImage(image_, kDiskSectors * 512);
    // The starts and sizes repeat the k* constants. The fourth partition is a 2048-sector type-83
    // area that receives the LILO sector, and nothing maps kEmptyStart.
    testing::Sfdisk(image_, "label: dos\n"
                            "start=2048, size=8192, type=1\n"
                            "start=10240, size=98304, type=6\n"
                            "start=108544, size=81920, type=b\n"
                            "start=190464, size=2048, type=83\n");
    MakeFat(image_, 12, "BOOT12", kFat12Start, kFat12Sectors);
    MakeFat(image_, 16, "MY DISK", kFat16Start, kFat16Sectors);
    MakeFat(image_, 32, "DATA32", kFat32Start, kFat32Sectors);
    // This is written after the mkfs.fat runs, directly into the image file at the fourth
    // partition's first sector.
    testing::WriteImageSector(image_, kLiloStart, LiloSector());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Each test points the disk layer at the shared image again, so disk 0x80 reads it.
  void SetUp() override { testing::UseDisks({image_.string()}); }

  // Reads straight from the image file, without going through the disk layer, to get a real boot
  // sector that a test can alter in memory.
  static SectorBuffer Sector(std::int32_t lba) { return testing::ReadImageSector(image_, lba); }

  // Held by pointer so that it lives from SetUpTestSuite until TearDownTestSuite deletes it.
  static inline TempDir* dir_ = nullptr;
  static inline std::filesystem::path image_;
};

TEST_F(FileSystemInfoTest, RecognisesTheVolumesMkfsFatMade) {
  // GetFileSystemInfo reads the sector at the given LBA of disk 0x80 and returns the kind, the
  // larger sector total and the label.
  EXPECT_EQ(GetFileSystemInfo(0x80, kFat12Start), (TFileSystemInfo{TFileSystemKind::Fat12, kFat12Sectors, "BOOT12"}));
  // the space inside the label goes as well
  EXPECT_EQ(GetFileSystemInfo(0x80, kFat16Start), (TFileSystemInfo{TFileSystemKind::Fat16, kFat16Sectors, "MYDISK"}));
  // The FAT32 label is read from its own place in the FAT32 layout, yet it still comes back
  // without padding.
  EXPECT_EQ(GetFileSystemInfo(0x80, kFat32Start), (TFileSystemInfo{TFileSystemKind::Fat32, kFat32Sectors, "DATA32"}));
  // LILO is recognised by kind only: no sector count and no label are read.
  EXPECT_EQ(GetFileSystemInfo(0x80, kLiloStart), (TFileSystemInfo{TFileSystemKind::Lilo, 0, ""}));
  // An unwritten sector has no 55 AA, so it reports NoSignature rather than Unrecognised.
  EXPECT_EQ(GetFileSystemInfo(0x80, kEmptyStart), (TFileSystemInfo{TFileSystemKind::NoSignature, 0, ""}));
  // the MBR carries the signature but no filesystem
  EXPECT_EQ(GetFileSystemInfo(0x80, 0), (TFileSystemInfo{TFileSystemKind::Unrecognised, 0, ""}));
}

// mtools reads the same boot sectors: its totals are ours, and its label without spaces.
TEST_F(FileSystemInfoTest, AgreesWithMinfo) {
  for (std::int32_t start : {kFat12Start, kFat16Start, kFat32Start}) {
    // mtools' "@@" suffix takes a byte offset. The start is widened to 64 bits before multiplying,
    // for example 108544 × 512 = 55574528.
    const auto minfo = testing::RunCommand("minfo -i " + testing::Quote(image_.string() + "@@" +
                                                                        std::to_string(std::int64_t{start} * 512)));
    ASSERT_EQ(minfo.exitCode, 0) << minfo.output;
    const TFileSystemInfo info = GetFileSystemInfo(0x80, start);
    // minfo shows the 32-bit total only when the 16-bit one is 0
    const bool fitsSmall = info.Sectors < 0x10000;
    // For FAT12 the check is "small size: 8192 sectors". For FAT16 (98304 sectors) the small size
    // must read 0 and the big size 98304.
    EXPECT_NE(minfo.output.find("small size: " + std::to_string(fitsSmall ? info.Sectors : 0) + " sectors"),
              std::string::npos)
        << minfo.output;
    if (!fitsSmall) {
      EXPECT_NE(minfo.output.find("big size: " + std::to_string(info.Sectors) + " sectors"), std::string::npos)
          << minfo.output;
    }
    // The label follows the 12-character prefix `disk label="`.
    const auto labelAt = minfo.output.find("disk label=\"");
    ASSERT_NE(labelAt, std::string::npos) << minfo.output;
    // The eleven bytes of the label field are taken with their padding and then stripped of
    // spaces, so "MY DISK    " becomes "MYDISK", matching GetFileSystemInfo.
    std::string label = minfo.output.substr(labelAt + 12, 11);
    std::erase(label, ' ');
    EXPECT_EQ(info.Label, label);
  }
}

// Boot sectors changed by hand from the mkfs.fat ones.
struct KindCase {
  // Used as the generated test name.
  const char* name;
  std::int32_t base;  // the partition whose boot sector is changed
  // Byte offset within the sector where the bytes are written.
  std::size_t offset;
  // A std::string, so that NUL bytes can be held when it is built with an explicit length.
  std::string bytes;
  // The kind FileSystemKind must report for the altered sector.
  TFileSystemKind kind;
};

// Deriving from the fixture lets each case start from a real mkfs.fat or LILO sector in the shared
// image.
class FileSystemKindTest : public FileSystemInfoTest, public ::testing::WithParamInterface<KindCase> {};

// FileSystemKind classifies a buffer in memory. Only the copy is changed, so the image stays as
// built for the other cases.
TEST_P(FileSystemKindTest, FollowsTheOrderOfTheTests) {
  const KindCase& c = GetParam();
  SectorBuffer sector = Sector(c.base);
  std::copy(c.bytes.begin(), c.bytes.end(), sector.begin() + static_cast<std::ptrdiff_t>(c.offset));
  EXPECT_EQ(FileSystemKind(sector), c.kind);
}

// Taken together, the cases show the signature must be exactly 55 AA at 510. The type text at 54
// must be "FAT12   " or "FAT16   ", upper case and space-padded, and it is checked before the
// FAT32 test. Any FAT result beats "LILO" at offset 2. "LILO" must be upper case.
INSTANTIATE_TEST_SUITE_P(
    Sectors, FileSystemKindTest,
    ::testing::Values(
        KindCase{"fat16_without_signature", kFat16Start, 510, std::string("\x55\x00", 2), TFileSystemKind::NoSignature},
        KindCase{"signature_reversed", kFat16Start, 510, "\xAA\x55", TFileSystemKind::NoSignature},
        KindCase{"fat_and_five_spaces", kFat16Start, 54, "FAT     ", TFileSystemKind::Unrecognised},
        KindCase{"lower_case_type_text", kFat12Start, 54, "fat12   ", TFileSystemKind::Unrecognised},
        KindCase{"type_text_without_padding", kFat16Start, 54, std::string("FAT16\0\0\0", 8),
                 TFileSystemKind::Unrecognised},
        KindCase{"fat32_text_at_54_is_not_fat32", kFat16Start, 54, "FAT32   ", TFileSystemKind::Unrecognised},
        KindCase{"fat12_text_wins_over_fat32_text", kFat32Start, 54, "FAT12   ", TFileSystemKind::Fat12},
        KindCase{"fat16_text_wins_over_lilo", kFat16Start, 2, "LILO", TFileSystemKind::Fat16},
        KindCase{"fat32_wins_over_lilo", kFat32Start, 2, "LILO", TFileSystemKind::Fat32},
        KindCase{"lilo_without_signature", kLiloStart, 511, std::string("\0", 1), TFileSystemKind::NoSignature},
        KindCase{"lilo_lower_case", kLiloStart, 2, "lilo", TFileSystemKind::Unrecognised}),
    [](const auto& info) { return std::string(info.param.name); });

// A span shorter than 512 bytes cannot hold byte 511, so 511 bytes or none at all report
// NoSignature even when the first bytes match LILO.
TEST(FileSystemKind, ImagesShorterThanASectorHaveNoSignature) {
  SectorBuffer full = LiloSector();
  EXPECT_EQ(FileSystemKind(full), TFileSystemKind::Lilo);
  EXPECT_EQ(FileSystemKind(std::span(full).first(511)), TFileSystemKind::NoSignature);
  EXPECT_EQ(FileSystemKind({}), TFileSystemKind::NoSignature);
  // A 100-byte span yields a default TFileSystemInfo with no kind, count or label filled in.
  EXPECT_EQ(FileSystemInfoOf(std::span(full).first(100)), TFileSystemInfo{});
}

// The 16-bit total sits at offset 19 and the 32-bit total at 32. The larger of the two is taken
// and capped at INT32_MAX, so 0x80000000 (2147483648) becomes 2147483647.
TEST_F(FileSystemInfoTest, SectorsAreTheLargerTotal) {
  struct {
    std::int32_t base;
    std::uint16_t total16;
    std::uint32_t total32;
    std::int32_t sectors;
  } cases[] = {
      {kFat32Start, 0, 8'000'000, 8'000'000},
      {kFat12Start, 60000, 1000, 60000},  // a stale 32-bit total below the 16-bit one
      {kFat16Start, 2000, 70000, 70000},
      {kFat12Start, 0, 0, 0},
      // beyond the largest sector number: held there instead of turning negative
      {kFat16Start, 0, 0x80000000u, std::numeric_limits<std::int32_t>::max()},
      {kFat32Start, 0xFFFF, 0xFFFFFFFFu, std::numeric_limits<std::int32_t>::max()},
  };
  // Each case rewrites both totals in a fresh copy, so whatever mkfs.fat stored does not leak into
  // the result.
  for (const auto& c : cases) {
    SectorBuffer sector = Sector(c.base);
    PutU16(sector, 19, c.total16);
    PutU32(sector, 32, c.total32);
    EXPECT_EQ(FileSystemInfoOf(sector).Sectors, c.sectors) << c.total16 << " " << c.total32;
  }
}

// The label sits at 43 in FAT12/16 and at 71 in FAT32, and the OEM name is the 8 bytes at offset
// 3. The label loses every space and zero. When nothing is left, the OEM name is used, losing its
// zeros but keeping its spaces.
TEST_F(FileSystemInfoTest, LabelLosesSpacesAndZerosAndFallsBackToTheOemName) {
  struct {
    std::int32_t base;
    std::size_t labelOffset;
    std::string label;  // 11 bytes
    std::string oemName;  // 8 bytes
    std::string expected;
  } cases[] = {
      {kFat12Start, 43, "           ", "MSDOS5.0", "MSDOS5.0"},
      {kFat12Start, 43, "           ", "IBM  3.3", "IBM  3.3"},  // spaces of the OEM name stay
      {kFat16Start, 43, " A B C D E ", "MSDOS5.0", "ABCDE"},
      {kFat32Start, 71, "           ", std::string("MS\0DOS\0\0", 8), "MSDOS"},
      // stored without a terminator or with zeros in it: zeros never reach the name
      {kFat16Start, 43, std::string("AB\0\0\0\0\0\0\0\0\0", 11), "MSDOS5.0", "AB"},
      {kFat32Start, 71, std::string(11, '\0'), "mkfs.fat", "mkfs.fat"},
      {kFat12Start, 43, std::string(11, '\0'), std::string(8, '\0'), ""},
      {kFat12Start, 43, "\xE1\x84\x94XXXXXXXX", "MSDOS5.0", "\xE1\x84\x94XXXXXXXX"},  // OEM bytes kept as they are
  };
  // Writing both fields into each fresh copy decides which one the result comes from.
  for (const auto& c : cases) {
    SectorBuffer sector = Sector(c.base);
    std::copy(c.label.begin(), c.label.end(), sector.begin() + static_cast<std::ptrdiff_t>(c.labelOffset));
    std::copy(c.oemName.begin(), c.oemName.end(), sector.begin() + 3);
    EXPECT_EQ(FileSystemInfoOf(sector).Label, c.expected) << c.label;
  }
}

// Sector counts and labels are read only for the FAT kinds, whatever bytes sit at their offsets.
TEST_F(FileSystemInfoTest, OtherKindsCarryNoSectorsAndNoLabel) {
  // A FAT boot sector whose type text is not recognised keeps its totals and label unread.
  SectorBuffer sector = Sector(kFat16Start);
  // "FAT" with five spaces is not a recognised type text, so the FAT16 volume's real totals and
  // label are ignored.
  std::memcpy(sector.data() + 54, "FAT     ", 8);
  EXPECT_EQ(FileSystemInfoOf(sector), (TFileSystemInfo{TFileSystemKind::Unrecognised, 0, ""}));
  sector = Sector(kFat32Start);
  // Clearing byte 511 breaks the 55 AA signature, which is checked before anything else.
  sector[511] = 0;
  EXPECT_EQ(FileSystemInfoOf(sector), (TFileSystemInfo{TFileSystemKind::NoSignature, 0, ""}));
  sector = LiloSector();
  // A total and a label are planted in the LILO sector, yet the result stays zero and empty.
  PutU32(sector, 32, 12345);
  std::memcpy(sector.data() + 43, "SOMELABEL  ", 11);
  EXPECT_EQ(FileSystemInfoOf(sector), (TFileSystemInfo{TFileSystemKind::Lilo, 0, ""}));
}

}  // namespace
}  // namespace talverin
