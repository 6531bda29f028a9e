// The command-line mode end to end: the built program run on disk images made with sfdisk
// and mkfs.fat, its output, exit code and the partition tables it leaves (sfdisk --dump).
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bootmgr/bootstrap.h"
#include "cli/single_instance.h"
#include "support/test_support.h"

// The case tables leave out the fields whose defaults they mean.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace talverin {
namespace {

using testing::Quote;
using testing::RunCommand;
using testing::TempDir;

// Each case picks one set-up, and Prepare turns it into disk images. TwoPlain and
// TwoFirstInstalled make two disks, NoDisk makes none, and every other set-up makes one. The
// case's disks list must hold one entry per disk made.
enum class Setup {
  NoDisk,          // no hard disk at all
  Empty,           // one disk without a partition table
  MegabyteCylinders,  // one empty 16 MiB disk of 16 cylinders x 64 heads x 32 sectors
  Plain,           // one disk: SYSTEM (FAT, active) and DATA, free space behind them
  Installed,       // Plain with the boot manager installed
  Booted2,         // Installed, the boot manager last booted bootimage 3 ("Only Partition 2")
  Password,        // Installed with the program password "Secret"
  TwoPlain,        // two Plain disks
  // Two Plain disks, with the boot manager installed only on the first, because Prepare runs
  // /Install,HDD1 for this set-up.
  TwoFirstInstalled,
  Gpt,             // one disk partitioned with a GUID partition table
  EarlyPartition,  // one disk whose partition starts at sector 8, inside the boot manager's sectors
};

// One run of the program.
struct Invocation {
  // Each switch is quoted into the shell command as one argument after {dir} is expanded, so
  // spaces and shell characters such as '?' reach the program unchanged.
  std::vector<std::string> switches;
  std::vector<std::string> lines;  // the output after the banner; {dir} stands for the case's folder
  // The exit code the run must end with; the cases use it as a result value, not only as success
  // or failure.
  int exitCode = 0;
  // A non-empty text is written to input.txt in the case's folder and redirected; /dev/null gives
  // the program an immediate end of input, which the ClearMBR NoAnswer case relies on.
  std::string input;    // standard input; empty: /dev/null
  bool silent = false;  // no banner: the lines are all the output
};

// What one disk must look like after all runs of a case. An unchanged disk is compared byte for
// byte over track 0; otherwise only the partition list parsed from sfdisk's dump is compared.
struct DiskAfter {
  bool unchanged = false;               // track 0 byte for byte as the set-up left it
  std::vector<std::string> partitions;  // "start size type", " *" for the active one
};
// The partition list stays empty because RunsTheSwitches never reads it for an unchanged disk.
DiskAfter Unchanged() { return {true, {}}; }
// Table({}) expects a disk on which sfdisk finds no partitions at all, as after /ClearMBR.
DiskAfter Table(std::vector<std::string> partitions) { return {false, std::move(partitions)}; }

// One parameter of the CommandLine suite. The fields after disks have defaults, so most cases list
// only the name, set-up, runs and disks; the case tables omit the rest, which is why the
// missing-initializer warning is turned off.
struct Case {
  const char* name;
  Setup setup;
  std::vector<Invocation> runs;
  std::vector<DiskAfter> disks;
  // Names are relative to the case's folder. Contents have {dir} expanded and are written in
  // binary mode, so the \r\n line ends of scripts and bootimage files stay as written.
  std::vector<std::pair<std::string, std::string>> files = {};  // written into the folder first
  // The default "true" is a shell command that does nothing and succeeds, so a reboot in a normal
  // case has no effect. It also gets {dir} expanded.
  std::string reboot = "true";                                  // TALVERIN_REBOOT
  // An empty file name means no file check; otherwise the whole file must contain the text.
  std::pair<std::string, std::string> fileContains = {};        // a file the runs leave, and a text in it
  bool holdLock = false;     // another instance holds the single-instance lock
  // Needed for /File without a name, which the cases expect to look for ".SCR" in the folder the
  // program runs from.
  bool copyProgram = false;  // run a copy of the program and its disk library in the folder
};

// gtest calls this to print a failing parameter, so a failure shows the case name instead of a
// byte dump of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Every run that is not silent must begin with exactly this text, two line ends included.
const std::string kBanner = "TALVERIN Setup for Linux, version 1.0\n\n";
// Strings in the form Partitions returns. SYSTEM starts at 2048 and runs 131072 sectors (64 MiB);
// DATA starts right behind it at 2048 + 131072 = 133120 and runs 98304 sectors (48 MiB).
const std::string kSystem = "2048 131072 6 *";
const std::string kSystemInactive = "2048 131072 6";
const std::string kData = "133120 98304 e";
const std::string kDataActive = "133120 98304 e *";
// The free area of the plain disks starts at cylinder 15.
const std::string kFreeStart = "240975";

// Exactly 32 cylinders of 255 x 63 sectors (251 MiB): the disk keeps its size when a cleared
// MBR leaves the program to choose another translation.
constexpr std::uint64_t kDiskBytes = std::uint64_t{32} * 255 * 63 * 512;
// The snapshot covers this many sectors from sector 0: the MBR and the first 17 sectors the boot
// manager claims all lie inside it.
constexpr int kTrack0Sectors = 63;

// Replaces every "{dir}" (5 characters) with the folder's path; texts without the marker come back
// unchanged.
std::string Expand(std::string text, const std::filesystem::path& dir) {
  for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at)) {
    text.replace(at, 5, dir.string());
  }
  return text;
}

// The single-instance lock of a set's first disk, one of the locks a run on them takes.
std::filesystem::path LockOf(const std::vector<std::string>& disks) {
  // UseDisks must come first so that LockPaths is computed for exactly these disks. The test asks
  // for the path only; the lock itself is taken later by flock in the shell.
  testing::UseDisks(disks);
  const auto lock = SingleInstance::LockPaths().front();
  FinishDiskAccess();
  return lock;
}

// Turns each partition line of sfdisk --dump into "start size type", adding " *" if the line says
// bootable. For example, "disk1.img1 : start=        2048, size=      131072, type=6, bootable"
// gives "2048 131072 6 *". Header lines lack " : start=" and are skipped.
std::vector<std::string> Partitions(const std::filesystem::path& image) {
  std::vector<std::string> partitions;
  std::istringstream dump(testing::SfdiskDump(image));
  for (std::string line; std::getline(dump, line);) {
    if (line.find(" : start=") == std::string::npos) continue;
    // Takes the text after "key=" up to the next comma, or to the end of the line for the last
    // field, and drops the padding sfdisk puts in front of numbers.
    auto field = [&](const std::string& key) {
      const auto at = line.find(key + "=");
      std::string value = line.substr(at + key.size() + 1);
      value = value.substr(0, value.find(','));
      return value.substr(value.find_first_not_of(' '));
    };
    std::string text = field("start") + " " + field("size") + " " + field("type");
    if (line.find("bootable") != std::string::npos) text += " *";
    partitions.push_back(text);
  }
  return partitions;
}

// Reads sectors 0 to 62 and joins them into one byte string; it is taken before the runs and again
// after them to prove nothing was written there.
std::vector<std::uint8_t> Track0(const std::filesystem::path& image) {
  std::vector<std::uint8_t> bytes;
  for (int sector = 0; sector < kTrack0Sectors; ++sector) {
    const SectorBuffer buffer = testing::ReadImageSector(image, sector);
    bytes.insert(bytes.end(), buffer.begin(), buffer.end());
  }
  return bytes;
}

// Builds the Plain set-up: a 32-cylinder image, an MBR table from an sfdisk script, and a FAT file
// system in each partition. The ASSERT inside the lambda only leaves the lambda, so callers wrap
// this in ASSERT_NO_FATAL_FAILURE to stop the test.
void MakePlainDisk(const std::filesystem::path& image) {
  testing::MakeImage(image, kDiskBytes);
  // The second partition has no start, so sfdisk places it right behind the first, at 133120. The
  // first is type 6 and bootable, which is where kSystem's " *" comes from.
  testing::Sfdisk(image, "label: dos\nstart=2048, size=64M, type=6, bootable\nsize=48M, type=e\n");
  // Volume labels: the boot manager's table names its partitions after them.
  auto format = [&](const std::string& label, const std::string& offset, const std::string& kilobytes) {
    // --offset counts 512-byte sectors and the last argument is the size in KiB. For example,
    // SYSTEM gets offset 2048 and 65536 KiB = 64 MiB, exactly the partition sfdisk made.
    const auto made = RunCommand("mkfs.fat -n " + label + " --offset=" + offset + " " + Quote(image.string()) + " " +
                                 kilobytes);
    ASSERT_EQ(made.exitCode, 0) << made.output;
  };
  format("SYSTEM", "2048", "65536");
  format("DATA", "133120", "49152");
}

// Each parameterized test gets its own temporary folder. The disk images, scripts, input file and
// program copies all go into it.
class CommandLine : public ::testing::TestWithParam<Case> {
 protected:
  std::filesystem::path Disk(int number) const { return dir_ / ("disk" + std::to_string(number) + ".img"); }

  // Joins the disk paths with ':' and appends the geometry once, at the end, so it applies to the
  // last disk only. For example, "…/disk1.img@16/64/32" for MegabyteCylinders; the two-disk
  // set-ups set no geometry.
  std::string DiskList() const {
    std::string list;
    for (int number = 1; number <= diskCount_; ++number) list += (number > 1 ? ":" : "") + Disk(number).string();
    return list + geometry_;
  }

  // Builds one shell command: the disk list, an empty floppy list, the reboot command, optionally
  // flock, the program, its switches and the input redirection. The environment assignments come
  // before flock, so flock passes them on to the program it starts.
  testing::CommandResult Start(const std::string& program, const Invocation& run, const Case& c) {
    std::string command = "TALVERIN_DISKS=" + Quote(DiskList()) + " TALVERIN_FLOPPIES= TALVERIN_REBOOT=" +
                          Quote(Expand(c.reboot, dir_.path())) + " ";
    // flock -n takes the lock file of the first disk, or gives up at once if it is already held,
    // and then runs the program as its child while it holds the lock. The program therefore finds
    // its lock taken, as it would with a second instance.
    if (c.holdLock) command += "flock -n " + Quote(LockOf({DiskList()}).string()) + " ";
    command += Quote(program);
    for (const auto& text : run.switches) command += " " + Quote(Expand(text, dir_.path()));
    if (run.input.empty()) {
      command += " </dev/null";
    } else {
      std::ofstream(dir_ / "input.txt") << run.input;
      command += " <" + Quote((dir_ / "input.txt").string());
    }
    return RunCommand(command);
  }

  // Order matters. The images come first, then the boot manager is installed, then sector 2 is
  // patched or the password set, and the case's files are written last. Patching before installing
  // would be overwritten, and setting a password needs an installed boot manager.
  void Prepare(const Case& c) {
    diskCount_ = c.setup == Setup::TwoPlain || c.setup == Setup::TwoFirstInstalled ? 2
                 : c.setup == Setup::NoDisk                                        ? 0
                                                                                   : 1;
    if (c.setup == Setup::Empty) {
      testing::MakeImage(Disk(1), kDiskBytes);
    } else if (c.setup == Setup::Gpt || c.setup == Setup::EarlyPartition) {
      testing::MakeImage(Disk(1), kDiskBytes);
      testing::Sfdisk(Disk(1), c.setup == Setup::Gpt ? "label: gpt\nsize=10M, type=L\n"
                                                     : "label: dos\nstart=8, size=20000, type=1\n");
    } else if (c.setup == Setup::MegabyteCylinders) {
      // 16 << 20 bytes = 16 cylinders × 64 heads × 32 sectors × 512 bytes, so the "@16/64/32"
      // geometry covers the image exactly and a cylinder is 2048 sectors.
      testing::MakeImage(Disk(1), std::uint64_t{16} << 20);
      geometry_ = "@16/64/32";
    } else {
      for (int number = 1; number <= diskCount_; ++number) MakePlainDisk(Disk(number));
    }
    if (c.setup == Setup::Installed || c.setup == Setup::Booted2 || c.setup == Setup::Password ||
        c.setup == Setup::TwoFirstInstalled) {
      // The install uses the original program and an empty Case, so no lock is held and the reboot
      // command is "true". Exit code 1 is what the cases expect after a successful /Install.
      const auto installed = Start(TALVERIN_PROGRAM, Invocation{.switches = {"/Install,HDD1"}}, Case{});
      ASSERT_EQ(installed.exitCode, 1) << installed.output;
    }
    if (c.setup == Setup::Booted2) {
      // The boot manager records the bootimage it booted in byte 506 of sector 2.
      SectorBuffer sector = testing::ReadImageSector(Disk(1), 2);
      // The stored number counts from zero. A value of 2 makes /Status report bootimage 3, "Only
      // Partition 2", with exit code 3, as StatusGivesLastBootimage expects.
      sector[506] = 2;
      testing::WriteImageSector(Disk(1), 2, sector);
    }
    if (c.setup == Setup::Password) {
      // A first program password cannot be set from the command line.
      testing::UseDisks({Disk(1).string()});
      { TBootstrap document; document.SetProgramPassword("Secret"); }
      // The block around TBootstrap ends the object's life before disk access is finished.
      FinishDiskAccess();
    }
    // Written after the disks so that a script or table file is present before the first run reads
    // it.
    for (const auto& [name, content] : c.files) std::ofstream(dir_ / name, std::ios::binary) << Expand(content, dir_.path());
  }

  TempDir dir_;
  // Set by Prepare from the set-up; it bounds the track-0 snapshots and the check on the disks
  // list.
  int diskCount_ = 1;
  std::string geometry_;  // of the last disk
};

// Takes the track-0 snapshots, runs each invocation in order against the same images, and compares
// the whole output and exit code. It then checks every disk and, if asked, the file the runs left
// behind. A failed run does not stop the later ones, because the checks are EXPECTs.
TEST_P(CommandLine, RunsTheSwitches) {
  const Case& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Prepare(c));
  std::vector<std::vector<std::uint8_t>> before;
  for (int number = 1; number <= diskCount_; ++number) before.push_back(Track0(Disk(number)));

  std::string program = TALVERIN_PROGRAM;
  // The copy sits beside the case's folder name, so a nameless /File looks for "{dir}/.SCR".
  // copy_file fails if the target exists, and a fresh TempDir per test avoids that.
  if (c.copyProgram) {
    program = (dir_ / "talverin").string();
    std::filesystem::copy_file(TALVERIN_PROGRAM, program);
    std::filesystem::copy_file(testing::BuildBinDirectory() / "VEZev.dll", dir_ / "VEZev.dll");
  }
  for (std::size_t index = 0; index < c.runs.size(); ++index) {
    const Invocation& run = c.runs[index];
    // The expected text is the banner (unless silent) plus each expected line with its line end,
    // compared as one string, so both missing and extra output fail.
    std::string expected = run.silent ? "" : kBanner;
    for (const auto& line : run.lines) expected += Expand(line, dir_.path()) + "\n";
    const auto result = Start(program, run, c);
    EXPECT_EQ(result.output, expected) << "run " << index + 1;
    EXPECT_EQ(result.exitCode, run.exitCode) << "run " << index + 1;
  }

  // A mismatch here is a fault in the case table, so the test stops rather than indexing c.disks
  // out of range.
  ASSERT_EQ(c.disks.size(), static_cast<std::size_t>(diskCount_));
  for (int number = 1; number <= diskCount_; ++number) {
    const DiskAfter& after = c.disks[number - 1];
    // An unchanged disk must match its snapshot byte for byte over track 0, boot code included.
    // For other disks only the parsed partition list is compared.
    if (after.unchanged) {
      EXPECT_EQ(Track0(Disk(number)), before[number - 1]) << "track 0 of disk " << number << " was written";
    } else {
      EXPECT_EQ(Partitions(Disk(number)), after.partitions) << "disk " << number;
    }
  }
  if (!c.fileContains.first.empty()) {
    const auto bytes = testing::ReadFileBytes(dir_ / c.fileContains.first);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find(c.fileContains.second), std::string::npos) << text;
  }
}

// The listing on a Plain disk, in cylinders of 255 × 63 = 16065 sectors. SYSTEM spans sectors 2048
// to 133119, that is cylinders 0 to 8 (133119 / 16065 = 8.3). DATA ends at 231423, in cylinder 14.
const std::vector<std::string> kPlainListing = {
    "Master Boot Record Partitiontable:",
    "    Start - End    Type                             Size",
    " A      0 -     8  06: BIGDOS (FAT, VFAT)          64 MB",
    "        8 -    14  0E: BIGDOS (FAT,BIOS-Ext)       48 MB",
};
// The status on a freshly installed disk; the cases pair it with exit code 1, the number of the
// bootimage "Normal".
const std::vector<std::string> kStatusInstalled = {"The bootimage \"Normal\" has been booted.", "TALVERIN is installed."};

// Switch grammar: abbreviations, the switch character, the disk suffix, errors that stop the run.
const Case kGrammar[] = {
    {"AbbreviatedStatus", Setup::Plain, {{{"/Stat"}, {"TALVERIN is not installed."}, 0}}, {Unchanged()}},
    {"OneLetterInstall", Setup::Plain,
     {{{"/I"}, {"TALVERIN has been installed."}, 1}, {{"/S"}, kStatusInstalled, 1}},
     {Table({kSystem, kData})}},
    {"DashAndDiskSuffix", Setup::TwoPlain,
     {{{"-I,HDD2", "/S"},
       {"TALVERIN has been installed on the 2nd harddisk.", "The bootimage \"Normal\" has been booted.",
        "TALVERIN is not installed on the 1st harddisk.", "TALVERIN is installed on the 2nd harddisk."},
       1}},
     {Unchanged(), Table({kSystem, kData})}},
    {"LowerCaseSwitchAndSuffix", Setup::TwoPlain,
     {{{"/install,hdd2"}, {"TALVERIN has been installed on the 2nd harddisk."}, 1}},
     {Unchanged(), Table({kSystem, kData})}},
    {"LongerThanTheName", Setup::Plain, {{{"/Statusx"}, {"Error: Invalid Option!"}, 0}}, {Unchanged()}},
    {"LoneSwitchCharacter", Setup::Plain, {{{"/"}, {"Error: Invalid Option!"}, 0}}, {Unchanged()}},
    {"NoSwitchCharacter", Setup::Plain, {{{"Install"}, {"Error: Invalid Option!"}, 0}}, {Unchanged()}},
    {"LogDoesNothing", Setup::Plain, {{{"/LOG"}, {}, 0}}, {Unchanged()}},
    {"DiskZero", Setup::Plain, {{{"/Status,HDD0"}, {"Error: Disk drive does not exist!"}, 0}}, {Unchanged()}},
    {"DiskFive", Setup::TwoPlain, {{{"/Install,HDD5"}, {"Error: Disk drive does not exist!"}, 0}},
     {Unchanged(), Unchanged()}},
    {"SecondDiskOnOneDiskMachine", Setup::Plain, {{{"/Install,2"}, {"Error: Disk drive does not exist!"}, 0}},
     {Unchanged()}},
    {"DiskNotANumber", Setup::Plain, {{{"/Status,HDDX"}, {"Error: Disk drive does not exist!"}, 0}}, {Unchanged()}},
    {"LowerCaseSuffixAfterArgument", Setup::Plain,
     {{{"/Partition:2,hdd1"}, {"Error: Disk drive does not exist!"}, 0}}, {Unchanged()}},
    {"SuffixAfterArgument", Setup::Plain, {{{"/Partition:2,HDD1"}, {"The 2. partition has been activated."}, 2}},
     {Table({kSystemInactive, kDataActive})}},
    {"BareNumberSuffix", Setup::Plain, {{{"/P:2,1"}, {"The 2. partition has been activated."}, 2}},
     {Table({kSystemInactive, kDataActive})}},
    {"SuffixBeforeArgument", Setup::Plain, {{{"/Partition,HDD1:2"}, {"Error: Disk drive does not exist!"}, 0}},
     {Unchanged()}},
    {"ErrorStopsTheRun", Setup::Plain,
     {{{"/Status", "/X", "/Install"}, {"TALVERIN is not installed.", "Error: Invalid Option!"}, 0}},
     {Unchanged()}},
};
// Case names become test names, so each must be unique and a valid gtest name. In these cases the
// disk suffix is accepted only after a switch's argument; an activated partition's number becomes
// the exit code; and the first error ends the run without running the switches after it.
INSTANTIATE_TEST_SUITE_P(Grammar, CommandLine, ::testing::ValuesIn(kGrammar),
                         [](const auto& info) { return std::string(info.param.name); });

// Installation, status, the MBR code and the table listings, with their exit codes.
const Case kInstallation[] = {
    {"InitMbr", Setup::Plain, {{{"/MBR"}, {"The bootstrap in the master boot record has been initialized."}, 1}},
     {Table({kSystem, kData})}},
    {"InitMbrOfEveryDisk", Setup::TwoFirstInstalled,
     {{{"/M"},
       {"The bootstrap in the master boot record on the 1st harddisk has been initialized.",
        "The bootstrap in the master boot record on the 2nd harddisk has been initialized."},
       1}},
     {Table({kSystem, kData}), Table({kSystem, kData})}},
    {"InstallTwiceStillEndsWithOne", Setup::Installed, {{{"/Install"}, {"Error: TALVERIN is already installed."}, 1}},
     {Unchanged()}},
    {"Uninstall", Setup::Installed,
     {{{"/U"}, {"TALVERIN has been uninstalled."}, 1}, {{"/S"}, {"TALVERIN is not installed."}, 0}},
     {Table({kSystem, kData})}},
    {"InstallOnGptDisk", Setup::Gpt,
     {{{"/Install"},
       {"Error: TALVERIN cannot be installed. The disk is partitioned with a GUID partition table (GPT), which "
        "TALVERIN would overwrite."},
       1}},
     {Unchanged()}},
    {"InstallOverEarlyPartition", Setup::EarlyPartition,
     {{{"/Install"},
       {"Error: TALVERIN cannot be installed. A partition begins in the first 17 sectors, which TALVERIN needs for "
        "itself."},
       1}},
     {Unchanged()}},
    {"UninstallWithoutBootManager", Setup::Plain, {{{"/Uninstall"}, {"Error: TALVERIN is not installed!"}, 1}},
     {Unchanged()}},
    {"StatusGivesLastBootimage", Setup::Booted2,
     {{{"/Status"}, {"The bootimage \"Only Partition 2\" has been booted.", "TALVERIN is installed."}, 3}},
     {Unchanged()}},
    {"StatusLastDiskDecides", Setup::TwoFirstInstalled,
     {{{"/Status"},
       {"The bootimage \"Normal\" has been booted.", "TALVERIN is installed on the 1st harddisk.",
        "TALVERIN is not installed on the 2nd harddisk."},
       0}},
     {Unchanged(), Unchanged()}},
    {"StatusOfDiskWithout", Setup::TwoFirstInstalled,
     {{{"/Status,HDD2"}, {"Error: TALVERIN is not installed on the 2nd harddisk!"}, 0}}, {Unchanged(), Unchanged()}},
    {"ListMbrTable", Setup::Plain, {{{"/Partition"}, kPlainListing, 2}}, {Unchanged()}},
    {"ListBootManagerTable", Setup::Installed,
     {{{"/P"},
       {"TALVERIN Partitiontable:", " No Start - End    Type                             Size  Name            ",
        "  1     0 -     8  06: BIGDOS (FAT, VFAT)          64 MB  SYSTEM          ",
        "  2     8 -    14  0E: BIGDOS (FAT,BIOS-Ext)       48 MB  DATA            "},
       2}},
     {Unchanged()}},
    {"ListBootimages", Setup::Installed,
     {{{"/Bootimage"},
       {"Bootimage Table:", "    Name                       Partitions of the harddisk(s)       Password",
        " A  Normal                     A X                                         ",
        "    Only Partition 1           A \u00b7                                         ",
        "    Only Partition 2           \u00b7 A                                         "},
       3}},
     {Unchanged()}},
    {"ListBootimagesWithout", Setup::Plain, {{{"/B"}, {"Error: TALVERIN is not installed!", ""}, 0}}, {Unchanged()}},
};
// The cases expect /Install, /Uninstall and /MBR to end with 1, a listing to end with the number
// of rows it shows, and /Status with the number of the bootimage it reports, or 0 when the last
// disk has no boot manager.
INSTANTIATE_TEST_SUITE_P(Installation, CommandLine, ::testing::ValuesIn(kInstallation),
                         [](const auto& info) { return std::string(info.param.name); });

// The program password: nothing runs without it; given, changed or removed with /Password.
const Case kPasswords[] = {
    {"Required", Setup::Password, {{{"/Status"}, {"Error: Access denied! Password required."}, 0}}, {Unchanged()}},
    {"GivenAbbreviated", Setup::Password, {{{"/PAS:secret", "/Status"}, kStatusInstalled, 1}}, {Unchanged()}},
    {"Wrong", Setup::Password,
     {{{"/Password:wrong", "/Status"}, {"Error: Password Error!", "Error: Access denied! Password required."}, 0}},
     {Unchanged()}},
    {"EmptyArgument", Setup::Password,
     {{{"/PAS:", "/Status"}, {"Error: Invalid Option!", "Error: Access denied! Password required."}, 0}},
     {Unchanged()}},
    {"Removed", Setup::Password,
     {{{"/PAS:Secret-", "/Status"},
       {"The password of TALVERIN has been changed.", kStatusInstalled[0], kStatusInstalled[1]},
       1},
      {{"/Status"}, kStatusInstalled, 1}},
     {Table({kSystem, kData})}},
    {"Changed", Setup::Password,
     {{{"/PAS:Secret-Other"}, {"The password of TALVERIN has been changed."}, 0},
      {{"/PAS:secret", "/Time"}, {"Error: Password Error!", "Error: Access denied! Password required."}, 0},
      {{"/PAS:OTHER", "/Time"}, {"Automatic booting has been set to 15 seconds."}, 0}},
     {Table({kSystem, kData})}},
    {"IgnoredWithoutPassword", Setup::Installed, {{{"/Password:anything-new", "/Status"}, kStatusInstalled, 1}},
     {Unchanged()}},
};
// "/PAS:secret" unlocks "Secret" and "OTHER" unlocks "Other", so the cases expect passwords to
// match without regard to case. "old-new" changes the password and "old-" removes it. On a disk
// without a password the switch changes nothing.
INSTANTIATE_TEST_SUITE_P(Password, CommandLine, ::testing::ValuesIn(kPasswords),
                         [](const auto& info) { return std::string(info.param.name); });

// Scripts, and /Hidden on the command line and in scripts.
const Case kScripts[] = {
    {"CommentOnlyLineFails", Setup::Plain,
     {{{"/File:{dir}/run.scr"}, {"TALVERIN is not installed.", "Error: Invalid Option!"}, 0}},
     {Unchanged()},
     {{"run.scr", "/Status\n; only a comment\n/Install\n"}}},
    {"SpacesCommentsAndLineEnds", Setup::Installed,
     {{{"/F:{dir}/run.scr"},
       {"Automatic booting adjusted to 7 seconds.", "Automatic booting has been set to 7 seconds."},
       0}},
     {Table({kSystem, kData})},
     {{"run.scr", "  /Time:7   ; seven seconds\r\n/T\r\n"}}},
    {"HiddenLineSilencesTheRest", Setup::Plain,
     {{{"/File:{dir}/run.scr"}, {"TALVERIN is not installed."}, 1}},
     {Table({kSystem, kData})},
     {{"run.scr", "/Status\n/Hidden\n/Install\n"}}},
    {"Missing", Setup::Plain,
     {{{"/File:{dir}/none.scr"}, {"Error: The File \"{dir}/none.scr\" does not exists!"}, 0}}, {Unchanged()}},
    {"RunsItself", Setup::Plain,
     {{{"/File:{dir}/self.scr"}, {"Error: The File \"{dir}/self.scr\" runs scripts nested more than 16 deep!"}, 0}},
     {Unchanged()},
     {{"self.scr", "/File:{dir}/self.scr\n"}}},
    {"WithoutNameBesideTheProgram", Setup::Plain, {{{"/File"}, {"TALVERIN is not installed."}, 0}}, {Unchanged()},
     {{".SCR", "/Status\n"}}, "true", {}, false, true},
    {"WithoutNameMissing", Setup::Plain, {{{"/F"}, {"Error: The File \"{dir}/.SCR\" does not exists!"}, 0}},
     {Unchanged()}, {}, "true", {}, false, true},
    {"HiddenAfterOutput", Setup::Plain, {{.switches = {"/Status", "/Hidden"}, .exitCode = 0, .silent = true}},
     {Unchanged()}},
    {"HiddenInstall", Setup::Plain, {{.switches = {"/H", "/Install"}, .exitCode = 1, .silent = true}},
     {Table({kSystem, kData})}},
    {"HiddenError", Setup::Plain, {{.switches = {"/Hidden", "/Install:x,HDD3"}, .exitCode = 0, .silent = true}},
     {Unchanged()}},
};
// Scripts run line by line. Leading spaces, "; " comments and \r\n line ends are accepted, but a
// line holding only a comment is an invalid option. /Hidden silences all output after it, and the
// exit codes stay as without it.
INSTANTIATE_TEST_SUITE_P(Script, CommandLine, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// /ClearMBR: the console question, and disks the boot manager protects.
const Case kClearMbr[] = {
    {"Yes", Setup::Plain,
     {{{"/ClearMBR"}, {"Should the entire harddisk be deleted? (Y/N) ", "The harddisk has been deleted."}, 1, "Y\n"}},
     {Table({})}},
    {"LowerCaseJ", Setup::Plain,
     {{{"/C"}, {"Should the entire harddisk be deleted? (Y/N) ", "The harddisk has been deleted."}, 1, "j\n"}},
     {Table({})}},
    {"No", Setup::Plain, {{{"/ClearMBR"}, {"Should the entire harddisk be deleted? (Y/N) "}, 0, "N\n"}},
     {Unchanged()}},
    {"NoAnswer", Setup::Plain, {{{"/ClearMBR"}, {"Should the entire harddisk be deleted? (Y/N) "}, 0}},
     {Unchanged()}},
    {"ProtectedAtOnce", Setup::TwoFirstInstalled,
     {{{"/ClearMBR"},
       {"The 1st harddisk has been protected.", "Should the entire 2nd harddisk be deleted? (Y/N) ",
        "The 2nd harddisk has been deleted."},
       1,
       "Y\n"},
      {{"/P,HDD1"},
       {"TALVERIN Partitiontable  (1st harddisk):",
        " No Start - End    Type                             Size  Name            ",
        "  1     0 -     8  06: BIGDOS (FAT, VFAT)          64 MB  SYSTEM          ",
        "  2     8 -    14  0E: BIGDOS (FAT,BIOS-Ext)       48 MB  DATA            "},
       2}},
     {Table({}), Table({})}},
    {"OneProtectedDisk", Setup::Installed, {{{"/ClearMBR,HDD1"}, {"The harddisk has been protected."}, 1}},
     {Table({})}},
};
// Both "Y" and "j" confirm, while "N" and end of input leave the disk untouched. In
// ProtectedAtOnce, disk 1 is protected without a question and still lists its boot manager table,
// although sfdisk then finds no partitions in its MBR.
INSTANTIATE_TEST_SUITE_P(ClearMbr, CommandLine, ::testing::ValuesIn(kClearMbr),
                         [](const auto& info) { return std::string(info.param.name); });

// /Partition:n activates, /Partition:NNN-s adds.
const Case kPartitions[] = {
    {"FillTheFreeArea", Setup::Plain, {{{"/Partition:Data-"}, {"New partition with 133 master boot added."}, 3}},
     {Table({kSystem, kData, kFreeStart + " 273105 6"})}},
    {"UnnamedOnPlainDisk", Setup::Plain, {{{"/Partition:-100"}, {"New partition with 100 master boot added."}, 3}},
     {Table({kSystem, kData, kFreeStart + " 208845 6"})}},
    {"FillsExactlyToTheDiskEnd", Setup::MegabyteCylinders,
     {{{"/P:-1"}, {"New partition with 1 master boot added."}, 1},
      {{"/P:Data-"}, {"New partition with 14 master boot added."}, 2}},
     {Table({"32 4064 6 *", "4096 28672 6"})}},
    {"NoFirstDisk", Setup::NoDisk,
     {{{"/Partition:1"}, {"Error: Disk drive does not exist!"}, 0},
      {{"/Partition:Data-"}, {"Error: Disk drive does not exist!"}, 0}},
     {}},
    {"FirstPartitionIsActive", Setup::Empty, {{{"/P:-10"}, {"New partition with 10 master boot added."}, 1}},
     {Table({"63 21105 6 *"})}},
    {"UnnamedWithBootManager", Setup::Installed,
     {{{"/Partition:-100"}, {"Error: The partition (bootimage) has not been named!"}, 0}}, {Unchanged()}},
    {"NamedWithBootManager", Setup::Installed,
     {{{"/Partition:Linux-20"}, {"New partition with 20 master boot added.", "New nootimage \"Linux\" added."}, 3},
      {{"/Bootimage"},
       {"Bootimage Table:", "    Name                       Partitions of the harddisk(s)       Password",
        " A  Normal                     A X \u00b7                                       ",
        "    Only Partition 1           A \u00b7 \u00b7                                       ",
        "    Only Partition 2           \u00b7 A \u00b7                                       ",
        "    Linux                      \u00b7 \u00b7 A                                       "},
       4},
      {{"/Bootimage:4"}, {"The bootimage \"Linux\" has been activated."}, 4}},
     {Table({kFreeStart + " 48195 6 *"})}},
    {"LargerThanTheFreeArea", Setup::Plain,
     {{{"/Partition:Big-5000"}, {"Error: harddisk does not have any free space available!"}, 0}}, {Unchanged()}},
    {"SizeNotANumber", Setup::Plain, {{{"/Partition:Big-x"}, {"Error: Invalid Option!"}, 0}}, {Unchanged()}},
    {"FiveIsNoActivation", Setup::Plain, {{{"/Partition:5"}, {"Error: Invalid Option!"}, 0}}, {Unchanged()}},
    {"NoActivationWithBootManager", Setup::Installed, {{{"/Partition:2"}, {"Error: Invalid Option!"}, 0}},
     {Unchanged()}},
    {"ActivateToggles", Setup::Plain, {{{"/Partition:1"}, {"The 1. partition has been activated."}, 1}},
     {Table({kSystemInactive, kData})}},
    {"ActivateEmptyRow", Setup::Plain, {{{"/Partition:3"}, {"Error: Partition does not exist!"}, 0}}, {Unchanged()}},
};
// Sizes are MiB rounded up to whole cylinders of 16065 sectors. For example, "-100" needs 204800
// sectors, which becomes 13 cylinders = 208845. "Data-" fills cylinders 15 to 31, which is 17 ×
// 16065 = 273105 sectors, about 133 MiB. In FillsExactlyToTheDiskEnd, 14 cylinders of 2048 sectors
// end at 32768, the image's last sector.
INSTANTIATE_TEST_SUITE_P(Partition, CommandLine, ::testing::ValuesIn(kPartitions),
                         [](const auto& info) { return std::string(info.param.name); });

// A bootimage table in the file format /Bootimage loads. "Default=Image 2" is why "Data alone" is
// marked A in the LoadFile listing, and activating it makes DATA the only MBR partition.
const char kBootimageFile[] =
    "[Global]\r\nDefault=Image 2\r\n"
    "[Image 1]\r\nName=Both\r\nPartition 1=1\r\nPartition 2=2\r\nBoot=1. Harddisk\r\nActive=Partition 2\r\n"
    "[Image 2]\r\nName=Data alone\r\nPartition 1=2\r\nBoot=1. Harddisk\r\nActive=Partition 1\r\n";

// /Bootimage:n rebuilds the MBR; /Bootimage:File loads the table; /Time; /Reboot.
const Case kBootimagesAndTime[] = {
    {"ActivateRebuildsMbr", Setup::Installed,
     {{{"/Bootimage:3"}, {"The bootimage \"Only Partition 2\" has been activated."}, 3},
      {{"/Bootimage:1"}, {"The bootimage \"Normal\" has been activated."}, 1},
      {{"/B:3"}, {"The bootimage \"Only Partition 2\" has been activated."}, 3}},
     {Table({kDataActive})}},
    {"ActivateUnused", Setup::Installed, {{{"/Bootimage:7"}, {"Error: Bootimage does not exist!"}, 0}},
     {Unchanged()}},
    {"ActivateWithoutBootManager", Setup::Plain, {{{"/Bootimage:1"}, {"Error: TALVERIN is not active!"}, 0}},
     {Unchanged()}},
    {"OutOfRangeNumbersAreFileNames", Setup::Installed, {{{"/Bootimage:16", "/Bootimage:0"}, {}, 0}}, {Unchanged()}},
    {"LoadFile", Setup::Installed,
     {{{"/Bootimage:{dir}/table.tli"}, {"The bootimage table has been loaded from a file."}, 2},
      {{"/Bootimage"},
       {"Bootimage Table:", "    Name                       Partitions of the harddisk(s)       Password",
        "    Both                       X A                                         ",
        " A  Data alone                 \u00b7 A                                         "},
       2},
      {{"/Bootimage:2"}, {"The bootimage \"Data alone\" has been activated."}, 2}},
     {Table({"133120 98304 e *"})},
     {{"table.tli", kBootimageFile}}},
    {"LoadFileWithoutBootManager", Setup::Plain,
     {{{"/Bootimage:{dir}/table.tli"}, {"Error: TALVERIN is not active!"}, 0}}, {Unchanged()},
     {{"table.tli", kBootimageFile}}},
    {"TimeFive", Setup::Installed,
     {{{"/Time:5"}, {"Automatic booting adjusted to 5 seconds."}, 5},
      {{"/Time"}, {"Automatic booting has been set to 5 seconds."}, 0}},
     {Table({kSystem, kData})}},
    {"TimeAsTyped", Setup::Installed, {{{"/Time:05"}, {"Automatic booting adjusted to 05 seconds."}, 5}},
     {Table({kSystem, kData})}},
    {"TimeTooLong", Setup::Installed, {{{"/Time:100"}, {"Error: Invalid Option!"}, 0}}, {Unchanged()}},
    {"TimeNegative", Setup::Installed, {{{"/Time:-1"}, {"Error: Invalid Time!"}, 0}}, {Unchanged()}},
    {"TimeOffAbbreviated", Setup::Installed,
     {{{"/Time:o"}, {"Automatic booting turned off."}, 255}, {{"/Time"}, {"Automatic booting is turned off."}, 255}},
     {Table({kSystem, kData})}},
    {"TimeOff", Setup::Installed, {{{"/T:OFF"}, {"Automatic booting turned off."}, 255}}, {Table({kSystem, kData})}},
    {"TimeWithoutBootManager", Setup::Plain, {{{"/Time:5"}, {"Error: TALVERIN is not active!"}, 0}}, {Unchanged()}},
    {"RebootAfterTheWrite", Setup::Plain,
     {{{"/Reboot", "/Partition:2"}, {"System will be rebooted...", "The 2. partition has been activated."}, 2}},
     {Table({kSystemInactive, kDataActive})}, {}, "sfdisk --dump {dir}/disk1.img >{dir}/restarted",
     {"restarted", "type=e, bootable"}},
    {"SecondInstance", Setup::Plain,
     {{.switches = {"/Install"},
       .lines = {"talverin: another run is working on these disks ({dir}/disk1.img); this one does nothing"},
       .exitCode = 0,
       .silent = true}},
     {Unchanged()}, {}, "true", {}, true},
};
// /Time ends with the seconds it set, or 255 for off; "/Time:05" is echoed as typed, and 100 is
// rejected. Bootimage numbers 0 and 16 are read as file names. In RebootAfterTheWrite, the reboot
// command dumps the disk, proving it runs after the partition is activated.
INSTANTIATE_TEST_SUITE_P(BootimageAndTime, CommandLine, ::testing::ValuesIn(kBootimagesAndTime),
                         [](const auto& info) { return std::string(info.param.name); });

// The usage text waits for a key between its two halves; the exit code tells whether the
// boot manager is installed anywhere.
TEST(CommandLineHelp, ShowsUsageAndTellsInstallation) {
  // Not parameterized: it runs the program directly on one Plain disk, before and after installing
  // the boot manager.
  TempDir dir;
  const auto image = dir / "disk1.img";
  ASSERT_NO_FATAL_FAILURE(MakePlainDisk(image));
  // TALVERIN_PROGRAM is a string literal, so it joins the literal before it; no reboot variable is
  // set here.
  const std::string start = "TALVERIN_DISKS=" + Quote(image.string()) + " TALVERIN_FLOPPIES= " TALVERIN_PROGRAM;
  // '/?' is quoted so the shell cannot expand it as a pattern. /dev/null answers the key prompt
  // between the two halves with end of input.
  const auto help = RunCommand(start + " '/?' </dev/null");
  EXPECT_EQ(help.exitCode, 0);
  // rfind with position 0 only matches at the start, so this checks that the output begins with
  // the banner, the warning and the program's own path.
  EXPECT_EQ(help.output.rfind(kBanner + "WARNING: This program can destroy all data on the harddisk(s)!\n\n" +
                                  TALVERIN_PROGRAM " [/Install[,HDDn]]",
                              0),
            0u)
      << help.output;
  // "Key...\r" shows that the prompt ends with a carriage return, not a line end, before the
  // second half begins.
  EXPECT_NE(help.output.find("/Time:Off         Turns off automatic booting\nKey...\r/Reboot"), std::string::npos)
      << help.output;
  EXPECT_NE(help.output.find("\nThe parameter \",[HDD]n\" indicates the harddisk\n"), std::string::npos);

  // After the install, the help run exits 1, and /H in front of '/?' must silence even the banner.
  ASSERT_EQ(RunCommand(start + " /Install").exitCode, 1);
  const auto hidden = RunCommand(start + " /H '/?' </dev/null");
  EXPECT_EQ(hidden.exitCode, 1);
  EXPECT_EQ(hidden.output, "");
}

// The lock is one per disk: while a run holds b's, a run on other disks goes on, and a run
// that names b, alone or with others, in any order or through another path, does nothing.
TEST(CommandLineStart, OneRunPerDisk) {
  TempDir dir;
  // Blank images without a partition table, so only the locks differ between the runs.
  for (const char* name : {"a.img", "b.img", "c.img"}) testing::MakeImage(dir / name, kDiskBytes);
  // Only b.img's lock is held, by the flock in front of every command below.
  const std::string held = "flock -n " + Quote(LockOf({(dir / "b.img").string()}).string()) + " ";
  // TALVERIN_DISKS comes after flock, and flock runs its command without a shell, so env is needed
  // to set the variable.
  const std::string start = "TALVERIN_FLOPPIES= " + held + "env TALVERIN_DISKS=";
  const std::string others = (dir / "c.img").string() + ":" + (dir / "a.img").string();
  // Disks c and a share no lock with b, so this run goes ahead and reports both disks.
  const auto other = RunCommand(start + Quote(others) + " " TALVERIN_PROGRAM " /Status");
  EXPECT_EQ(other.output, kBanner + "TALVERIN is not installed on the 1st harddisk.\n" +
                              "TALVERIN is not installed on the 2nd harddisk.\n");
  const std::string a = (dir / "a.img").string(), b = (dir / "b.img").string();
  // Two ways of naming b: a path through "/./", alone and together with a. The message lists a
  // before b although the list gives b first.
  const struct {
    std::string disks, named;
  } sharing[] = {
      {dir.path().string() + "/./b.img", b},
      {dir.path().string() + "/./b.img:" + a, a + ", " + b},
  };
  for (const auto& c : sharing) {
    SCOPED_TRACE(c.disks);
    const auto same = RunCommand(start + Quote(c.disks) + " " TALVERIN_PROGRAM " /Install");
    EXPECT_EQ(same.output, "talverin: another run is working on these disks (" + c.named + "); this one does nothing\n");
    EXPECT_EQ(same.exitCode, 0);
  }
  // /Install ran in neither blocked run, so sector 0 of b must still equal an empty SectorBuffer.
  EXPECT_EQ(testing::ReadImageSector(dir / "b.img", 0), SectorBuffer{}) << "b.img was written";
}

// Without a runtime folder to hold the single-instance lock the program still runs.
TEST(CommandLineStart, RunsWithoutRuntimeFolder) {
  TempDir dir;
  const auto image = dir / "disk1.img";
  testing::MakeImage(image, kDiskBytes);
  // XDG_RUNTIME_DIR names a folder that does not exist; the run must still give the ordinary
  // status output.
  const auto result = RunCommand("XDG_RUNTIME_DIR=" + Quote((dir / "missing").string()) +
                                 " TALVERIN_FLOPPIES= TALVERIN_DISKS=" + Quote(image.string()) + " " TALVERIN_PROGRAM
                                 " /Status");
  EXPECT_EQ(result.output, kBanner + "TALVERIN is not installed.\n");
}

}  // namespace
}  // namespace talverin
