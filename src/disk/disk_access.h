// Sector access to the BIOS hard disks, through the disk library loaded at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace talverin {

using DriveNumber = std::uint8_t;
inline constexpr DriveNumber FloppyA = 0;
inline constexpr DriveNumber FloppyB = 1;
inline constexpr DriveNumber FirstHarddisk = 0x80;
inline constexpr DriveNumber LastPossibleHarddisk = 0x83;
inline constexpr DriveNumber NoDisk = 0xF3;
inline constexpr int HarddiskCount = 4;
inline constexpr int BytesPerSector = 512;

using SectorBuffer = std::array<std::uint8_t, BytesPerSector>;

struct TDiskGeometry {
  std::uint16_t Cylinders = 0;
  std::uint16_t Heads = 0;
  std::uint16_t SectorsPerTrack = 0;
  std::uint16_t BytesPerSector = 0;
  std::uint32_t TotalSectors = 0;
  std::uint8_t Flag = 0;
  bool operator==(const TDiskGeometry&) const = default;
};

struct TCHS {
  std::int32_t Cylinder = 0;
  std::int32_t Head = 0;
  std::int32_t Sector = 0;
  bool operator==(const TCHS&) const = default;
};

enum class TransferDirection { Read, Write };

// Loads the disk library from `programDirectory` and fills the drive table. A missing
// library ends the process: "File not found: " and the path, exit code 2.
void InitDiskAccess(const std::filesystem::path& programDirectory);
struct DiskLibraryFunctions;
// The same over a disk library that is already in the process (disks in memory for the
// fuzz targets); every function must be given.
void InitDiskAccess(const DiskLibraryFunctions& functions);
// The folder of the running program (/proc/self/exe).
std::filesystem::path ProgramDirectory();
// Flushes and closes the disks; runs at exit and before a fatal error ends the process.
void FinishDiskAccess();
// Everything written so far is on the device when this returns.
void FlushDisks();

bool DrivePresent(DriveNumber drive);
DriveNumber LastHarddisk();
TDiskGeometry GetGeometry(DriveNumber drive);
// The geometry a disk's track 0 stored replaces the platform's (see AdoptStoredGeometry).
void SetGeometry(DriveNumber drive, const TDiskGeometry& geometry);
bool HarddiskAccessDenied();
// Some sector of a hard disk was written in this run (the user must restart before the
// boot manager sees the change).
bool AnyDiskWritten();
// "disk 0x80 (/path/to/image)", for messages.
std::string DiskDescription(DriveNumber drive);
// The file or device behind a hard disk, as configured; empty when it is absent.
std::string DiskPath(DriveNumber drive);

void ReadSector(DriveNumber drive, std::int32_t sector, std::span<std::uint8_t> buffer);
void WriteSector(DriveNumber drive, std::int32_t sector, std::span<const std::uint8_t> buffer);
// One sector as the disk stores it: without the sector 3 rule (for putting back bytes that
// were read the same way).
void ReadStoredSector(DriveNumber drive, std::int32_t sector, std::span<std::uint8_t> buffer);
void WriteStoredSector(DriveNumber drive, std::int32_t sector, std::span<const std::uint8_t> buffer);
// Count consecutive sectors (1..65535) from `sector`, with the sector 3 rule around the
// transfer. Before a write, the old bytes of the sectors go into the run's undo file (see
// undo_file.h); when they cannot, the write is FatalError 101 and nothing is written.
void TransferSectors(TransferDirection direction, DriveNumber drive, std::int32_t sector, int count,
                     std::span<std::uint8_t> buffer);

std::int32_t CHSToLBA(DriveNumber drive, std::int32_t cylinder, std::int32_t head, std::int32_t sector);
std::int32_t CHSToLBA(DriveNumber drive, const TCHS& address);
TCHS LBAToCHS(DriveNumber drive, std::int32_t lba);

// Sector 3 is stored with bytes 0..508 scrambled when it carries the marker; applying the
// scramble twice gives the input back.
void ScrambleSector(std::span<std::uint8_t> sector);

std::string DriveName(DriveNumber drive);  // "0x80"

}  // namespace talverin
