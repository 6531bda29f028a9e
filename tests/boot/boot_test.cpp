// The boot code booted for real: disk images made through the library, run in QEMU with
// SeaBIOS; test boot sectors in the partitions report how they were started.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "boot/qemu_harness.h"
#include "disk/byte_order.h"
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
constexpr std::int32_t kCylinderSectors = kHeads * kSectors;
constexpr std::int32_t kPartitionSectors = 2 * kCylinderSectors;
// Partition n (0..3) starts at cylinder 1 + 2n.
constexpr std::int32_t PartitionStart(int n) { return kCylinderSectors + n * kPartitionSectors; }

std::vector<std::uint8_t> Assemble(const TempDir& dir, const std::string& source, const std::string& defines = "") {
  const auto output = dir / ("assembled" + std::to_string(std::hash<std::string>{}(source + defines)) + ".bin");
  const auto result = testing::RunCommand("nasm -f bin " + defines + " -o " + testing::Quote(output.string()) + " " +
                                          testing::Quote(std::string(TALVERIN_SOURCE_DIR) + "/tests/boot/" + source));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return testing::ReadFileBytes(output);
}

// The report sector with its eight-character label.
std::vector<std::uint8_t> ReportSector(const TempDir& dir, const std::string& label) {
  auto sector = Assemble(dir, "report_sector.asm");
  std::string padded = label;
  padded.resize(8, ' ');
  std::copy(padded.begin(), padded.end(), sector.begin() + 3);
  return sector;
}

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
  bool booted = false;
  std::string label;
  int drive = -1;
  std::string entry;                 // hex
  std::map<int, std::string> mbrs;   // drive -> sector 0 in hex
  std::string keys;
  bool complete = false;
};

Report ParseReport(const std::string& output) {
  Report report;
  std::istringstream lines(output);
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, match, std::regex("BOOT (.{8}) DL=([0-9A-F]{2})"))) {
      report.booted = true;
      report.label = match[1];
      report.label.erase(report.label.find_last_not_of(' ') + 1);
      report.drive = std::stoi(match[2], nullptr, 16);
    } else if (std::regex_match(line, match, std::regex("ENTRY=([0-9A-F]*)"))) {
      report.entry = match[1];
    } else if (std::regex_match(line, match, std::regex("MBR([0-9A-F]{2})=([0-9A-F]*)"))) {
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
        rows[n] = TPartitionRow{.Bootable = n == 0, .StartSector = PartitionStart(n),
                                .EndSector = PartitionStart(n) + kPartitionSectors - 1, .TypeID = 0x83};
        testing::WriteImageSector(images_[disk], PartitionStart(n),
                                  ReportSector(dir_, "D" + std::to_string(disk + 1) + "P" + std::to_string(n + 1)));
      }
      WriteMBRTable(Drive(disk), rows);
    }
  }

  static DriveNumber Drive(int disk) { return static_cast<DriveNumber>(FirstHarddisk + disk); }

  void SetActive(int disk, int slot) {
    auto rows = ReadMBRTable(Drive(disk));
    for (int n = 0; n < 4; ++n) rows[n].Bootable = n == slot;
    WriteMBRTable(Drive(disk), rows);
  }

  SectorBuffer Sector(int disk, std::uint64_t sector) const { return testing::ReadImageSector(images_[disk], sector); }
  void PutSector(int disk, std::uint64_t sector, const SectorBuffer& bytes) {
    testing::WriteImageSector(images_[disk], sector, bytes);
  }

  QemuOptions Machine() const {
    QemuOptions options;
    for (const auto& image : images_) options.disks.push_back(QemuDisk{image, {{kCylinders, kHeads, kSectors}}});
    return options;
  }

  // Boots from a floppy whose boot sector starts sector 0 of `drive` with DL = drive, with
  // or without the INT 13h extensions seen by the code it starts.
  QemuOptions ChainTo(DriveNumber drive, bool hideExtensions) {
    auto options = Machine();
    const auto floppy = dir_ / "floppy.img";
    testing::MakeImage(floppy, 1474560);
    char target[16];
    std::snprintf(target, sizeof(target), "0x%02X", drive);
    auto chain = Assemble(dir_, "chain_sector.asm",
                          std::string("-DTARGET=") + target + (hideExtensions ? " -DHIDE_EXTENSIONS" : ""));
    testing::WriteImageSector(floppy, 0, chain);
    options.floppy = floppy;
    options.bootFromFloppy = true;
    return options;
  }

  // Runs the machine until a report sector ends it.
  Report Boot(const QemuOptions& options) {
    QemuMachine machine(dir_.path(), options);
    const bool ended = machine.WaitForExit();
    const auto output = machine.DebugOutput();
    EXPECT_TRUE(ended) << "no boot sector ended the run; screen:\n" << machine.ScreenText().value_or("");
    auto report = ParseReport(output);
    EXPECT_TRUE(report.complete) << output;
    return report;
  }

  // Runs the machine until `message` is on the screen; nothing may have booted.
  void ExpectMessage(const QemuOptions& options, const std::string& message) {
    QemuMachine machine(dir_.path(), options);
    EXPECT_TRUE(machine.WaitForScreen(message)) << "screen:\n" << machine.ScreenText().value_or("(ended)");
    EXPECT_FALSE(ParseReport(machine.DebugOutput()).booted) << machine.DebugOutput();
  }

  TempDir dir_;
  std::vector<std::filesystem::path> images_;
};

std::string EntryHex(const SectorBuffer& mbr, int slot) {
  return Hex(std::span<const std::uint8_t>(mbr).subspan(446 + 16 * slot, 16));
}

// ---- The neutral MBR code ----

TEST_F(BootTest, NeutralCodeBootsTheActivePartition) {
  MakeDisks(1);
  for (int slot : {0, 3}) {
    SCOPED_TRACE(slot);
    SetActive(0, slot);
    WriteStandardCode(0x80, 0);
    const auto mbr = Sector(0, 0);
    const auto report = Boot(Machine());
    EXPECT_EQ(report.label, "D1P" + std::to_string(slot + 1));
    EXPECT_EQ(report.drive, 0x80);
    EXPECT_EQ(report.entry, EntryHex(mbr, slot)) << "DS:SI must point at the partition's entry";
    EXPECT_EQ(report.mbrs.at(0x80), Hex(mbr));
  }
}

TEST_F(BootTest, NeutralCodeReadsThroughChsWithoutExtensions) {
  MakeDisks(2);
  SetActive(1, 2);
  WriteStandardCode(0x81, 0);
  const auto report = Boot(ChainTo(0x81, true));
  EXPECT_EQ(report.label, "D2P3");
  EXPECT_EQ(report.drive, 0x81);
}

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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    images_.clear();
    MakeDisks(1);
    WriteStandardCode(0x80, 0);
    auto mbr = Sector(0, 0);
    c.change(mbr, *this);
    PutSector(0, 0, mbr);
    ExpectMessage(Machine(), c.message);
  }
}

// ---- The loader and the main code ----

TEST_F(BootTest, InstalledBootManagerBootsTheActivePartition) {
  MakeDisks(1);
  SetActive(0, 1);
  ASSERT_FALSE(InstallTrack0(0x80));
  const auto mbr = Sector(0, 0);
  const auto report = Boot(Machine());
  EXPECT_EQ(report.label, "D1P2");
  EXPECT_EQ(report.drive, 0x80);
  EXPECT_EQ(report.entry, EntryHex(mbr, 1));
  EXPECT_EQ(report.mbrs.at(0x80), Hex(mbr)) << "the MBR, loader included, is left as installed";
}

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

TEST_F(BootTest, LoaderWithoutMainCodeSaysSo) {
  MakeDisks(1);
  ASSERT_FALSE(InstallTrack0(0x80));
  ClearMainCode(0x80);
  ExpectMessage(Machine(), "Boot manager code missing!");
}

}  // namespace
}  // namespace talverin
