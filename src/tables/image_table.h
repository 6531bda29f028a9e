// The bootimage table: the boot manager's menu of up to 15 named boot choices, stored in
// sectors 2, 3 and 4 of every disk with the boot manager and in .tli files.
#pragma once

#include <array>
#include <memory>

#include "model/data_sectors.h"
#include "tables/partition_table.h"
#include "tables/table.h"

namespace talverin {

using BootManagerTableSlots = std::array<std::unique_ptr<TPartitionTable>, HarddiskCount>;
using DiskFlags = std::array<bool, HarddiskCount>;

// A new bootimage: no name, no partitions, booting from the first hard disk.
TBootimage NewBootimage();

class TImageTable : public TTable {
 public:
  // The slots and flags belong to the document and are followed on every use, so that
  // boot-manager tables created later by an installation are seen. Reads the disks at once.
  TImageTable(const BootManagerTableSlots& bootManagerTables, const DiskFlags& installed, bool& diskWritten);

  bool IsValid() override;
  void DeleteRow(int row) override;
  // Inserts a new empty bootimage at `row`; false when all 15 rows are used.
  bool AddRow(int row);
  bool PutRow(int row, const TBootimage& value);
  bool ActivateImage(int row);
  bool ToggleActive(int row) override { return ActivateImage(row); }
  bool IsUsed(int row) const override;
  void ReadFromDisk() override;
  // Always written: gives true.
  bool WriteToDisk() override;
  bool LoadFromFile(const std::filesystem::path& file) override;
  bool SaveToFile(const std::filesystem::path& file) override;
  std::string HeaderText() const override;
  std::string RowText(int row) const override;
  void NewBootimageRow(int row);

  const TBootimage& Row(int row) const;
  // One character per used row of each disk's boot-manager table, as RowText shows it: "A"
  // the bootimage's active partition, "X" placed in the MBR, the OEM middle dot not placed,
  // a space for a free row; a space after each disk; spaced out when 16 characters or fewer.
  std::string PartitionMap(const TBootimage& image) const;

  std::uint8_t Default = 0;
  Bootimages Rows{};

 private:
  bool HasBootManager(int diskIndex) const;

  const BootManagerTableSlots& BootManagerTableRefs;
  const DiskFlags& Installed;
};

}  // namespace talverin
