// Undo files end to end: the built program run on sfdisk images, then talverin-undo; the
// image must come back byte for byte (sha256sum), also after a run that stopped after any of
// its writes; a disk changed since is refused; the folder keeps the newest 100 files; a disk
// whose undo file cannot be written is not written.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "disk/undo_file.h"
#include "model/partition_transfer.h"
#include "support/test_support.h"

namespace talverin {
namespace {

using testing::Quote;
using testing::RunCommand;
using testing::TempDir;

// Three cylinders of 255 x 63 sectors: a FAT partition in the first, an extended partition
// in the second, the third free. Small, since every check hashes the whole image.
constexpr std::uint64_t kDiskBytes = std::uint64_t{3} * 255 * 63 * 512;

std::string UndoProgram() { return (testing::BuildBinDirectory() / "talverin-undo").string(); }

// A copy that keeps the holes of the sparse image (a full copy is slow on these machines).
void CopyImage(const std::filesystem::path& from, const std::filesystem::path& to) {
  ASSERT_EQ(RunCommand("cp --sparse=always " + Quote(from.string()) + " " + Quote(to.string())).exitCode, 0);
}

class Undo : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = dir_ / "disk.img";
    testing::MakeImage(image_, kDiskBytes);
    testing::Sfdisk(image_, "label: dos\nstart=63, size=16002, type=6, bootable\nstart=16065, size=16065, type=f\n");
    const auto made = RunCommand("mkfs.fat -n SYSTEM --offset=63 " + Quote(image_.string()) + " 8001");
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }

  std::string Environment() const {
    return "TALVERIN_FLOPPIES= TALVERIN_DISKS=" + Quote(image_.string()) + " XDG_STATE_HOME=" +
           Quote((dir_ / "state").string()) + " ";
  }
  std::filesystem::path Folder() const { return dir_ / "state" / "talverin" / "undo"; }

  // `answer`: standard input (a question's answer); `more`: further variables.
  testing::CommandResult Talverin(const std::string& switches, const std::string& more = "",
                                  const std::string& answer = "") {
    const std::string input = answer.empty() ? " </dev/null" : " <<< " + Quote(answer);
    return RunCommand("bash -c " + Quote(Environment() + more + TALVERIN_PROGRAM " " + switches + input));
  }
  testing::CommandResult UndoRun(const std::string& arguments) {
    return RunCommand(Environment() + Quote(UndoProgram()) + " " + arguments);
  }

  std::set<std::filesystem::path> Files() const {
    std::set<std::filesystem::path> files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(Folder(), ignored)) files.insert(entry.path());
    return files;
  }
  // The one file the last run added.
  std::filesystem::path NewFile(const std::set<std::filesystem::path>& before) const {
    std::vector<std::filesystem::path> added;
    for (const auto& file : Files()) {
      if (!before.contains(file)) added.push_back(file);
    }
    EXPECT_EQ(added.size(), 1u);
    return added.empty() ? std::filesystem::path() : added[0];
  }

  std::string Sha256() const { return RunCommand("sha256sum < " + Quote(image_.string())).output; }

  TempDir dir_;
  std::filesystem::path image_;
};

// Each switch, run on a disk with or without the boot manager, and then undone: the image is
// what it was before, byte for byte.
TEST_F(Undo, EveryWritingSwitchIsUndoneByteForByte) {
  struct Case {
    const char* name;
    bool installed;
    std::string switches;
    std::string answer = "";
  };
  const Case cases[] = {
      {"install", false, "/Install"},
      {"uninstall", true, "/Uninstall"},
      {"add a partition", false, "/Partition:-5"},
      {"activate a partition", false, "/Partition:2"},
      {"add a partition with the boot manager", true, "/Partition:Linux-5"},
      {"clear the MBR", false, "/ClearMBR", "Y"},
      {"clear a protected MBR", true, "/ClearMBR"},
      {"activate a bootimage", true, "/Bootimage:3"},
      {"time and MBR code", true, "/Time:5 /MBR"},
  };
  const std::filesystem::path plain = dir_ / "plain.img";
  CopyImage(image_, plain);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CopyImage(plain, image_);
    if (c.installed) {
      ASSERT_EQ(Talverin("/Install").exitCode, 1);
    }
    const std::string before = Sha256();
    const auto files = Files();
    const auto run = Talverin(c.switches, "", c.answer);
    ASSERT_NE(run.exitCode, 101) << run.output;
    const std::filesystem::path file = NewFile(files);
    const auto record = ReadUndoFile(file);
    ASSERT_TRUE(record && !record->sectors.empty()) << "the run wrote nothing";
    const auto undone = UndoRun(Quote(file.filename().string()));
    EXPECT_EQ(undone.exitCode, 0) << undone.output;
    EXPECT_EQ(Sha256(), before);
  }
}

// A run stopped after any of its writes (the disk layer fails every write from the n-th on,
// as if the machine had stopped there) is undone to the disk as it was.
TEST_F(Undo, RunStoppedAfterAnyWriteIsUndone) {
  const std::string before = Sha256();
  const std::filesystem::path plain = dir_ / "plain.img";
  CopyImage(image_, plain);
  // The writes of a whole installation: one "left" line each.
  auto files = Files();
  ASSERT_EQ(Talverin("/Install").exitCode, 1);
  const auto whole = ReadUndoFile(NewFile(files));
  ASSERT_TRUE(whole);
  std::size_t writes = 0;
  for (const auto& [sector, kept] : whole->sectors) writes += kept.left.size();
  ASSERT_GE(writes, 17u);

  for (std::size_t stop = 0; stop < writes; ++stop) {
    SCOPED_TRACE("writes let through: " + std::to_string(stop));
    CopyImage(plain, image_);
    files = Files();
    const auto run = Talverin("/Install", "TALVERIN_FAIL_WRITES_AFTER=" + std::to_string(stop) + " ");
    ASSERT_EQ(run.exitCode, 101) << run.output;
    const auto undone = UndoRun(Quote(NewFile(files).string()));
    EXPECT_EQ(undone.exitCode, 0) << undone.output;
    EXPECT_EQ(Sha256(), before);
  }
}

// A disk changed since the run is not restored (the changed sectors are named) unless
// --force; undoing the later run first and then the earlier one also gives the disk back.
TEST_F(Undo, ChangedSinceIsRefusedUnlessForced) {
  const std::string before = Sha256();
  auto files = Files();
  ASSERT_EQ(Talverin("/Install").exitCode, 1);
  const std::filesystem::path install = NewFile(files);
  files = Files();
  ASSERT_EQ(Talverin("/Time:9").exitCode, 9);
  const std::filesystem::path time = NewFile(files);
  const std::string changed = Sha256();

  const auto refused = UndoRun(Quote(install.string()));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.output.find("  sectors 2, 6 no longer hold what that run left there\n"), std::string::npos)
      << refused.output;
  EXPECT_EQ(Sha256(), changed);

  files = Files();
  const auto later = UndoRun(Quote(time.string()));
  ASSERT_EQ(later.exitCode, 0) << later.output;
  const std::filesystem::path ownFile = NewFile(files);
  EXPECT_NE(later.output.find("talverin-undo " + ownFile.filename().string()), std::string::npos) << later.output;
  ASSERT_EQ(UndoRun(Quote(install.string())).exitCode, 0);
  EXPECT_EQ(Sha256(), before);

  // The disk as the install left it again, through the restore's own undo file; then
  // forced back over a change.
  ASSERT_EQ(Talverin("/Install").exitCode, 1);
  ASSERT_EQ(Talverin("/Time:7").exitCode, 7);
  EXPECT_EQ(UndoRun(Quote(install.string())).exitCode, 1);
  EXPECT_EQ(UndoRun("--force " + Quote(install.string())).exitCode, 0);
  EXPECT_EQ(Sha256(), before);
}

// A disk that has shrunk since does not reach the sectors the run wrote at its end: refused,
// not read past the end.
TEST_F(Undo, ShrunkDiskIsRefused) {
  auto files = Files();
  ASSERT_NE(Talverin("/Partition:-1").output.find("Error"), 0u);
  const std::filesystem::path added = NewFile(files);
  // As if the run had also written a sector in the last cylinder, which the disk then lost.
  const std::string zeros = "0000000000000000000000000000000000000000000000000000000000000000";
  std::string sector;
  for (int i = 0; i < 16; ++i) sector += zeros;
  const std::string zeroHash = RunCommand("head -c 512 /dev/zero | sha256sum | cut -d' ' -f1").output;
  std::ofstream(added, std::ios::app) << "old 40000 " << sector << "\nleft 40000 " << zeroHash;
  std::filesystem::resize_file(image_, std::uint64_t{2} * 255 * 63 * 512);
  const std::string shrunk = Sha256();
  const auto refused = UndoRun(Quote(added.string()));
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_NE(refused.output.find("its size is"), std::string::npos) << refused.output;
  EXPECT_EQ(Sha256(), shrunk);
}

// The listing names the time, the disk, the sectors and what wrote; a password switch's
// argument is left out.
TEST_F(Undo, ListsTheFiles) {
  EXPECT_EQ(UndoRun("").output, "No undo files in " + Folder().string() + ".\n");
  ASSERT_EQ(Talverin("/Install /PAS:secret-x").exitCode, 1);
  const auto listing = UndoRun("");
  EXPECT_EQ(listing.exitCode, 0);
  const std::filesystem::path file = *Files().begin();
  const auto record = ReadUndoFile(file);
  ASSERT_TRUE(record);
  EXPECT_EQ(listing.output, "Undo files in " + Folder().string() + ", oldest first:\n" + file.filename().string() +
                                "\n    " + record->time + "  " + image_.string() + "  " +
                                std::to_string(record->sectors.size()) + " sectors  talverin /Install /PAS:...\n");
  EXPECT_EQ(record->geometry, "3/255/63");
  EXPECT_EQ(record->size, kDiskBytes);
  EXPECT_EQ(UndoRun("--force").exitCode, 2);
  EXPECT_EQ(UndoRun(Quote(image_.string())).exitCode, 2) << "not an undo file";
}

// The newest 100 files stay; a run's new file is among them, and so is the file of a run still going.
TEST_F(Undo, FullFolderIsPruned) {
  std::filesystem::create_directories(Folder());
  for (int i = 0; i < 100; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "20000101T0000%02d.000000Z-1-80-old.undo", i);
    std::ofstream(Folder() / name) << "talverin undo file 1\n";
  }
  std::ofstream(Folder() / "notes.txt") << "not an undo file\n";
  // The oldest belongs to a run still going: it holds its file locked.
  const std::filesystem::path live = Folder() / "20000101T000000.000000Z-1-80-old.undo";
  const int held = open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_SH), 0);
  const auto files = Files();
  ASSERT_EQ(Talverin("/Install").exitCode, 1);
  close(held);
  const std::filesystem::path added = NewFile(files);
  EXPECT_EQ(Files().size(), 101u) << "100 undo files and the other file";
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_FALSE(std::filesystem::exists(Folder() / "20000101T000001.000000Z-1-80-old.undo"));
  EXPECT_TRUE(std::filesystem::exists(Folder() / "20000101T000002.000000Z-1-80-old.undo"));
  EXPECT_TRUE(std::filesystem::exists(added));
}

// Without a place for the undo file the disk is not written: a runtime error that says why.
TEST_F(Undo, NoUndoFileNoWrite) {
  const std::string before = Sha256();
  std::ofstream(dir_ / "state") << "a file where the state folder would be\n";
  const auto run = Talverin("/Install");
  EXPECT_EQ(run.exitCode, 101);
  EXPECT_NE(run.output.find("Runtime error 101\nwriting sector "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("the old bytes cannot be kept (cannot make the undo folder"), std::string::npos)
      << run.output;
  EXPECT_EQ(Sha256(), before);
}

// Partition data loaded from a file is not kept, and the undo file says so; what the run
// wrote besides is kept as usual.
TEST_F(Undo, PartitionDataIsNotKept) {
  const std::string state = getenv("XDG_STATE_HOME");
  setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  testing::UseDisks({image_.string()});
  const std::filesystem::path par = dir_ / "data.par";
  testing::WriteFileBytes(par, std::vector<std::uint8_t>(8 * 512, 0x5A));
  TPartitionRow row{false, 4096, 4103, 0x83, "", false};
  TPartitionTransferSlot slot;
  std::int32_t count = 0;
  ASSERT_TRUE(slot.OpenTransfer(0x80, row, par, /*toFile=*/false, count));
  for (int step = 0; step < count; ++step) ASSERT_TRUE(slot.TransferStep());
  ASSERT_TRUE(slot.CloseTransfer());
  WriteSector(0x80, 5000, SectorBuffer{});
  const auto record = ReadUndoFile(UndoFileOf(0x80));
  FinishDiskAccess();
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->notKept, std::vector<std::string>{"4096..4103 partition data loaded from " + par.string()});
  std::vector<std::int64_t> kept;
  for (const auto& [sector, value] : record->sectors) kept.push_back(sector);
  EXPECT_EQ(kept, std::vector<std::int64_t>{5000});
}

}  // namespace
}  // namespace talverin
