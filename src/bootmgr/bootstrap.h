// The one document of the program: the partition tables of every disk, the bootimage
// table and the boot manager's configuration, with the install, uninstall, update, repair
// and track-0 operations.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "model/data_sectors.h"
#include "tables/image_table.h"
#include "tables/partition_table.h"

namespace talverin {

// Results of Install.
inline constexpr std::uint8_t InstallDone = 0;
inline constexpr std::uint8_t InstallNoRoom = 1;
// The MBR is a GPT's protective MBR: the GPT header and entries live where the boot manager
// would go, so installing would destroy the partitioning.
inline constexpr std::uint8_t InstallGptDisk = 2;
// A partition begins inside sectors 1..16, which the boot manager would overwrite.
inline constexpr std::uint8_t InstallTrackInUse = 3;

class TBootstrap {
 public:
  // Reads every present disk.
  TBootstrap();
  // Types are brought into step between the tables when any table was written.
  virtual ~TBootstrap();
  TBootstrap(const TBootstrap&) = delete;
  TBootstrap& operator=(const TBootstrap&) = delete;

  virtual DriveNumber FirstInstalledDisk() const;
  virtual TBootOptions GetOptions() const;
  virtual void SetOptions(const TBootOptions& options);
  virtual void ApplyBootimage(int index);
  virtual bool Track0Free(DriveNumber disk) const;
  virtual bool IsInstalled(DriveNumber disk) const;
  virtual bool NeedsUpdate(DriveNumber disk) const;
  virtual bool NeedsRepair(DriveNumber disk) const;
  virtual void RepairCode(DriveNumber disk);
  virtual std::uint8_t Install(DriveNumber disk);
  // True when refused: the boot manager's table holds more than four partitions.
  virtual bool Uninstall(DriveNumber disk);
  virtual void RenewBootCode(DriveNumber disk);
  virtual bool HasProgramPassword() const;
  virtual bool CheckProgramPassword(const std::string& text) const;
  virtual void SetProgramPassword(const std::string& text);
  virtual bool RestoreTrack0(DriveNumber disk, const std::filesystem::path& file);
  virtual bool SaveTrack0(DriveNumber disk, const std::filesystem::path& file) const;
  virtual void SyncTypesToMbr(DriveNumber disk);
  virtual void SyncTypesToBootManager(DriveNumber disk);
  std::uint8_t LastBootimage() const;

  bool AnyInstalled = false;
  DiskFlags InstalledFlags{};
  std::array<std::unique_ptr<TPartitionTable>, HarddiskCount> MbrTables;
  BootManagerTableSlots BootManagerTables;
  std::unique_ptr<TImageTable> ImageTable;
  bool DiskWritten = false;

 private:
  static int Index(DriveNumber disk);
  void RequireInstalled(DriveNumber disk) const;
  void RequireAnyInstalled() const;
  void CreateBootManagerTable(DriveNumber disk);
  void RecomputeAnyInstalled();
  void NameBootManagerRows(DriveNumber disk);
  void CreateFirstBootimages(DriveNumber disk);
};

// The disks 0x80 up to the last present one, absent ones skipped.
template <typename Visit>
void ForEachPresentDisk(Visit visit) {
  const DriveNumber last = LastHarddisk();
  if (last < FirstHarddisk || last > LastPossibleHarddisk) return;
  for (int drive = FirstHarddisk; drive <= last; ++drive) {
    if (DrivePresent(static_cast<DriveNumber>(drive))) visit(static_cast<DriveNumber>(drive));
  }
}

}  // namespace talverin
