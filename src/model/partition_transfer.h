// Copying a partition's sectors to and from a partition file (*.par): the raw sectors of
// the partition from its first to its last, 512 bytes each, with no header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "disk/disk_access.h"
#include "model/partition_entry.h"

namespace talverin {

enum class TTransferDirection : std::uint8_t {
  FromFile = 0,  // the file's records are written into the partition
  ToFile = 1,    // the partition's sectors are appended to the file
};

// One transfer between a disk and a partition file, one sector per Step, so that the caller
// can show progress and stop between sectors. What a stop after k steps leaves is exactly
// what k single-sector copies leave: k records in the file, or k sectors written. Inside,
// sectors move in large blocks: read ahead of the steps (never past the planned count), and
// written behind them, at the latest when the planned count is reached or the transfer is
// finished or destroyed.
class TPTTransferPartition {
 public:
  // Opens the file: for FromFile an existing file for reading, for ToFile a new or emptied
  // file. Null when it cannot be opened or created. `sectorCount` is the number of steps
  // the caller means to make; more steps are possible and copy one sector each.
  static std::unique_ptr<TPTTransferPartition> Open(const std::filesystem::path& fileName,
                                                    TTransferDirection direction, std::int32_t firstSector,
                                                    DriveNumber disk, std::int32_t sectorCount);
  TPTTransferPartition(const TPTTransferPartition&) = delete;
  TPTTransferPartition& operator=(const TPTTransferPartition&) = delete;

  // Copies the sector at CurrentSector and advances it by one. ToFile: false when the file
  // could not be written (a write that fails later fails this and every later step).
  // FromFile: false when the file has no whole record for this sector; nothing is written.
  virtual bool Step();
  // Finishes (see Finish) and closes the file.
  virtual ~TPTTransferPartition();

  // Writes what the steps so far have copied and, after writing to the disk, flushes it.
  // False when a record could not be written to the file. Runs by itself when the planned
  // count is reached and on destruction.
  bool Finish();

  std::int32_t NextSector() const { return CurrentSector; }
  TTransferDirection GetDirection() const { return Direction; }

 private:
  TPTTransferPartition(int file, std::string fileName, TTransferDirection direction, std::int32_t firstSector,
                       DriveNumber disk, std::int32_t sectorCount);
  int NextChunkSize() const;
  void LoadChunk();
  void StorePending();

  std::int32_t CurrentSector;  // linear sector of the next sector to copy
  int DataFile;                // the partition file, read or written in whole 512-byte records
  TTransferDirection Direction;
  DriveNumber Disk;

  std::string fileName_;
  std::int32_t firstSector_;
  std::int64_t plannedSteps_;
  std::int64_t steps_ = 0;
  // Page-aligned: the kernel copies to and from an unaligned buffer about a third slower,
  // which a copy at the speed of the disk notices.
  struct PageAlignedDelete {
    void operator()(std::uint8_t* bytes) const;
  };
  std::unique_ptr<std::uint8_t[], PageAlignedDelete> buffer_;
  std::int32_t chunkFirst_ = 0;  // sector of the buffer's first record
  int chunkCount_ = 0;           // records in the buffer
  int consumed_ = 0;             // records of the buffer that steps have copied
  bool fileFailed_ = false;      // a write to the file failed
  bool diskWritten_ = false;     // sectors written since the last flush
};

// The transfer a partition table model holds: at most one at a time.
class TPartitionTransferSlot {
 public:
  // Starts a transfer of `row` of `disk`, closing one still open, and gives the row's sector
  // count. False (and no transfer) for a free row or when the file cannot be opened or
  // created.
  bool OpenTransfer(DriveNumber disk, const TPartitionRow& row, const std::filesystem::path& fileName, bool toFile,
                    std::int32_t& sectorCount);
  // One Step; FatalError 210 when no transfer is open.
  bool TransferStep();
  // Finishes and destroys the transfer; false when the file could not be written.
  // FatalError 210 when no transfer is open.
  bool CloseTransfer();
  bool IsOpen() const { return Transfer != nullptr; }

 private:
  std::unique_ptr<TPTTransferPartition> Transfer;
};

// Whether the file holds exactly the row's sectors: n whole 512-byte records and nothing
// more for a row of n sectors.
bool TransferFileFits(const TPartitionRow& row, const std::filesystem::path& fileName);

}  // namespace talverin
