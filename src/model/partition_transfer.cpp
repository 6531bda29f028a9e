#include "model/partition_transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "disk/fatal_error.h"
#include "disk/file_io.h"
#include "disk/undo_file.h"

namespace talverin {
namespace {

// Sectors moved per disk transfer and per file call: 1 MiB, well above the 64 KiB below
// which system calls dominate, and small enough that a transfer's memory stays flat
// whatever the partition's size.
constexpr int kChunkSectors = 2048;
constexpr std::size_t kRecordSize = BytesPerSector;
constexpr std::size_t kChunkBytes = kChunkSectors * kRecordSize;
constexpr std::align_val_t kPageAlignment{4096};

// Reads whole records from `record` on; gives how many arrived complete. A short read at the
// end of the file or an error ends the run.
int ReadRecords(int file, std::int64_t record, int count, std::uint8_t* buffer) {
  const std::size_t wanted = static_cast<std::size_t>(count) * kRecordSize;
  std::size_t done = 0;
  const off_t offset = static_cast<off_t>(record * static_cast<std::int64_t>(kRecordSize));
  while (done < wanted) {
    const ssize_t got = pread(file, buffer + done, wanted - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<int>(done / kRecordSize);
}


}  // namespace

std::unique_ptr<TPTTransferPartition> TPTTransferPartition::Open(const std::filesystem::path& fileName,
                                                                 TTransferDirection direction,
                                                                 std::int32_t firstSector, DriveNumber disk,
                                                                 std::int32_t sectorCount) {
  const int flags = direction == TTransferDirection::FromFile ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
  int file = -1;
  do {
    file = open(fileName.c_str(), flags | O_CLOEXEC, 0666);
  } while (file < 0 && errno == EINTR);
  if (file < 0) return nullptr;
  return std::unique_ptr<TPTTransferPartition>(
      new TPTTransferPartition(file, fileName.string(), direction, firstSector, disk, sectorCount));
}

TPTTransferPartition::TPTTransferPartition(int file, std::string fileName, TTransferDirection direction,
                                           std::int32_t firstSector, DriveNumber disk, std::int32_t sectorCount)
    : CurrentSector(firstSector),
      DataFile(file),
      Direction(direction),
      Disk(disk),
      fileName_(std::move(fileName)),
      firstSector_(firstSector),
      plannedSteps_(std::max<std::int32_t>(sectorCount, 0)) {}

void TPTTransferPartition::PageAlignedDelete::operator()(std::uint8_t* bytes) const {
  ::operator delete[](bytes, kPageAlignment);
}

TPTTransferPartition::~TPTTransferPartition() {
  Finish();
  close(DataFile);
}

int TPTTransferPartition::NextChunkSize() const {
  // Never ahead of the planned count: a partition may end at the end of the disk.
  const std::int64_t remaining = plannedSteps_ - steps_;
  return static_cast<int>(std::clamp<std::int64_t>(remaining, 1, kChunkSectors));
}

void TPTTransferPartition::LoadChunk() {
  const int count = NextChunkSize();
  if (!buffer_) buffer_.reset(static_cast<std::uint8_t*>(::operator new[](kChunkBytes, kPageAlignment)));
  chunkFirst_ = CurrentSector;
  consumed_ = 0;
  if (Direction == TTransferDirection::ToFile) {
    TransferSectors(TransferDirection::Read, Disk, CurrentSector, count, {buffer_.get(), kChunkBytes});
    chunkCount_ = count;
  } else {
    chunkCount_ = ReadRecords(DataFile, steps_, count, buffer_.get());
  }
}

void TPTTransferPartition::StorePending() {
  if (consumed_ > 0) {
    if (Direction == TTransferDirection::ToFile) {
      if (!fileFailed_ && !WriteAll(DataFile, buffer_.get(), static_cast<std::size_t>(consumed_) * kRecordSize)) {
        fileFailed_ = true;
      }
    } else {
      // The partition's old data is not kept for undoing: the user chose to replace it, and
      // it may be gigabytes.
      const UndoNotKept notKept(Disk, firstSector_, firstSector_ + plannedSteps_ - 1,
                                "partition data loaded from " + fileName_);
      TransferSectors(TransferDirection::Write, Disk, chunkFirst_, consumed_, {buffer_.get(), kChunkBytes});
      diskWritten_ = true;
    }
  }
  // What was read ahead and not yet stepped over is read again when needed.
  chunkCount_ = consumed_ = 0;
}

bool TPTTransferPartition::Step() {
  bool copied = true;
  if (Direction == TTransferDirection::ToFile && fileFailed_) {
    copied = false;
  } else {
    if (consumed_ == chunkCount_) {
      StorePending();
      LoadChunk();
    }
    if (consumed_ < chunkCount_) {
      ++consumed_;
    } else {
      copied = false;  // no whole record in the file for this sector
    }
  }
  ++CurrentSector;
  ++steps_;
  if (steps_ == plannedSteps_ && !Finish()) copied = false;
  return copied && !(Direction == TTransferDirection::ToFile && fileFailed_);
}

bool TPTTransferPartition::Finish() {
  StorePending();
  if (diskWritten_) {
    FlushDisks();
    diskWritten_ = false;
  }
  return !fileFailed_;
}

bool TPartitionTransferSlot::OpenTransfer(DriveNumber disk, const TPartitionRow& row,
                                          const std::filesystem::path& fileName, bool toFile,
                                          std::int32_t& sectorCount) {
  Transfer.reset();
  sectorCount = 0;
  // A free row has no sectors; its zero start would aim the copy at the MBR.
  if (row.IsEmpty() || row.EndSector < row.StartSector || row.StartSector < 0) return false;
  const std::int32_t count = row.EndSector - row.StartSector + 1;
  Transfer = TPTTransferPartition::Open(fileName, toFile ? TTransferDirection::ToFile : TTransferDirection::FromFile,
                                        row.StartSector, disk, count);
  if (!Transfer) return false;
  sectorCount = count;
  return true;
}

bool TPartitionTransferSlot::TransferStep() {
  if (!Transfer) FatalError(fatal::NoTransferOpen, "a partition transfer step with no transfer open");
  return Transfer->Step();
}

bool TPartitionTransferSlot::CloseTransfer() {
  if (!Transfer) FatalError(fatal::NoTransferOpen, "closing a partition transfer with none open");
  const bool written = Transfer->Finish();
  Transfer.reset();
  return written;
}

bool TransferFileFits(const TPartitionRow& row, const std::filesystem::path& fileName) {
  if (row.IsEmpty() || row.EndSector < row.StartSector) return false;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(fileName, error);
  if (error) return false;
  const std::uintmax_t sectors = static_cast<std::uintmax_t>(std::int64_t{row.EndSector} - row.StartSector + 1);
  return size == sectors * kRecordSize;
}

}  // namespace talverin
