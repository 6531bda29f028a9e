// The boot code booted for real: disk images made through the library, run in QEMU with
// SeaBIOS; test boot sectors in the partitions report how they were started.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "boot/qemu_harness.h"
#include "disk/byte_order.h"
#include "disk/keyboard_codes.h"
#include "model/data_sectors.h"
#include "model/track0.h"
#include "support/test_support.h"

namespace talverin {
namespace {

using testing::QemuDisk;
using testing::QemuMachine;
using testing::QemuOptions;
using testing::TempDir;

// Small disks with a geometry the BIOS uses as it is (no translation), so that the CHS
// addresses the library writes are the ones the boot code reads with.
constexpr int kCylinders = 20;
constexpr int kHeads = 16;
constexpr int kSectors = 63;
// Sectors per cylinder: 16 heads × 63 sectors = 1008. Each partition spans two cylinders, 2016
// sectors. PartitionStart gives 1008, 3024, 5040 and 7056, so the last partition ends at sector
// 9071, well inside the 20 × 1008 = 20160 sectors of each disk.
constexpr std::int32_t kCylinderSectors = kHeads * kSectors;
constexpr std::int32_t kPartitionSectors = 2 * kCylinderSectors;
// Partition n (0..3) starts at cylinder 1 + 2n.
constexpr std::int32_t PartitionStart(int n) { return kCylinderSectors + n * kPartitionSectors; }

// Runs nasm in flat-binary mode on a source under tests/boot and returns the bytes it wrote. The
// output file name carries a hash of the source and its defines, so assemblies with different
// defines write separate files in the same folder. A non-zero exit code fails the test without
// stopping it.
std::vector<std::uint8_t> Assemble(const TempDir& dir, const std::string& source, const std::string& defines = "") {
  const auto output = dir / ("assembled" + std::to_string(std::hash<std::string>{}(source + defines)) + ".bin");
  const auto result = testing::RunCommand("nasm -f bin " + defines + " -o " + testing::Quote(output.string()) + " " +
                                          testing::Quote(std::string(TALVERIN_SOURCE_DIR) + "/tests/boot/" + source));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return testing::ReadFileBytes(output);
}

// The report sector with its eight-character label.
std::vector<std::uint8_t> ReportSector(const TempDir& dir, const std::string& label) {
  // The assembled report sector is patched in memory: the label goes into its bytes 3 to 10, and
  // the rest is used as nasm produced it.
  auto sector = Assemble(dir, "report_sector.asm");
  std::string padded = label;
  // Shorter labels are padded with blanks and longer ones are cut, so the field is always eight
  // characters. The "BOOT (.{8})" pattern in ParseReport depends on that width.
  padded.resize(8, ' ');
  std::copy(padded.begin(), padded.end(), sector.begin() + 3);
  return sector;
}

// Two upper-case hex digits per byte, high nibble first, with no separators. For example {0x80,
// 0x0A} gives "800A". This is the form the report lines use, so the strings can be compared
// directly.
std::string Hex(std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (auto byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// What a report sector printed.
struct Report {
  // Set only when a "BOOT" line was seen, that is, when some report sector actually ran.
  bool booted = false;
  std::string label;
  // The DL value the started sector received; it stays -1 when no BOOT line arrived.
  int drive = -1;
  std::string entry;                 // hex
  std::map<int, std::string> mbrs;   // drive -> sector 0 in hex
  // The raw text after "KEYS=", compared as a whole string by the tests.
  std::string keys;
  // True only once the closing "END" line arrived, so a truncated report can be told apart from a
  // finished one.
  bool complete = false;
};

// Scans the emulator's debug output line by line. Each pattern has to match the whole line, and
// lines that match none are ignored. If a kind of line appears twice, the later one overwrites the
// earlier, except for MBR lines, which are kept per drive.
Report ParseReport(const std::string& output) {
  Report report;
  std::istringstream lines(output);
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, match, std::regex("BOOT (.{8}) DL=([0-9A-F]{2})"))) {
      report.booted = true;
      report.label = match[1];
      // Removes the padding blanks, so "D1P3    " becomes "D1P3". An all-blank label becomes
      // empty, because npos + 1 wraps to 0.
      report.label.erase(report.label.find_last_not_of(' ') + 1);
      report.drive = std::stoi(match[2], nullptr, 16);
    } else if (std::regex_match(line, match, std::regex("ENTRY=([0-9A-F]*)"))) {
      report.entry = match[1];
    } else if (std::regex_match(line, match, std::regex("MBR([0-9A-F]{2})=([0-9A-F]*)"))) {
      // The two hex digits after "MBR" are the drive number, so "MBR81=..." is stored under key
      // 0x81.
      report.mbrs[std::stoi(match[1], nullptr, 16)] = match[2];
    } else if (std::regex_match(line, match, std::regex("KEYS=(.*)"))) {
      report.keys = match[1];
    } else if (line == "END") {
      report.complete = true;
    }
  }
  return report;
}

// A test machine: disk images in a private folder, partitioned through the library, with a
// report sector in each partition labelled "D<disk>P<partition>" (e.g. "D1P3").
class BootTest : public ::testing::Test {
 public:
  // Appends to images_ instead of replacing it; tests that call it again in a loop clear images_
  // first. Each image is 20160 sectors of 512 bytes, and UseDisks is called before any library
  // write so that the drive numbers the library uses refer to these files.
  void MakeDisks(int count) {
    std::vector<std::string> entries;
    for (int disk = 0; disk < count; ++disk) {
      images_.push_back(dir_ / ("disk" + std::to_string(disk) + ".img"));
      testing::MakeImage(images_.back(), static_cast<std::uint64_t>(kCylinders) * kCylinderSectors * 512);
      entries.push_back(images_.back().string() + "@" + std::to_string(kCylinders) + "/" + std::to_string(kHeads) +
                        "/" + std::to_string(kSectors));
    }
    testing::UseDisks(entries);
    for (int disk = 0; disk < count; ++disk) {
      MbrRows rows{};
      for (int n = 0; n < 4; ++n) {
        // Only the first row starts out bootable. Each row covers exactly its two cylinders; for n
        // = 1 that is sectors 3024 to 5039.
        rows[n] = TPartitionRow{.Bootable = n == 0, .StartSector = PartitionStart(n),
                                .EndSector = PartitionStart(n) + kPartitionSectors - 1, .TypeID = 0x83, .Name = {}};
        // The report sector goes straight into the image file at the partition's first sector,
        // which is where a booted MBR loads it from.
        testing::WriteImageSector(images_[disk], PartitionStart(n),
                                  ReportSector(dir_, "D" + std::to_string(disk + 1) + "P" + std::to_string(n + 1)));
      }
      // The table is written through the library last, once all four report sectors are in place.
      WriteMBRTable(Drive(disk), rows);
    }
  }

  // Maps the disk index onto consecutive drive numbers, counting up from FirstHarddisk.
  static DriveNumber Drive(int disk) { return static_cast<DriveNumber>(FirstHarddisk + disk); }

  // Reads the table back through the library and leaves exactly one row bootable. A slot outside
  // 0..3 leaves none bootable.
  void SetActive(int disk, int slot) {
    auto rows = ReadMBRTable(Drive(disk));
    for (int n = 0; n < 4; ++n) rows[n].Bootable = n == slot;
    WriteMBRTable(Drive(disk), rows);
  }

  // Sector and PutSector work on the image file directly, bypassing the library. This lets tests
  // inspect what was written or plant damaged data behind the library's back.
  SectorBuffer Sector(int disk, std::uint64_t sector) const { return testing::ReadImageSector(images_[disk], sector); }
  void PutSector(int disk, std::uint64_t sector, const SectorBuffer& bytes) {
    testing::WriteImageSector(images_[disk], sector, bytes);
  }

  // One QEMU disk per image, in images_ order and with the same fixed geometry. No floppy is
  // added, so the machine boots from the first disk.
  QemuOptions Machine() const {
    QemuOptions options;
    for (const auto& image : images_) options.disks.push_back(QemuDisk{image, {{kCylinders, kHeads, kSectors}}});
    return options;
  }

  // Boots from a floppy whose boot sector starts sector 0 of `drive` with DL = drive, with
  // or without the INT 13h extensions seen by the code it starts, and with the first
  // `failedWrites` write calls refused.
  QemuOptions ChainTo(DriveNumber drive, bool hideExtensions, int failedWrites = 0) {
    // The chain sector is assembled with the target drive as a define written in nasm hex, e.g.
    // "0x81". The extension-hiding and write-failure switches are added only when asked for. It is
    // then placed in sector 0 of a 1474560-byte (2880-sector) floppy image, which the machine
    // boots first.
    auto options = Machine();
    const auto floppy = dir_ / "floppy.img";
    testing::MakeImage(floppy, 1474560);
    char target[16];
    std::snprintf(target, sizeof(target), "0x%02X", drive);
    auto chain = Assemble(dir_, "chain_sector.asm",
                          std::string("-DTARGET=") + target + (hideExtensions ? " -DHIDE_EXTENSIONS" : "") +
                              (failedWrites ? " -DFAIL_WRITES=" + std::to_string(failedWrites) : ""));
    testing::WriteImageSector(floppy, 0, chain);
    options.floppy = floppy;
    options.bootFromFloppy = true;
    return options;
  }

  // Runs the machine until a report sector ends it.
  // `user` plays the person at the keyboard before the run is awaited.
  Report Boot(const QemuOptions& options, const std::function<void(QemuMachine&)>& user = {}) {
    // The user callback runs while the machine is already running, and only afterwards does the
    // test wait for the run to end. This way keys reach the menu before any boot sector finishes
    // the run.
    QemuMachine machine(dir_.path(), options);
    if (user) user(machine);
    const bool ended = machine.WaitForExit();
    // The debug output is read after the wait, so every line written before the exit is included.
    const auto output = machine.DebugOutput();
    // Both checks are non-fatal, so the parsed report is returned even when the run did not end or
    // ended without "END". The caller's comparisons then show what was missing.
    EXPECT_TRUE(ended) << "no boot sector ended the run; screen:\n" << machine.ScreenText().value_or("");
    auto report = ParseReport(output);
    EXPECT_TRUE(report.complete) << output;
    return report;
  }

  // Runs the machine until `message` is on the screen; nothing may have booted.
  void ExpectMessage(const QemuOptions& options, const std::string& message) {
    // Waits only for the message, not for an exit, and then checks that no report sector has
    // printed a BOOT line by that time.
    QemuMachine machine(dir_.path(), options);
    EXPECT_TRUE(machine.WaitForScreen(message)) << "screen:\n" << machine.ScreenText().value_or("(ended)");
    EXPECT_FALSE(ParseReport(machine.DebugOutput()).booted) << machine.DebugOutput();
  }

  // The private folder that holds the disk images, assembled sectors, floppies and the emulator's
  // files.
  TempDir dir_;
  // Disk images in drive order: entry k is drive FirstHarddisk + k, both in Machine and in Drive.
  std::vector<std::filesystem::path> images_;
};

// Entry `slot` of the partition table starts at byte 446 + 16 × slot; slot 3, for example, covers
// bytes 494 to 509.
std::string EntryHex(const SectorBuffer& mbr, int slot) {
  return Hex(std::span<const std::uint8_t>(mbr).subspan(446 + 16 * slot, 16));
}

// ---- The neutral MBR code ----

TEST_F(BootTest, NeutralCodeBootsTheActivePartition) {
  // Slots 0 and 3 are the first and last table entries, so both ends of the search for the active
  // entry are covered.
  MakeDisks(1);
  for (int slot : {0, 3}) {
    SCOPED_TRACE(slot);
    SetActive(0, slot);
    // The standard code is written after SetActive, so the MBR read on the next line holds both
    // the new code and the new table.
    WriteStandardCode(0x80, 0);
    const auto mbr = Sector(0, 0);
    const auto report = Boot(Machine());
    EXPECT_EQ(report.label, "D1P" + std::to_string(slot + 1));
    EXPECT_EQ(report.drive, 0x80);
    // The entry the booted sector sees through DS:SI has to match the MBR's entry byte for byte.
    EXPECT_EQ(report.entry, EntryHex(mbr, slot)) << "DS:SI must point at the partition's entry";
    EXPECT_EQ(report.mbrs.at(0x80), Hex(mbr));
  }
}

// The second disk with the extensions hidden, so the neutral code has to read by CHS. With the
// untranslated geometry, the CHS values in the table are the ones the BIOS uses.
TEST_F(BootTest, NeutralCodeReadsThroughChsWithoutExtensions) {
  MakeDisks(2);
  SetActive(1, 2);
  WriteStandardCode(0x81, 0);
  const auto report = Boot(ChainTo(0x81, true));
  EXPECT_EQ(report.label, "D2P3");
  EXPECT_EQ(report.drive, 0x81);
}

// Each case damages a freshly made disk, and the neutral code has to print the matching message
// instead of starting anything.
TEST_F(BootTest, NeutralCodeRefusesWhatItCannotBoot) {
  struct Case {
    const char* what;
    std::function<void(SectorBuffer& mbr, BootTest& test)> change;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no active entry", [](SectorBuffer& mbr, BootTest&) { mbr[446] = 0; }, "No operating system!"},
      {"a flag other than 0 and 80h", [](SectorBuffer& mbr, BootTest&) { mbr[446 + 32] = 0x81; },
       "Invalid partition table!"},
      {"two active entries", [](SectorBuffer& mbr, BootTest&) { mbr[446 + 48] = 0x80; },
       "Invalid partition table!"},
      {"a boot sector without 55AA",
       [](SectorBuffer&, BootTest& test) { test.PutSector(0, PartitionStart(0), SectorBuffer{}); },
       "No operating system!"},
      {"a partition past the end of the disk",
       [](SectorBuffer& mbr, BootTest&) { PutU32(mbr, 446 + 8, 0x00FFFF00); }, "Error while loading operating system!"},
  };
  // Byte 446 is entry 0's flag, the only active one after MakeDisks. 446 + 32 and 446 + 48 are the
  // flags of entries 2 and 3. 446 + 8 is entry 0's starting LBA, and 0x00FFFF00 lies far beyond
  // the 20160 sectors of the disk.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // MakeDisks appends, so the previous case's image is dropped first; the new disk then is again
    // disk 0.
    images_.clear();
    MakeDisks(1);
    // The order matters: the code is written through the library, then the sector is read, changed
    // in memory and written back directly, so the damage is what ends up on the disk.
    WriteStandardCode(0x80, 0);
    auto mbr = Sector(0, 0);
    c.change(mbr, *this);
    PutSector(0, 0, mbr);
    ExpectMessage(Machine(), c.message);
  }
}

// ---- The loader and the main code ----

TEST_F(BootTest, InstalledBootManagerBootsTheActivePartition) {
  // The installed boot manager replaces the neutral code, but with no data configured it still has
  // to start the active partition, here slot 1.
  MakeDisks(1);
  SetActive(0, 1);
  ASSERT_FALSE(InstallTrack0(0x80));
  const auto mbr = Sector(0, 0);
  const auto report = Boot(Machine());
  EXPECT_EQ(report.label, "D1P2");
  EXPECT_EQ(report.drive, 0x80);
  EXPECT_EQ(report.entry, EntryHex(mbr, 1));
  // The booted sector reads sector 0 again, and it has to be byte for byte the installed MBR.
  EXPECT_EQ(report.mbrs.at(0x80), Hex(mbr)) << "the MBR, loader included, is left as installed";
}

// Both disks carry the boot manager with different active slots. Starting from 0x81 has to boot
// disk 2's slot 3, not disk 1's slot 0, both with the extensions and by CHS.
TEST_F(BootTest, InstalledBootManagerBootsFromTheDiskItWasStartedFrom) {
  for (bool hideExtensions : {false, true}) {
    SCOPED_TRACE(hideExtensions ? "CHS" : "extensions");
    images_.clear();
    MakeDisks(2);
    SetActive(0, 0);
    SetActive(1, 3);
    ASSERT_FALSE(InstallTrack0(0x80));
    ASSERT_FALSE(InstallTrack0(0x81));
    const auto report = Boot(ChainTo(0x81, hideExtensions));
    EXPECT_EQ(report.label, "D2P4");
    EXPECT_EQ(report.drive, 0x81);
  }
}

// Without the marker of its data sectors the main code does what an MBR does.
TEST_F(BootTest, MainCodeWithoutItsDataSectorsBootsLikeAnMbr) {
  // Zeroing sector 2 removes the marker the main code looks for. It then has to boot the active
  // entry exactly as a plain MBR would.
  MakeDisks(1);
  SetActive(0, 2);
  ASSERT_FALSE(InstallTrack0(0x80));
  PutSector(0, 2, SectorBuffer{});
  const auto mbr = Sector(0, 0);
  const auto report = Boot(Machine());
  EXPECT_EQ(report.label, "D1P3");
  EXPECT_EQ(report.entry, EntryHex(mbr, 2));
  EXPECT_EQ(report.mbrs.at(0x80), Hex(mbr));

  // Setting entry 0's flag while entry 2 is active leaves two active entries, which the main code
  // has to refuse in the same way as the neutral code.
  auto twoActive = mbr;
  twoActive[446] = 0x80;
  PutSector(0, 0, twoActive);
  ExpectMessage(Machine(), "Invalid partition table!");
}

// ClearMainCode leaves the loader in sector 0. With nothing for it to load, the loader has to
// print its message instead of jumping into empty memory.
TEST_F(BootTest, LoaderWithoutMainCodeSaysSo) {
  MakeDisks(1);
  ASSERT_FALSE(InstallTrack0(0x80));
  ClearMainCode(0x80);
  ExpectMessage(Machine(), "Boot manager code missing!");
}

// ---- Key names ----

// The boot code names the hot keys on its status line as the setup program names them. Its
// naming routine, run in the emulator over every named key, every code without a character
// and characters with scan codes that make them nameless, gives KeyName's text for each.
TEST_F(BootTest, KeyNamesAreTheSetupProgramsNames) {
  // The list holds every code in the table. For codes that have a character, it also holds the
  // same code with the scan byte's lowest bit flipped, and the character alone with scan 0. These
  // variants check that a named key is recognised by its full code.
  std::vector<KeyboardCode> codes;
  for (const auto& row : KeyNameTable) {
    codes.push_back(row.Code);
    if (row.Code & 0xFF) {
      codes.push_back(row.Code ^ 0x0100);
      codes.push_back(row.Code & 0xFF);
    }
  }
  // Every scan code with character 0, including 0x0000, and then 0xFFFF at the end.
  for (int scan = 0; scan < 256; ++scan) codes.push_back(static_cast<KeyboardCode>(scan << 8));
  codes.push_back(0xFFFF);
  std::vector<std::uint8_t> bytes;
  for (auto code : codes) {
    // Each code is stored low byte first, so 0x1E61 becomes the bytes 61 1E.
    bytes.push_back(code & 0xFF);
    bytes.push_back(code >> 8);
  }
  const auto codesFile = dir_ / "codes.bin";
  testing::WriteFileBytes(codesFile, bytes);
  // The program includes files from resources/, hence the -I. The codes file reaches nasm as a
  // quoted string define.
  const auto program = Assemble(dir_, "key_name_program.asm",
                                "-I" + testing::Quote(std::string(TALVERIN_SOURCE_DIR) + "/resources/") +
                                    " -DCODES=" + testing::Quote("\"" + codesFile.string() + "\""));
  ASSERT_FALSE(program.empty());
  QemuOptions options;
  options.floppy = dir_ / "floppy.img";
  options.bootFromFloppy = true;
  testing::MakeImage(*options.floppy, 1474560);
  // The program is split into 512-byte sectors written to consecutive floppy sectors; the last one
  // is padded with zeros.
  for (std::size_t offset = 0; offset < program.size(); offset += 512) {
    std::vector<std::uint8_t> sector(program.begin() + offset, program.begin() + std::min(offset + 512, program.size()));
    sector.resize(512);
    testing::WriteImageSector(*options.floppy, offset / 512, sector);
  }

  QemuMachine machine(dir_.path(), options);
  ASSERT_TRUE(machine.WaitForExit());
  const auto output = machine.DebugOutput();
  std::vector<std::string> names;
  // The program ends each name with a NUL byte. The output is split at those bytes, and anything
  // after the last NUL is not counted as a name.
  for (std::size_t start = 0, end; (end = output.find('\0', start)) != std::string::npos; start = end + 1) {
    names.push_back(output.substr(start, end - start));
  }
  // A count mismatch would pair names with the wrong codes, so this check is fatal.
  ASSERT_EQ(names.size(), codes.size()) << output;
  std::string wrong;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (names[i] != KeyName(codes[i])) {
      // Each mismatch is listed with its code high byte first, e.g. "3B00: ...", so the whole set
      // of differences shows in one failure.
      wrong += Hex(std::vector<std::uint8_t>{static_cast<std::uint8_t>(codes[i] >> 8),
                                            static_cast<std::uint8_t>(codes[i])}) +
               ": \"" + names[i] + "\" instead of \"" + KeyName(codes[i]) + "\"\n";
    }
  }
  EXPECT_EQ(wrong, "");
}

// ---- The boot menu ----

// Disks with the boot manager installed, the four partitions of each in its boot-manager
// table (row n = partition n + 1), and bootimages over them.
class MenuTest : public BootTest {
 public:
  // Each disk's boot-manager table copies its MBR rows, with Bootable cleared and names Part1 to
  // Part4. Row n therefore describes partition n + 1 at the same sectors.
  void Install(int disks) {
    MakeDisks(disks);
    for (int disk = 0; disk < disks; ++disk) {
      ASSERT_FALSE(InstallTrack0(Drive(disk)));
      BootManagerRows rows{};
      const auto mbr = ReadMBRTable(Drive(disk));
      for (int n = 0; n < 4; ++n) {
        rows[n] = mbr[n];
        rows[n].Bootable = false;
        rows[n].Name = "Part" + std::to_string(n + 1);
      }
      WriteBootManagerTable(Drive(disk), rows);
    }
  }

  // A bootimage that puts partition `partition` (0..3) of `disk` alone into slot 0, active.
  static TBootimage Only(const std::string& name, int disk, int partition) {
    TBootimage image;
    image.Name = name;
    image.Positions[disk][0] = static_cast<std::uint8_t>(partition);
    image.ActiveSlot = 0;
    image.BootDevice = Drive(disk);
    return image;
  }

  void Write(const std::vector<TBootimage>& list, std::uint8_t defaultImage) {
    Bootimages images{};
    // Every slot starts with no boot device, so slots past the given list are treated as having
    // none.
    for (auto& image : images) image.BootDevice = NoDisk;
    std::copy(list.begin(), list.end(), images.begin());
    WriteBootimages(images, defaultImage);
  }

  // Applies the same change to the options stored on every disk in images_, read and written back
  // one disk at a time.
  void Configure(const std::function<void(TBootOptions&)>& change) {
    for (std::size_t disk = 0; disk < images_.size(); ++disk) {
      auto options = ReadOptions(Drive(static_cast<int>(disk)));
      change(options);
      WriteOptions(Drive(static_cast<int>(disk)), options);
    }
  }

  // The four partitions Alpha..Delta of disk 0x80, no automatic boot unless set later.
  void FourImages(std::uint8_t defaultImage = 0) {
    Install(1);
    Write({Only("Alpha", 0, 0), Only("Bravo", 0, 1), Only("Charlie", 0, 2), Only("Delta", 0, 3)}, defaultImage);
    Configure([](TBootOptions& o) { o.Autoboot = AutobootNone; });
  }

  // The Autoboot value the tests use to turn the countdown off, so the menu waits for keys.
  static constexpr std::uint8_t AutobootNone = 255;
};

// The partition table of a reported MBR: bytes 446..509 in hex.
std::string TableOf(const std::string& mbrHex) { return mbrHex.substr(446 * 2, 64 * 2); }

// The default is image 2, Charlie, which is partition 3. An Autoboot of 1 starts it without any
// key being pressed.
TEST_F(MenuTest, AutobootStartsTheDefaultWithItsPartitionsInTheMbr) {
  FourImages(2);
  Configure([](TBootOptions& o) { o.Autoboot = 1; });
  const auto before = Sector(0, 0);
  const auto report = Boot(Machine());
  EXPECT_EQ(report.label, "D1P3");
  EXPECT_EQ(report.drive, 0x80);

  // Slot 0 holds partition 3's entry from the boot-manager table, active; the rest is empty.
  const auto table = Sector(0, 1);
  // Bytes before 446 and the last two bytes stay as they were before the boot. Only the 64 table
  // bytes are rebuilt: table row 2 (bytes 32 to 47 of sector 1) goes into slot 0 with flag 0x80,
  // and the other three entries are zero.
  SectorBuffer expected = before;
  std::fill(expected.begin() + 446, expected.begin() + 510, 0);
  std::copy_n(table.begin() + 2 * 16, 16, expected.begin() + 446);
  expected[446] = 0x80;
  EXPECT_EQ(report.mbrs.at(0x80), Hex(expected)) << "loader kept, entries rebuilt";
  EXPECT_EQ(report.entry, EntryHex(expected, 0));
  EXPECT_EQ(Sector(0, 0), expected) << "the MBR was written back";
  // Byte 506 of sector 2 holds the index of the image that was booted, here 2.
  EXPECT_EQ(Sector(0, 2)[506], 2) << "the choice is recorded in sector 2";
  EXPECT_TRUE(LoaderIntact(0x80));
}

// The menu starts at Alpha. Three steps down reach Delta, and one step up gives Charlie, which is
// partition 3.
TEST_F(MenuTest, ArrowKeysAndEnterChooseTheBootimage) {
  FourImages(0);
  const auto report = Boot(Machine(), [](QemuMachine& machine) {
    ASSERT_TRUE(machine.WaitForScreen("Delta")) << machine.ScreenText().value_or("");
    machine.SendKeys({"down", "down", "down", "up", "ret"});
  });
  EXPECT_EQ(report.label, "D1P3");
}

// End selects Delta, the last image. With OldSelect on, the automatic boot then takes the recorded
// choice over the default 0. With OldSelect off it takes Alpha again.
TEST_F(MenuTest, OldSelectStartsWithTheBootimageBootedLast) {
  FourImages(0);
  Configure([](TBootOptions& o) { o.OldSelect = true; });
  auto first = Boot(Machine(), [](QemuMachine& machine) {
    ASSERT_TRUE(machine.WaitForScreen("Delta"));
    machine.SendKeys({"end", "ret"});
  });
  EXPECT_EQ(first.label, "D1P4");
  Configure([](TBootOptions& o) { o.Autoboot = 1; });
  EXPECT_EQ(Boot(Machine()).label, "D1P4") << "the last choice, not the default";
  Configure([](TBootOptions& o) { o.OldSelect = false; });
  EXPECT_EQ(Boot(Machine()).label, "D1P1") << "the default again";
}

// Secret lies on partition 4 and is invisible. Each hot key in turn, the default Alt-B and the
// configured Alt-H, has to make it appear; it is then chosen with down and Enter.
TEST_F(MenuTest, HotKeysShowTheInvisibleBootimages) {
  Install(1);
  auto hidden = Only("Secret", 0, 3);
  hidden.Invisible = true;
  Write({Only("Alpha", 0, 0), hidden}, 0);
  Configure([](TBootOptions& o) {
    o.Autoboot = AutobootNone;
    o.SecondHotKey = 0x2300;  // Alt-H
  });
  for (const char* key : {"alt-b", "alt-h"}) {
    SCOPED_TRACE(key);
    const auto report = Boot(Machine(), [&](QemuMachine& machine) {
      ASSERT_TRUE(machine.WaitForScreen("Alpha"));
      EXPECT_EQ(machine.ScreenText()->find("Secret"), std::string::npos);
      machine.SendKeys({"down", key});
      ASSERT_TRUE(machine.WaitForScreen("Secret")) << machine.ScreenText().value_or("");
      machine.SendKeys({"down", "ret"});
    });
    EXPECT_EQ(report.label, "D1P4");
  }
}

// Each case sets both hot keys and the countdown and then reads the status row. Its first 60
// columns have to hold the fixed help text with the key names in between.
TEST_F(MenuTest, StatusLineNamesTheHotKeys) {
  FourImages(0);
  struct Case {
    std::uint16_t first, second;
    std::uint8_t autoboot;
    std::string names;
  };
  const std::vector<Case> cases = {
      {0x3000, 0x3200, AutobootNone, "<Alt-B> <Alt-M> "},  // the default hot keys
      {0x4400, 0, AutobootNone, "<F10> "},
      {0x8800, 0x7C00, AutobootNone, "<#8800> <Alt-5> "},  // Shift-F12 has no name
      {0x7200, 0x50E0, 30, "<Ctrl-PrtSc> <Shift-Down> "},  // the longest names, beside the countdown
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names);
    Configure([&](TBootOptions& o) {
      o.FirstHotKey = c.first;
      o.SecondHotKey = c.second;
      o.Autoboot = c.autoboot;
    });
    std::string expected = std::string(" \x18\x19 Select  Enter Boot  ") + c.names + "Show all";
    // The expected text is padded with blanks to the 60 columns the comparison uses; with a
    // countdown, the text "Autoboot in " starts at column 60.
    expected.resize(60, ' ');
    QemuMachine machine(dir_.path(), Machine());
    // With a countdown the menu is drawn as well, but the test waits for the countdown text, so
    // the status line is complete when it is read.
    const std::string shown = c.autoboot == AutobootNone ? "Delta" : "Autoboot in";
    ASSERT_TRUE(machine.WaitForScreen(shown)) << machine.ScreenText().value_or("");
    const auto cells = machine.ScreenCells();
    ASSERT_TRUE(cells);
    std::string row;
    // Row 24 is the last of the 25 text rows. Cell (row, column) has its character at byte (row ×
    // 80 + column) × 2 and its attribute at the byte after.
    for (int column = 0; column < 80; ++column) row += static_cast<char>((*cells)[(24 * 80 + column) * 2]);
    EXPECT_EQ(row.substr(0, 60), expected);
    if (c.autoboot != AutobootNone) {
      EXPECT_EQ(row.substr(60, 12), "Autoboot in ") << row;
    }
    const auto attribute = [&](std::size_t column) { return (*cells)[(24 * 80 + column) * 2 + 1]; };
    const auto keys = expected.find('<');
    // The first '<' marks the start of the key names, whose colour has to differ from that of the
    // rest of the line.
    EXPECT_EQ(attribute(keys), DefaultColors[9]) << "the hot keys' colour";
    EXPECT_EQ(attribute(expected.find("Show all")), DefaultColors[1]) << "the status line's colour";
  }
}

// The guarded image is the default and Autoboot is 1, so the countdown runs straight into the
// password prompt without a key.
TEST_F(MenuTest, PasswordGuardsTheBootimage) {
  Install(1);
  auto guarded = Only("Guarded", 0, 1);
  guarded.Password = "OPEN4ME";
  Write({guarded, Only("Free", 0, 0)}, 0);
  Configure([](TBootOptions& o) { o.Autoboot = 1; });

  // Automatic boot stops at the password; a wrong one boots nothing and leads back to the
  // menu, and so does Esc; from there the right one (typed in lower case, with a typing
  // error taken back) boots.
  const auto report = Boot(Machine(), [](QemuMachine& machine) {
    const auto menuAlone = [](const std::string& screen) {
      return screen.find("Free") != std::string::npos && screen.find("Wrong") == std::string::npos &&
             screen.find("Password:") == std::string::npos;
    };
    ASSERT_TRUE(machine.WaitForScreen("Password:")) << machine.ScreenText().value_or("");
    machine.SendKeys({"o", "p", "e", "n", "ret"});
    ASSERT_TRUE(machine.WaitForScreen("Wrong password!")) << machine.ScreenText().value_or("");
    EXPECT_FALSE(ParseReport(machine.DebugOutput()).booted);
    machine.SendKeys({"spc"});
    ASSERT_TRUE(machine.WaitForScreen(menuAlone));
    machine.SendKeys({"ret"});
    ASSERT_TRUE(machine.WaitForScreen("Password:"));
    machine.SendKeys({"esc"});
    ASSERT_TRUE(machine.WaitForScreen(menuAlone)) << machine.ScreenText().value_or("");
    machine.SendKeys({"ret"});
    ASSERT_TRUE(machine.WaitForScreen("Password:"));
    machine.SendKeys({"o", "p", "e", "n", "x", "backspace", "4", "m", "e", "ret"});
  });
  EXPECT_EQ(report.label, "D1P2");
  // Every key the test typed was taken by the boot code, so none reaches the started system.
  EXPECT_EQ(report.keys, "") << "the typed keys were all taken";
}

// The four codes are placed into the keyboard buffer for the started system. The test expects them
// to arrive in order, with the third arriving as 9300.
TEST_F(MenuTest, KeyboardBufferReachesTheBootedSystem) {
  Install(1);
  auto image = Only("Keys", 0, 0);
  image.KeyBuffer = {0x1E61, 0x1C0D, 0x0600, 0x3B00};  // a, Enter, Ctrl-Del, F1
  Write({image}, 0);
  Configure([](TBootOptions& o) { o.Autoboot = 0; });
  const auto report = Boot(Machine());
  EXPECT_EQ(report.label, "D1P1");
  EXPECT_EQ(report.keys, "1E61 1C0D 9300 3B00 ");
}

// In Positions, 15 marks an empty slot. Disk 1 gets row 3 in slot 0 and row 0 in slot 2, neither
// active. Disk 2 gets row 2 in slot 1, active, because ActiveSlot is 1 and the image boots from
// 0x81.
TEST_F(MenuTest, TwoDisksGetTheirEntriesAndTheSecondDiskBoots) {
  Install(2);
  TBootimage image;
  image.Name = "Both";
  image.Positions[0] = {3, 15, 0, 15};  // disk 1: partition 4 in slot 1, partition 1 in slot 3
  image.Positions[1] = {15, 2, 15, 15};  // disk 2: partition 3 in slot 2, active
  image.ActiveSlot = 1;
  image.BootDevice = 0x81;
  Write({Only("First", 0, 0), image}, 1);
  Configure([](TBootOptions& o) { o.Autoboot = 0; });
  // The boot-manager tables are read before the boot; the expected MBR entries are built from
  // them.
  const auto table0 = Sector(0, 1);
  const auto table1 = Sector(1, 1);

  const auto report = Boot(Machine());
  EXPECT_EQ(report.label, "D2P3");
  EXPECT_EQ(report.drive, 0x81);
  SectorBuffer expected0{}, expected1{};
  // Slot k of a table starts at byte 16 × k: row 3 goes to 0 and row 0 to 32 on disk 1, and row 2
  // to 16 on disk 2, where its flag is set.
  std::copy_n(table0.begin() + 3 * 16, 16, expected0.begin());
  std::copy_n(table0.begin() + 0 * 16, 16, expected0.begin() + 32);
  std::copy_n(table1.begin() + 2 * 16, 16, expected1.begin() + 16);
  expected1[16] = 0x80;
  EXPECT_EQ(TableOf(report.mbrs.at(0x80)), Hex(std::span(expected0).first(64)));
  EXPECT_EQ(TableOf(report.mbrs.at(0x81)), Hex(std::span(expected1).first(64)));
  EXPECT_EQ(report.entry, Hex(std::span(expected1).subspan(16, 16)));
  EXPECT_TRUE(LoaderIntact(0x80));
  EXPECT_TRUE(LoaderIntact(0x81));
}

// Disks 2 and 4 get entries and disks 1 and 3 get none. The active slot 1 on disk 4 holds row 0,
// so the report has to come from D4P1 on drive 0x83.
TEST_F(MenuTest, FourDisksBootTheFourthWithEntriesFromTwo) {
  Install(4);
  TBootimage image;
  image.Name = "Far";
  image.Positions[1] = {15, 15, 15, 1};  // disk 2: partition 2 in slot 4
  image.Positions[3] = {2, 0, 15, 15};   // disk 4: partition 3 in slot 1, partition 1 in slot 2, active
  image.ActiveSlot = 1;
  image.BootDevice = 0x83;
  Write({Only("First", 0, 0), image}, 1);
  Configure([](TBootOptions& o) { o.Autoboot = 0; });
  std::vector<SectorBuffer> tables;
  for (int disk = 0; disk < 4; ++disk) tables.push_back(Sector(disk, 1));

  const auto report = Boot(Machine());
  EXPECT_EQ(report.label, "D4P1");
  EXPECT_EQ(report.drive, 0x83);
  std::vector<SectorBuffer> expected(4);
  // Disk 2: row 1 goes into slot 3 (offset 48). Disk 4: row 2 goes into slot 0 and row 0 into slot
  // 1 (offset 16), the only one flagged active.
  std::copy_n(tables[1].begin() + 1 * 16, 16, expected[1].begin() + 48);
  std::copy_n(tables[3].begin() + 2 * 16, 16, expected[3].begin());
  std::copy_n(tables[3].begin() + 0 * 16, 16, expected[3].begin() + 16);
  expected[3][16] = 0x80;
  for (int disk = 0; disk < 4; ++disk) {
    SCOPED_TRACE(disk);
    ASSERT_EQ(report.mbrs.count(0x80 + disk), 1u);
    // Disks the bootimage leaves out get an empty table.
    EXPECT_EQ(TableOf(report.mbrs.at(0x80 + disk)), Hex(std::span(expected[disk]).first(64)));
    EXPECT_TRUE(LoaderIntact(Drive(disk)));
    // Every disk records the same choice, image 1, whether or not it was given entries.
    EXPECT_EQ(Sector(disk, 2)[506], 1) << "the choice is recorded on every disk";
  }
  EXPECT_EQ(report.entry, Hex(std::span(expected[3]).subspan(16, 16)));
}

// The default is Bravo and Autoboot is 0. The changed byte has to bring up the warning, and after
// a key the default still boots, which is partition 2.
TEST_F(MenuTest, ChangedLoaderIsReportedAndStillBoots) {
  FourImages(1);
  Configure([](TBootOptions& o) { o.Autoboot = 0; });
  auto mbr = Sector(0, 0);
  mbr[300] ^= 0xFF;  // past the code: the checksum catches it, the loader still runs
  PutSector(0, 0, mbr);
  const auto report = Boot(Machine(), [](QemuMachine& machine) {
    ASSERT_TRUE(machine.WaitForScreen("The MBR has been changed by another program!"))
        << machine.ScreenText().value_or("");
    machine.SendKeys({"spc"});
  });
  EXPECT_EQ(report.label, "D1P2");
}

// The opening text has to come first. The test finds it one row below the window's top, starting
// two columns in from its left edge, and a key then brings up the menu.
TEST_F(MenuTest, OpeningTextComesBeforeTheMenu) {
  FourImages(0);
  Configure([](TBootOptions& o) { o.OpeningText = "Welcome to the test machine\r\nSecond line here"; });
  Boot(Machine(), [](QemuMachine& machine) {
    ASSERT_TRUE(machine.WaitForScreen("Second line here")) << machine.ScreenText().value_or("");
    const auto screen = *machine.ScreenText();
    const auto window = OpeningTextWindow("Welcome to the test machine\r\nSecond line here");
    // Rows in ScreenText are 81 characters apart, so row r starts at r × 81 and its 80 columns
    // follow.
    const auto line = screen.substr((window.Top + 1) * 81, 80);
    EXPECT_EQ(line.find("Welcome to the test machine"), window.Left + 2u) << line;
    machine.SendKeys({"spc"});
    ASSERT_TRUE(machine.WaitForScreen("Delta")) << machine.ScreenText().value_or("");
    machine.SendKeys({"ret"});
  });
}

// The default is Delta. A hidden menu with no countdown boots it straight away; the run has to end
// without any key.
TEST_F(MenuTest, HiddenMenuBootsTheDefaultUnlessAKeyIsPressed) {
  FourImages(3);
  // Without automatic boot a shown menu would wait for ever; hidden, the default boots.
  Configure([](TBootOptions& o) { o.Hidden = true; });
  EXPECT_EQ(Boot(Machine()).label, "D1P4");

  // A key pressed while the BIOS starts the disk waits in its buffer and opens the menu.
  Configure([](TBootOptions& o) { o.Autoboot = 5; });
  // With Autoboot 5 and a key pressed during the BIOS message, the menu opens at the default
  // Delta, and one step up boots Charlie.
  const auto report = Boot(Machine(), [](QemuMachine& machine) {
    ASSERT_TRUE(machine.WaitForScreen("Booting from Hard Disk")) << machine.ScreenText().value_or("");
    machine.SendKeys({"spc"});
    ASSERT_TRUE(machine.WaitForScreen("Delta")) << machine.ScreenText().value_or("");
    machine.SendKeys({"up", "ret"});
  });
  EXPECT_EQ(report.label, "D1P3");
}

// A write is tried three times (here through CHS, without the extensions, as well). When
// all three fail nothing boots, and choosing again writes again: what the failed attempt
// arranged in memory must not pass for the disk's MBR.
TEST_F(MenuTest, FailedWriteIsShownAndTheNextChoiceWritesAgain) {
  // Two refused writes by CHS must still boot on the third attempt. Three refused writes through
  // the extensions show the error, and the chain sector then refuses no more, so choosing again
  // has to write and boot.
  for (int failedWrites : {2, 3}) {
    SCOPED_TRACE(failedWrites);
    images_.clear();
    FourImages(1);
    Configure([](TBootOptions& o) { o.Autoboot = 0; });
    const auto before = Sector(0, 0);
    const bool hideExtensions = failedWrites == 2;
    const auto report = Boot(ChainTo(0x80, hideExtensions, failedWrites), [&](QemuMachine& machine) {
      // With two failures the boot goes through without a message, so there is nothing for the
      // user to do.
      if (failedWrites < 3) return;
      ASSERT_TRUE(machine.WaitForScreen("Error while writing the partition table!"))
          << machine.ScreenText().value_or("");
      EXPECT_FALSE(ParseReport(machine.DebugOutput()).booted);
      // After the failed attempt sector 0 has to still be the old MBR.
      EXPECT_EQ(Sector(0, 0), before) << "nothing was written";
      machine.SendKeys({"spc"});
      ASSERT_TRUE(machine.WaitForScreen([](const std::string& screen) {
        return screen.find("Delta") != std::string::npos && screen.find("Error") == std::string::npos;
      }));
      machine.SendKeys({"ret"});
    });
    EXPECT_EQ(report.label, "D1P2");
    SectorBuffer expected = before;
    std::fill(expected.begin() + 446, expected.begin() + 510, 0);
    // Sector 1 is read after the boot; row 1 sits in slot 0 with the active flag, as it would
    // after a first successful write.
    std::copy_n(Sector(0, 1).begin() + 1 * 16, 16, expected.begin() + 446);
    expected[446] = 0x80;
    EXPECT_EQ(report.mbrs.at(0x80), Hex(expected)) << "the booted system finds its entries on the disk";
    EXPECT_EQ(Sector(0, 2)[506], 1);
  }
}

// Choices that cannot boot say why and lead back to the menu, from where another boots.
TEST_F(MenuTest, UnbootableChoicesAreExplained) {
  // Each case breaks the first image, the default, in a different way. Enter has to show that
  // case's message, nothing may boot, and after a key the menu returns so that Working can be
  // chosen.
  struct Case {
    const char* what;
    std::function<void(MenuTest& test, TBootimage& image)> change;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a boot sector without 55AA",
       [](MenuTest& test, TBootimage&) { test.PutSector(0, PartitionStart(0), SectorBuffer{}); },
       "No operating system!"},
      {"no boot device", [](MenuTest&, TBootimage& image) { image.BootDevice = NoDisk; },
       "This bootimage has no boot device!"},
      {"floppy boot allowed but no floppy", [](MenuTest&, TBootimage& image) { image.BootDevice = FloppyA; },
       "Error while loading operating system!"},
      {"a partition past the end of the disk",
       [](MenuTest& test, TBootimage&) {
         // The change goes into the boot-manager table in sector 1, not into the MBR, because the
         // entries are built from that table at boot.
         auto table = test.Sector(0, 1);
         PutU32(table, 8, 0x00FFFF00);  // row 1's start
         test.PutSector(0, 1, table);
       },
       "Error while loading operating system!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    images_.clear();
    Install(1);
    auto broken = Only("Broken", 0, 0);
    c.change(*this, broken);
    Write({broken, Only("Working", 0, 1)}, 0);
    Configure([](TBootOptions& o) { o.Autoboot = AutobootNone; });
    // Enter boots the selected default, Broken. After the message and a key, down and Enter choose
    // Working, which is partition 2.
    const auto report = Boot(Machine(), [&](QemuMachine& machine) {
      ASSERT_TRUE(machine.WaitForScreen("Working")) << machine.ScreenText().value_or("");
      machine.SendKeys({"ret"});
      ASSERT_TRUE(machine.WaitForScreen(c.message)) << machine.ScreenText().value_or("");
      EXPECT_FALSE(ParseReport(machine.DebugOutput()).booted);
      machine.SendKeys({"spc"});
      ASSERT_TRUE(machine.WaitForScreen([&](const std::string& screen) {
        return screen.find("Working") != std::string::npos && screen.find(c.message) == std::string::npos;
      }));
      machine.SendKeys({"down", "ret"});
    });
    EXPECT_EQ(report.label, "D1P2");
  }
}

// With only invisible bootimages the menu is empty until a hot key shows them.
TEST_F(MenuTest, EmptyMenuSaysSoUntilAHotKey) {
  // Secret is the only image and it is invisible. Enter on the empty menu has to give the message;
  // after a key, Alt-B shows Secret and Enter boots partition 3.
  Install(1);
  auto hidden = Only("Secret", 0, 2);
  hidden.Invisible = true;
  Write({hidden}, 0);
  Configure([](TBootOptions& o) { o.Autoboot = AutobootNone; });
  const auto report = Boot(Machine(), [](QemuMachine& machine) {
    ASSERT_TRUE(machine.WaitForScreen("Show all")) << machine.ScreenText().value_or("");
    machine.SendKeys({"ret"});
    ASSERT_TRUE(machine.WaitForScreen("There is no bootimage to boot!")) << machine.ScreenText().value_or("");
    machine.SendKeys({"spc", "alt-b"});
    ASSERT_TRUE(machine.WaitForScreen("Secret")) << machine.ScreenText().value_or("");
    machine.SendKeys({"ret"});
  });
  EXPECT_EQ(report.label, "D1P3");
}

// The image's boot device is the floppy, which carries a report sector labelled FLOPPY. When
// floppy boot is allowed that sector starts with DL = 0. Otherwise a message appears, and the
// second image boots from the disk with DL = 0x80.
TEST_F(MenuTest, FloppyBootsWhenTheBootimageAllowsIt) {
  for (bool allowed : {true, false}) {
    SCOPED_TRACE(allowed);
    images_.clear();
    Install(1);
    TBootimage image;
    image.Name = "Floppy";
    image.Positions[0][0] = 0;
    image.BootDevice = FloppyA;
    image.FloppyBoot = allowed;
    Write({image, Only("Disk", 0, 1)}, 0);
    Configure([](TBootOptions& o) { o.Autoboot = 0; });
    auto options = Machine();
    options.floppy = dir_ / "floppy.img";
    testing::MakeImage(*options.floppy, 1474560);
    testing::WriteImageSector(*options.floppy, 0, ReportSector(dir_, "FLOPPY"));
    const auto report = Boot(options, [&](QemuMachine& machine) {
      if (allowed) return;
      ASSERT_TRUE(machine.WaitForScreen("Booting from floppy is not allowed!")) << machine.ScreenText().value_or("");
      machine.SendKeys({"spc", "down", "ret"});
    });
    EXPECT_EQ(report.label, allowed ? "FLOPPY" : "D1P2");
    EXPECT_EQ(report.drive, allowed ? 0x00 : 0x80);
  }
}

// ---- A loader made elsewhere ----

// SYSLINUX on a FAT file system in partition 2 of the first disk: its boot sector finds its
// files through the hidden-sectors field (the partition's start) and the drive in DL.
// Its configuration turns on the serial port, so its banner arriving there shows that it ran
// and read its configuration from the partition the bootimage placed.
TEST_F(MenuTest, SyslinuxStartsThroughTheMenu) {
  // Row 1 of the boot-manager table is relabelled with type 0x01 before the image is written, so
  // the entry placed in the MBR carries that type.
  Install(1);
  auto rows = ReadBootManagerTable(0x80);
  rows[1].TypeID = 0x01;  // FAT12
  WriteBootManagerTable(0x80, rows);
  // The partition starts at sector 3024. Its byte offset, 3024 × 512 = 1548288, is formed in 64
  // bits.
  const auto start = std::to_string(PartitionStart(1));
  const auto offset = std::to_string(static_cast<std::int64_t>(PartitionStart(1)) * 512);
  const auto image = testing::Quote(images_[0].string());
  const auto config = dir_ / "syslinux.cfg";
  // The configuration line makes the loader print on the first serial port, where the test looks
  // for its banner.
  const std::string text = "SERIAL 0 115200\r\n";
  testing::WriteFileBytes(config, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // mkfs.fat gets the disk geometry, the partition start as hidden sectors and as offset, and a
  // size of 2016 / 2 = 1008 one-KiB blocks, which is exactly the partition. syslinux and mcopy
  // then reach the file system at the same byte offset.
  for (const auto& command :
       {"mkfs.fat -F 12 -g " + std::to_string(kHeads) + "/" + std::to_string(kSectors) + " -h " + start +
            " --offset=" + start + " " + image + " " + std::to_string(kPartitionSectors / 2),
        "syslinux --install --offset " + offset + " " + image,
        "mcopy -i " + image + "@@" + offset + " " + testing::Quote(config.string()) + " ::/syslinux.cfg"}) {
    // Each tool has to succeed; its command and output are shown otherwise.
    const auto result = testing::RunCommand(command);
    ASSERT_EQ(result.exitCode, 0) << command << "\n" << result.output;
  }
  // Syslinux, image 1, is the default, and Autoboot 0 starts it without a key.
  Write({Only("Alpha", 0, 0), Only("Syslinux", 0, 1)}, 1);
  Configure([](TBootOptions& o) { o.Autoboot = 0; });

  {
    // The machine is scoped to this block, so it is gone before the image is read back below.
    QemuMachine machine(dir_.path(), Machine());
    // The banner on the serial port shows that the loader found its files. No report sector runs
    // in this case, so the debug output must have no BOOT line.
    ASSERT_TRUE(machine.WaitForSerial("SYSLINUX")) << "serial:\n"
                                                   << machine.SerialOutput() << "\nscreen:\n"
                                                   << machine.ScreenText().value_or("(ended)");
    EXPECT_TRUE(std::regex_search(machine.SerialOutput(), std::regex("SYSLINUX [0-9]+\\.[0-9]+")))
        << machine.SerialOutput();
    EXPECT_FALSE(ParseReport(machine.DebugOutput()).booted) << machine.DebugOutput();
  }

  // The MBR holds partition 2 alone, active, with the loader kept.
  const auto mbr = Sector(0, 0);
  // The expected entry is row 1 of the boot-manager table (bytes 16 to 31) with its flag byte set
  // to 0x80.
  auto expected = Sector(0, 1);
  expected[16] = 0x80;  // the boot indicator
  EXPECT_EQ(EntryHex(mbr, 0), Hex(std::span(expected).subspan(16, 16)));
  // After the first entry's 32 hex characters, the other three entries have to be all zeros: 48
  // bytes, or 96 hex characters.
  EXPECT_EQ(TableOf(Hex(mbr)).substr(32), std::string(96, '0'));
  EXPECT_TRUE(LoaderIntact(0x80));
}

}  // namespace
}  // namespace talverin
