// Sectors 1 to 6: byte-exact contents after initialisation and writes, reading back, and
// the rules that span two disks.
#include <gtest/gtest.h>

#include "disk/byte_order.h"
#include "model/data_sectors.h"
#include "model/track0.h"
#include "support/test_support.h"

namespace talverin {
namespace {

using testing::TempDir;
constexpr std::uint64_t MiB = 1024 * 1024;

// Two 64 MiB images become the two disks, 0x80 for images_[0] and 0x81 for images_[1]. Sector
// reads the image file directly, so checks see the bytes on disk and not what the disk layer
// returns.
class DataSectors : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 2; ++i) {
      images_[i] = dir_ / ("disk" + std::to_string(i) + ".img");
      testing::MakeImage(images_[i], 64 * MiB);
    }
    testing::UseDisks({images_[0].string(), images_[1].string()});
  }
  SectorBuffer Sector(int disk, std::uint64_t n) { return testing::ReadImageSector(images_[disk], n); }
  // Sector 3 as the disk holds it, unscrambled here by hand.
  SectorBuffer PlainPasswords(int disk) {
    SectorBuffer sector = Sector(disk, 3);
    // Each of bytes 0 to 508 is XORed with its index's low byte and 0xA5; byte 0 is XORed with
    // 0xA5, and byte 0xA5 with 0. Bytes 509 to 511 are left as they are, so the marker stays
    // readable.
    for (int i = 0; i <= 508; ++i) sector[i] ^= static_cast<std::uint8_t>((i & 0xFF) ^ 0xA5);
    return sector;
  }

  TempDir dir_;
  std::filesystem::path images_[2];
};

// Byte 509 holds the data format, 5 today as the update test reads back, and bytes 510 and 511 the
// 'C', 'e' marker.
SectorBuffer Marked(SectorBuffer sector) {
  sector[509] = 5;
  sector[510] = 'C';
  sector[511] = 'e';
  return sector;
}

TEST_F(DataSectors, InitialisedSectorsAreByteExact) {
  InitDataSectors(0x81);
  const TDiskGeometry geometry = GetGeometry(0x81);  // 130/16/63, LBA-assisted

  SectorBuffer table{};
  // Dummy entry: type 0xB0 on the last sector of the first track, one sector.
  const std::uint8_t dummy[16] = {0, 0, 63, 0, 0xB0, 0, 63, 0, 62, 0, 0, 0, 1, 0, 0, 0};
  // The dummy entry sits at offset 240, right before the names that begin at 256. The disk's
  // cylinders, total sectors and heads follow at 496, 498 and 502.
  std::copy(std::begin(dummy), std::end(dummy), table.begin() + 240);
  PutU16(table, 496, geometry.Cylinders);
  PutU32(table, 498, geometry.TotalSectors);
  PutU16(table, 502, geometry.Heads);
  EXPECT_EQ(Sector(1, 1), Marked(table));

  SectorBuffer images{};
  // Fifteen bootimage records of 32 bytes each: a name of 25 spaces, bytes 26 and 27 at 0xFF, byte
  // 29 at 1 and byte 31 holding the disk's own number, 0x81.
  for (int i = 0; i < 15; ++i) {
    std::fill_n(images.begin() + 32 * i, 25, ' ');
    images[32 * i + 26] = images[32 * i + 27] = 0xFF;
    images[32 * i + 29] = 1;
    images[32 * i + 31] = 0x81;
  }
  // Hot keys 0x3000 and 0x3200, and an autoboot value of 15 at byte 507, which ReadOptions returns
  // for a fresh install.
  PutU16(images, 502, 0x3000);
  PutU16(images, 504, 0x3200);
  images[507] = 15;
  EXPECT_EQ(Sector(1, 2), Marked(images));

  // Unscrambled, sector 3 is empty apart from the marker. The stored form must differ from that,
  // which shows the scrambling took place.
  EXPECT_EQ(PlainPasswords(1), Marked({}));
  EXPECT_NE(Sector(1, 3), Marked({})) << "sector 3 is stored scrambled";
  EXPECT_EQ(Sector(1, 4), Marked({}));
  SectorBuffer colors{};
  std::copy(DefaultColors.begin(), DefaultColors.end(), colors.begin() + 2);
  // Sector 5 holds no marker: only the default colours from byte 2 on.
  EXPECT_EQ(Sector(1, 5), colors);
  EXPECT_EQ(Sector(1, 6), Marked({}));
}

TEST_F(DataSectors, FreshOptionsAndBootimages) {
  InstallTrack0(0x80);
  const TBootOptions options = ReadOptions(0x80);
  EXPECT_EQ(options, TBootOptions{});
  EXPECT_EQ(options.Autoboot, 15);
  const BootimageSet set = ReadBootimages();
  for (const TBootimage& image : set.Images) {
    EXPECT_EQ(image.Name, "");
    EXPECT_EQ(image.BootDevice, 0x80);
    EXPECT_TRUE(image.FloppyBoot);
    EXPECT_EQ(image.Positions[0], (std::array<std::uint8_t, 4>{15, 15, 15, 15}));
  }
  EXPECT_EQ(set.Default, 0);
}

TEST_F(DataSectors, OptionsWriteByteExactAndReadBack) {
  InstallTrack0(0x80);
  TBootOptions options;
  options.Autoboot = 7;
  options.OldSelect = true;
  options.MBRChecksum = false;
  options.Hidden = true;
  options.FirstHotKey = 0x3B00;
  options.SecondHotKey = 0x3C00;
  options.Colors[13] = 0x2A;
  options.OpeningText = "AB\r\nCDE";
  options.ProgramPassword = "SECRETPASSWORD";  // 14: cut to 13
  WriteOptions(0x80, options);

  EXPECT_EQ(Sector(0, 0)[6] & 3, 2);
  const SectorBuffer images = Sector(0, 2);
  EXPECT_EQ(images[507], 7);
  EXPECT_EQ(images[501], 1);
  EXPECT_EQ(GetU16(images, 502), 0x3B00);
  EXPECT_EQ(GetU16(images, 504), 0x3C00);
  const SectorBuffer passwords = PlainPasswords(0);
  // The password lies in plain sector 3 at bytes 480 to 492, so only 13 bytes fit and the 14th
  // letter is dropped.
  EXPECT_EQ(std::string(passwords.begin() + 480, passwords.begin() + 493), "SECRETPASSWOR");
  const SectorBuffer colors = Sector(0, 5);
  EXPECT_EQ(colors[15], 0x2A);
  // The opening text starts at byte 32 of sector 5, and the rest of the sector is zeroed.
  EXPECT_EQ(std::string(colors.begin() + 32, colors.begin() + 39), "AB\r\nCDE");
  EXPECT_TRUE(std::all_of(colors.begin() + 39, colors.end(), [](auto b) { return b == 0; }));
  const SectorBuffer text = Sector(0, 6);
  EXPECT_EQ(text[496], 24);  // left
  EXPECT_EQ(text[497], 7);   // top
  EXPECT_EQ(text[498], 54);  // right
  EXPECT_EQ(text[499], 17);  // bottom

  TBootOptions expected = options;
  expected.ProgramPassword = "SECRETPASSWOR";
  EXPECT_EQ(ReadOptions(0x80), expected);

  // Without a first hot key the fixed fallback key is stored.
  options.FirstHotKey = 0;
  WriteOptions(0x80, options);
  // The fallback is 0x7200, and the second hot key is stored as 0.
  EXPECT_EQ(GetU16(Sector(0, 2), 502), 0x7200);
  EXPECT_EQ(GetU16(Sector(0, 2), 504), 0);
}

TEST(OpeningTextWindow, RectangleFromLinesAndWidth) {
  std::string big;
  // 21 lines of 40 characters give the widest case, 17,1 to 60,23; short, empty and one-letter
  // texts all keep the default window of 24,7 to 54,17.
  for (int line = 0; line < 21; ++line) big += (line ? "\r\n" : "") + std::string(40, 'x');
  struct Case {
    std::string text;
    TextWindow window;
  };
  for (const Case& c : {Case{"AB\r\nCDE", {24, 7, 54, 17}}, Case{big, {17, 1, 60, 23}}, Case{"", {24, 7, 54, 17}},
                        Case{"X", {24, 7, 54, 17}}}) {
    EXPECT_EQ(OpeningTextWindow(c.text), c.window) << c.text.size();
  }
}

TEST_F(DataSectors, LongOpeningTextSpansBothSectorsAndIsCut) {
  InstallTrack0(0x80);
  TBootOptions options;
  options.OpeningText = std::string(1000, 'T');
  WriteOptions(0x80, options);
  // Text runs from byte 32 to 511 of sector 5 (480 bytes) and from byte 0 to 495 of sector 6 (496
  // bytes): 480 + 496 = 976 characters, the last at offset 495.
  EXPECT_EQ(ReadOptions(0x80).OpeningText, std::string(976, 'T'));
  EXPECT_EQ(Sector(0, 6)[495], 'T');
}

TEST_F(DataSectors, StoredSizeThatDiffersEndsTheProcess) {
  InstallTrack0(0x80);
  SectorBuffer table = Sector(0, 1);
  // A stored total one sector larger than the disk's makes ReadOptions end the process with code
  // 154.
  PutU32(table, 498, GetGeometry(0x80).TotalSectors + 1);
  testing::WriteImageSector(images_[0], 1, table);
  EXPECT_EXIT(ReadOptions(0x80), ::testing::ExitedWithCode(154), "Runtime error 154\nthe size stored in track 0");
}

TEST_F(DataSectors, BootimagesOnTwoDisksFollowTheBootDiskRule) {
  InstallTrack0(0x80);
  InstallTrack0(0x81);
  Bootimages images{};
  images[0].Name = "Second disk";
  images[0].BootDevice = 0x81;
  images[0].ActiveSlot = 2;
  images[0].Positions[0] = {1, 15, 15, 15};
  images[0].Positions[1] = {0, 1, 15, 15};
  images[0].Password = "OPENSESAME";
  images[0].KeyBuffer[0] = 0x1C0D;
  images[0].Invisible = true;
  images[0].FloppyBoot = false;
  images[1].Name = "Floppy";
  images[1].BootDevice = 0;
  images[1].FloppyBoot = true;
  images[2].Name = "A name longer than twenty-five";
  images[2].BootDevice = 0x80;
  images[2].ActiveSlot = 0;
  WriteBootimages(images, 1);

  const SectorBuffer first = Sector(0, 2);
  const SectorBuffer second = Sector(1, 2);
  // Each disk holds its own copy of the records, and some bytes depend on which disk holds them.
  // Image 0 boots from 0x81, so byte 31 reads 0x81 on the first disk and 0x80 on the second, byte
  // 28 reads 4 there and 2 here, and byte 26 reads 0xF1 and 0x10.
  EXPECT_EQ(first[31], 0x81);
  EXPECT_EQ(second[31], 0x80);
  EXPECT_EQ(first[28], 4) << "not the boot disk";
  EXPECT_EQ(second[28], 2);
  EXPECT_EQ(first[26], 0xF1);
  EXPECT_EQ(second[26], 0x10);
  EXPECT_EQ(first[29], 2);
  EXPECT_EQ(first[32 + 31], 0) << "floppy boot disk number on every disk";
  EXPECT_EQ(second[32 + 31], 0);
  EXPECT_EQ(first[64 + 31], 0x80);
  EXPECT_EQ(second[64 + 31], 0xF3);
  // Names are cut to the 25-byte field.
  EXPECT_EQ(std::string(first.begin() + 64, first.begin() + 89), "A name longer than twenty");
  EXPECT_EQ(first[496], 3);
  // The default image, 1, is stored at byte 508 of sector 2 and also of unscrambled sector 3.
  EXPECT_EQ(first[508], 1);
  EXPECT_EQ(PlainPasswords(1)[508], 1);
  // Image 0's password starts plain sector 3 of the first disk, followed by a zero byte.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(PlainPasswords(0).data())), "OPENSESAME");
  // Image 0's first key lands at offset 0 of sector 4 on the second disk.
  EXPECT_EQ(GetU16(Sector(1, 4), 0), 0x1C0D);

  const BootimageSet back = ReadBootimages();
  EXPECT_EQ(back.Default, 1);
  EXPECT_EQ(back.Images[0], images[0]);
  EXPECT_EQ(back.Images[1].BootDevice, 0);
  EXPECT_EQ(back.Images[2].Name, "A name longer than twenty");
  EXPECT_EQ(back.Images[2].BootDevice, 0x80);
}

TEST_F(DataSectors, BootManagerTableKeepsNamesDummyAndGeometry) {
  InstallTrack0(0x80);
  const SectorBuffer before = Sector(0, 1);
  BootManagerRows rows{};
  rows[0] = {true, 2048, 10239, 0x06, "SIXTEEN-CHARS-OK"};
  rows[14] = {false, 20480, 40959, 0x83, "linux"};
  WriteBootManagerTable(0x80, rows);
  const SectorBuffer after = Sector(0, 1);
  EXPECT_EQ(std::string(after.begin() + 256, after.begin() + 272), "SIXTEEN-CHARS-OK");
  // Writing rows leaves the dummy entry (bytes 240 to 255) and the stored geometry (496 on) as
  // they were.
  EXPECT_TRUE(std::equal(before.begin() + 240, before.begin() + 256, after.begin() + 240)) << "dummy entry";
  EXPECT_TRUE(std::equal(before.begin() + 496, before.end(), after.begin() + 496));
  EXPECT_EQ(ReadBootManagerTable(0x80), rows);

  // Emptying a row keeps its name bytes on disk but reads back without a name.
  rows[14] = {};
  WriteBootManagerTable(0x80, rows);
  // Emptying a row leaves its old name bytes on disk at 256 + 16 * 14.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Sector(0, 1).data()) + 256 + 16 * 14, 5), "linux");
  EXPECT_EQ(ReadBootManagerTable(0x80)[14], TPartitionRow{});
}

TEST_F(DataSectors, UpdateBringsOldSectorsToTheCurrentFormat) {
  InstallTrack0(0x80);
  // An old installation: format 1 everywhere, hot keys of format 1, keys that format 1 did not have.
  for (int s : {1, 2, 4, 6}) {
    SectorBuffer sector = Sector(0, s);
    sector[509] = 1;
    if (s == 4) sector[0] = 0x99;
    testing::WriteImageSector(images_[0], s, sector);
  }
  SectorBuffer colors = Sector(0, 5);
  colors[2] = 0x12;
  testing::WriteImageSector(images_[0], 5, colors);
  UpdateDataSectors(0x80);
  // After the update the format is 5, the hot key is the fallback 0x7200, sectors 4 and 6 hold
  // only the marker, and sector 5 is reset to the default colours.
  EXPECT_EQ(DataFormat(0x80), 5);
  EXPECT_EQ(GetU16(Sector(0, 2), 502), 0x7200);
  EXPECT_EQ(Sector(0, 4), Marked({}));
  SectorBuffer expectedColors{};
  std::copy(DefaultColors.begin(), DefaultColors.end(), expectedColors.begin() + 2);
  EXPECT_EQ(Sector(0, 5), expectedColors) << "no marker on sector 5: zeroed, default colours";
  EXPECT_EQ(Sector(0, 6), Marked({}));
}

// Main code versions 10 to 17 kept 13 colour attributes from byte 2 of sector 5 on: they are
// the first 13 of today's 14, except the menu's (the 9th), which goes back to its default.
TEST_F(DataSectors, UpdateTakesThirteenColoursOfMainCode10To17) {
  InstallTrack0(0x80);
  // Sectors 7 to 16 are cleared, and the main code version is then stored at byte 509 of sector 16
  // with the 'C', 'e' marker.
  for (int s = 7; s <= 16; ++s) testing::WriteImageSector(images_[0], s, SectorBuffer{});
  SectorBuffer mainCode{};
  mainCode[509] = 15;  // main code version 15
  mainCode[510] = 'C';
  mainCode[511] = 'e';
  testing::WriteImageSector(images_[0], 16, mainCode);
  SectorBuffer colors = Sector(0, 5);
  for (int i = 0; i < 14; ++i) colors[2 + i] = static_cast<std::uint8_t>(0xA0 + i);
  testing::WriteImageSector(images_[0], 5, colors);
  ASSERT_EQ(MainCodeVersion(0x80), 15);

  UpdateDataSectors(0x80);
  const SectorBuffer after = Sector(0, 5);
  const std::vector<std::uint8_t> stored(after.begin() + 2, after.begin() + 16);
  // Indices 0 to 7 and 9 to 12 are kept. Index 8 goes back to 0x1E, and index 13, beyond the old
  // 13, takes 0x4F instead of the 0xAD written there.
  const std::vector<std::uint8_t> expected = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                              0x1E, 0xA9, 0xAA, 0xAB, 0xAC, 0x4F};
  EXPECT_EQ(stored, expected);
}

TEST_F(DataSectors, LastBootedImageComesFromTheFirstDisk) {
  InstallTrack0(0x80);
  SectorBuffer images = Sector(0, 2);
  // The last booted image is byte 506 of sector 2, read from the first disk only.
  images[506] = 9;
  testing::WriteImageSector(images_[0], 2, images);
  EXPECT_EQ(LastBootedImage(), 9);
}

}  // namespace
}  // namespace talverin
