// The partition table models: the MBR table (4 rows) and the boot manager's table (15 rows
// with names) of a disk, and the chain of logical partitions in an extended partition.
#pragma once

#include <array>
#include <memory>

#include "model/partition_entry.h"
#include "model/partition_transfer.h"
#include "tables/table.h"

namespace talverin {

// The pieces of a used row's text line, which the table window shows in columns of its own.
struct TRowFields {
  std::string Mark;  // the row number in a boot-manager table; "A" for an active row elsewhere
  std::int32_t StartCylinder = 0;
  std::int32_t EndCylinder = 0;
  std::string Type;  // the type's name, padded to 25 characters
  std::int64_t Megabytes = 0;
  std::string Name;  // boot-manager table only
};

class TPartitionTable : public TTable {
 public:
  // Reads the rows from the disk at once.
  TPartitionTable(TableKind kind, bool& diskWritten, std::uint32_t lastSector, std::uint32_t firstUsableSector,
                  DriveNumber disk);
  ~TPartitionTable() override;

  bool IsValid() override;
  void DeleteRow(int row) override;
  // Refuse rows that overlap another row; the table is then unchanged.
  virtual bool AddRow(int row, const TPartitionRow& value);
  virtual bool PutRow(int row, const TPartitionRow& value);
  bool ToggleActive(int row) override;
  bool IsUsed(int row) const override;
  void ReadFromDisk() override;
  // Writes the rows, then prepares the first sector of every new partition. An extended
  // table whose chain cannot be placed (see WriteExtendedChain) writes nothing, prepares
  // nothing, stays Modified and gives false.
  bool WriteToDisk() override;
  bool LoadFromFile(const std::filesystem::path& file) override;
  bool SaveToFile(const std::filesystem::path& file) override;
  std::string HeaderText() const override;
  std::string RowText(int row) const override;
  // What RowText shows of a used row, piece by piece.
  TRowFields RowFields(int row) const;

  // A used row as it is; for a free row a proposal for a new partition in free space.
  virtual TPartitionRow GetRow(int row) const;
  virtual bool HasExtended() const;
  // Starts copying row `row` to (toFile) or from a partition image file and gives the
  // partition's sector count; false when the file cannot be opened.
  virtual bool OpenTransfer(int row, const std::filesystem::path& file, bool toFile, std::int32_t& sectorCount);
  virtual bool TransferStep();
  // False when the file could not be written.
  virtual bool CloseTransfer();
  virtual bool TransferFileFits(int row, const std::filesystem::path& file) const;
  virtual std::int32_t FreeSpaceStart() const;
  std::int32_t FreeSpaceEnd(std::int32_t start) const;

  const TPartitionRow& Row(int row) const;

  const DriveNumber Disk;
  std::array<TPartitionRow, 15> Rows{};
  const std::uint32_t FirstUsableSector;
  const std::uint32_t LastSector;

 protected:
  bool Overlaps(int row, const TPartitionRow& value) const;

  TPartitionTransferSlot Transfer;
};

class TExtendedPartitionTable : public TPartitionTable {
 public:
  // The table of the extended partition that occupies firstUsableSector..lastSector.
  TExtendedPartitionTable(DriveNumber disk, bool& diskWritten, std::uint32_t lastSector,
                          std::uint32_t firstUsableSector);

  bool AddRow(int row, const TPartitionRow& value) override;
  void DeleteRow(int row) override;
  // Used rows in ascending start order, free rows at the end.
  virtual void SortRows();
};

}  // namespace talverin
