// Track 0 of a hard disk: the MBR and its table, the boot manager's loader and main code,
// the state of an installation, and track-0 image files.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

#include "disk/disk_access.h"
#include "model/partition_entry.h"

namespace talverin {

using MbrRows = std::array<TPartitionRow, 4>;

bool HasSignature(std::span<const std::uint8_t> sector);
bool HasSectorMarker(std::span<const std::uint8_t> sector);
void SetSectorMarker(std::span<std::uint8_t> sector, std::uint8_t formatByte);
// 16-bit sum of bytes first..last, as the loader's checksums are formed.
std::uint16_t ByteSum(std::span<const std::uint8_t> bytes, std::size_t first, std::size_t last);

MbrRows ReadMBRTable(DriveNumber drive);
void WriteMBRTable(DriveNumber drive, const MbrRows& rows);

void WriteStandardCode(DriveNumber drive, std::int32_t sector);
void ClearBootCode(DriveNumber drive, std::int32_t sector);
void WriteLoader(DriveNumber drive);
void UpdateLoader(DriveNumber drive);
void WriteMainCode(DriveNumber drive);
void ClearMainCode(DriveNumber drive);

inline constexpr std::uint8_t NoVersion = 255;
std::uint8_t LoaderVersion(DriveNumber drive);
bool LoaderIntact(DriveNumber drive);
std::uint8_t MainCodeVersion(DriveNumber drive);
std::uint8_t DataFormat(DriveNumber drive);
bool IsInstalled(DriveNumber drive);
bool NeedsUpdate(DriveNumber drive);
bool NeedsRepair(DriveNumber drive);
bool Track0Free(DriveNumber drive);

// Gives true (and writes nothing) when the disk has fewer than 17 sectors per track.
bool InstallTrack0(DriveNumber drive);
void UninstallTrack0(DriveNumber drive);
void RepairTrack0(DriveNumber drive);
void UpdateTrack0(DriveNumber drive);

// Sectors 0..16 to a file of 512-byte records, sector 3 plain.
bool SaveTrack0(DriveNumber drive, const std::filesystem::path& file);
// Record k to sector k; a file that is not a whole number of records, or holds more than the
// 17 sectors of track 0, is refused before anything is written.
bool LoadTrack0(DriveNumber drive, const std::filesystem::path& file);

// Takes over the cylinders and heads stored in sector 1 when they fit the disk.
void AdoptStoredGeometry(DriveNumber drive);
// Runs AdoptStoredGeometry for every present disk with the boot manager, 0x80 upwards.
void AdoptStoredGeometries();

}  // namespace talverin
