// Partition files: a FAT partition saved to a .par file and loaded back byte for byte
// (cmp, fsck.fat, mtools), what a stop after k steps leaves, files of other lengths, file
// errors, and which files fit a row.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "model/partition_transfer.h"
#include "support/test_support.h"

namespace talverin {
namespace {

using testing::Quote;
using testing::TempDir;

constexpr std::int32_t kStart = 2048;
constexpr std::int32_t kSectorCount = 16065;  // more than a few blocks of the transfer, and not a multiple
constexpr std::int32_t kEnd = kStart + kSectorCount - 1;
const TPartitionRow kRow{false, kStart, kEnd, 0x06, ""};

std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
  return bytes;
}

void WriteAt(const std::filesystem::path& file, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(static_cast<std::streamoff>(offset));
  io.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class PartitionTransfer : public ::testing::Test {
 protected:
  // A 16 MiB image with the partition under test and one after it, both full of random bytes.
  void SetUp() override {
    image_ = dir_ / "disk.img";
    par_ = dir_ / "Normal.par";
    testing::MakeImage(image_, 16 * 1024 * 1024);
    testing::Sfdisk(image_, "label: dos\nstart=" + std::to_string(kStart) + ", size=" + std::to_string(kSectorCount) +
                                ", type=6\nstart=" + std::to_string(kEnd + 1) + ", size=4096, type=83\n");
    WriteAt(image_, std::uint64_t{kStart} * 512, RandomBytes((kSectorCount + 4096) * 512u, 1));
    testing::UseDisks({image_.string()});
  }

  // Whether `length` bytes of the partition from sector `first` on equal the file's bytes
  // from record `first` on.
  bool SameAsFile(const std::filesystem::path& file, std::int32_t first, std::int64_t sectors) {
    if (sectors == 0) return true;
    const auto result = testing::RunCommand(
        "cmp --ignore-initial=" + std::to_string((std::int64_t{kStart} + first) * 512) + ":" +
        std::to_string(std::int64_t{first} * 512) + " --bytes=" + std::to_string(sectors * 512) + " " +
        Quote(image_.string()) + " " + Quote(file.string()));
    return result.exitCode == 0;
  }

  // Runs `steps` steps of a transfer of kRow; the results of the steps.
  std::vector<bool> Transfer(const std::filesystem::path& file, bool toFile, std::int64_t steps, bool close = true) {
    TPartitionTransferSlot slot;
    std::int32_t count = 0;
    EXPECT_TRUE(slot.OpenTransfer(0x80, kRow, file, toFile, count));
    EXPECT_EQ(count, kSectorCount);
    std::vector<bool> results;
    for (std::int64_t i = 0; i < steps; ++i) results.push_back(slot.TransferStep());
    if (close) {
      EXPECT_TRUE(slot.CloseTransfer());
    }
    return results;  // without close, the slot's end finishes the transfer
  }

  TempDir dir_;
  std::filesystem::path image_, par_;
};

bool AllTrue(const std::vector<bool>& results) {
  return std::all_of(results.begin(), results.end(), [](bool ok) { return ok; });
}

TEST_F(PartitionTransfer, FatPartitionSavedAndLoadedBackIsByteExact) {
  // A FAT file system with a random file in it.
  const auto payload = dir_ / "payload.bin";
  testing::WriteFileBytes(payload, RandomBytes(3 * 1024 * 1024, 2));
  const std::string volume = Quote(image_.string() + "@@" + std::to_string(kStart * 512));
  for (const std::string& command :
       {"mkfs.fat -F 16 -s 1 -g 255/63 --offset=" + std::to_string(kStart) + " " + Quote(image_.string()) + " " +
            std::to_string(kSectorCount / 2),
        "mcopy -i " + volume + " " + Quote(payload.string()) + " ::PAYLOAD.BIN"}) {
    const auto made = testing::RunCommand(command);
    ASSERT_EQ(made.exitCode, 0) << command << "\n" << made.output;
  }

  EXPECT_TRUE(AllTrue(Transfer(par_, true, kSectorCount)));
  EXPECT_EQ(std::filesystem::file_size(par_), 8225280u);
  EXPECT_TRUE(SameAsFile(par_, 0, kSectorCount));
  // The file is the partition: the file system in it is whole.
  const auto check = testing::RunCommand("fsck.fat -n " + Quote(par_.string()));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const auto extracted = dir_ / "extracted.bin";
  ASSERT_EQ(testing::RunCommand("mcopy -i " + Quote(par_.string()) + " ::PAYLOAD.BIN " + Quote(extracted.string())).exitCode, 0);
  EXPECT_EQ(testing::ReadFileBytes(extracted), testing::ReadFileBytes(payload));

  // Overwrite the partition, load the file back.
  const SectorBuffer before = testing::ReadImageSector(image_, kStart - 1);
  const SectorBuffer after = testing::ReadImageSector(image_, kEnd + 1);
  WriteAt(image_, std::uint64_t{kStart} * 512, RandomBytes(kSectorCount * 512u, 3));
  ASSERT_FALSE(SameAsFile(par_, 0, kSectorCount));
  EXPECT_TRUE(AllTrue(Transfer(par_, false, kSectorCount)));
  EXPECT_TRUE(SameAsFile(par_, 0, kSectorCount));
  EXPECT_EQ(testing::ReadImageSector(image_, kStart - 1), before);
  EXPECT_EQ(testing::ReadImageSector(image_, kEnd + 1), after);
}

TEST_F(PartitionTransfer, StopAfterKStepsLeavesExactlyKRecordsOrKSectors) {
  // A full partition file that differs from the partition in every sector.
  const auto source = dir_ / "source.par";
  testing::WriteFileBytes(source, RandomBytes(kSectorCount * 512u, 4));
  for (const std::int64_t k : {0, 1, 2047, 2048, 2049, 5000, kSectorCount - 1}) {
    SCOPED_TRACE("k = " + std::to_string(k));
    const bool close = k % 2 == 0;  // odd counts end by destroying the slot without CloseTransfer
    EXPECT_TRUE(AllTrue(Transfer(par_, true, k, close)));
    EXPECT_EQ(std::filesystem::file_size(par_), static_cast<std::uintmax_t>(k) * 512);
    EXPECT_TRUE(SameAsFile(par_, 0, k));

    // Loading: the first k sectors come from the file, the rest keep what was saved before.
    const auto original = dir_ / "original.par";
    Transfer(original, true, kSectorCount);
    EXPECT_TRUE(AllTrue(Transfer(source, false, k, close)));
    EXPECT_TRUE(SameAsFile(source, 0, k));
    EXPECT_TRUE(SameAsFile(original, static_cast<std::int32_t>(k), kSectorCount - k));
    Transfer(original, false, kSectorCount);
  }
  // Steps past the row's count go on one sector at a time.
  EXPECT_TRUE(AllTrue(Transfer(par_, true, kSectorCount + 3)));
  EXPECT_EQ(std::filesystem::file_size(par_), (kSectorCount + 3) * 512u);
  EXPECT_TRUE(SameAsFile(par_, 0, kSectorCount + 3));
}

TEST_F(PartitionTransfer, LoadingAFileOfAnotherLengthWritesOnlyWhatFits) {
  const auto original = dir_ / "original.par";
  Transfer(original, true, kSectorCount);

  // Shorter, with half a record at its end: the steps past its whole records fail and write
  // nothing.
  constexpr std::int32_t whole = 3000;
  auto shortFile = RandomBytes(whole * 512u + 256, 5);
  testing::WriteFileBytes(par_, shortFile);
  const auto results = Transfer(par_, false, kSectorCount);
  EXPECT_TRUE(AllTrue({results.begin(), results.begin() + whole}));
  EXPECT_TRUE(std::none_of(results.begin() + whole, results.end(), [](bool ok) { return ok; }));
  EXPECT_TRUE(SameAsFile(par_, 0, whole));
  EXPECT_TRUE(SameAsFile(original, whole, kSectorCount - whole));

  // Longer: the partition's sectors only; the next partition is untouched.
  const SectorBuffer next = testing::ReadImageSector(image_, kEnd + 1);
  testing::WriteFileBytes(par_, RandomBytes((kSectorCount + 10) * 512u, 6));
  EXPECT_TRUE(AllTrue(Transfer(par_, false, kSectorCount)));
  EXPECT_TRUE(SameAsFile(par_, 0, kSectorCount));
  EXPECT_EQ(testing::ReadImageSector(image_, kEnd + 1), next);
}

TEST_F(PartitionTransfer, PartitionAtTheEndOfTheDiskIsReadNoFurther) {
  const std::int32_t last = static_cast<std::int32_t>(std::filesystem::file_size(image_) / 512) - 1;
  const TPartitionRow row{false, last - 99, last, 0x83, ""};
  TPartitionTransferSlot slot;
  std::int32_t count = 0;
  ASSERT_TRUE(slot.OpenTransfer(0x80, row, par_, true, count));
  ASSERT_EQ(count, 100);
  for (int i = 0; i < count; ++i) EXPECT_TRUE(slot.TransferStep());
  EXPECT_TRUE(slot.CloseTransfer());
  EXPECT_EQ(testing::RunCommand("cmp --ignore-initial=" + std::to_string((last - 99) * 512) + ":0 " +
                                Quote(image_.string()) + " " + Quote(par_.string()))
                .exitCode,
            0);
}

TEST_F(PartitionTransfer, SavingIntoAnExistingFileReplacesIt) {
  testing::WriteFileBytes(par_, RandomBytes((kSectorCount + 100) * 512u, 7));
  Transfer(par_, true, kSectorCount);
  EXPECT_EQ(std::filesystem::file_size(par_), kSectorCount * 512u);
  EXPECT_TRUE(SameAsFile(par_, 0, kSectorCount));
}

TEST_F(PartitionTransfer, FailedFileWritesAreReportedNotHidden) {
  // /dev/full takes the open and fails every write: the step whose block reaches the file
  // fails, every later step too, and so does the close.
  TPartitionTransferSlot slot;
  std::int32_t count = 0;
  ASSERT_TRUE(slot.OpenTransfer(0x80, kRow, "/dev/full", true, count));
  std::vector<bool> results;
  for (std::int32_t i = 0; i < 5000; ++i) results.push_back(slot.TransferStep());
  const auto firstFailure = std::find(results.begin(), results.end(), false);
  ASSERT_NE(firstFailure, results.end());
  EXPECT_TRUE(std::none_of(firstFailure, results.end(), [](bool ok) { return ok; }));
  EXPECT_FALSE(slot.CloseTransfer());

  // A transfer that stops before any block reached the file fails on closing.
  ASSERT_TRUE(slot.OpenTransfer(0x80, kRow, "/dev/full", true, count));
  EXPECT_TRUE(slot.TransferStep());
  EXPECT_FALSE(slot.CloseTransfer());
}

TEST_F(PartitionTransfer, TransfersThatCannotStartTransferNothing) {
  TPartitionTransferSlot slot;
  std::int32_t count = -1;
  const SectorBuffer mbr = testing::ReadImageSector(image_, 0);
  EXPECT_FALSE(slot.OpenTransfer(0x80, kRow, dir_ / "missing.par", false, count));
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(slot.IsOpen());
  EXPECT_FALSE(slot.OpenTransfer(0x80, kRow, dir_ / "no" / "such" / "folder.par", true, count));
  EXPECT_FALSE(slot.IsOpen());
  // A free row has no sectors (its start of 0 would be the MBR).
  testing::WriteFileBytes(par_, RandomBytes(512, 8));
  EXPECT_FALSE(slot.OpenTransfer(0x80, TPartitionRow{}, par_, false, count));
  EXPECT_FALSE(slot.IsOpen());
  EXPECT_EQ(testing::ReadImageSector(image_, 0), mbr);

  EXPECT_EXIT(slot.TransferStep(), ::testing::ExitedWithCode(210), "Runtime error 210");
  EXPECT_EXIT(slot.CloseTransfer(), ::testing::ExitedWithCode(210), "Runtime error 210");
}

TEST_F(PartitionTransfer, FileFitsARowOnlyWithExactlyItsSectors) {
  const struct {
    const char* name;
    std::int64_t bytes;  // -1: no file
    TPartitionRow row;
    bool fits;
  } cases[] = {
      {"exactly the row's sectors", kSectorCount * 512, kRow, true},
      {"one record more", (kSectorCount + 1) * 512, kRow, false},
      {"one record less", (kSectorCount - 1) * 512, kRow, false},
      {"half a record more", kSectorCount * 512 + 256, kRow, false},
      {"no file", -1, kRow, false},
      {"free row, empty file", 0, TPartitionRow{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(par_);
    if (c.bytes >= 0) testing::MakeImage(par_, static_cast<std::uint64_t>(c.bytes));
    EXPECT_EQ(TransferFileFits(c.row, par_), c.fits);
  }
}

}  // namespace
}  // namespace talverin
