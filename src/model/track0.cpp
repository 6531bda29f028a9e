/*
 * Reads, checks and rewrites track 0 of a hard disk: the boot code and four-entry table in sector
 * 0, the loader header inside that code, and the ten main-code sectors 7..16, while sectors 1..6
 * go through InitDataSectors, UpdateDataSectors and ClearDataSectors. Changes to sector 0, and to
 * any sector given to WriteStandardCode or ClearBootCode, start from the sector as read and touch
 * only their own byte ranges, so code and partition table can be rewritten independently. The
 * version and integrity checks read the disk afresh on every call; NeedsUpdate and NeedsRepair
 * combine them, and UpdateTrack0 uses NeedsRepair to decide whether to rewrite loader and main
 * code first. InstallTrack0 and UninstallTrack0 write or clear the whole installation, SaveTrack0
 * and LoadTrack0 copy raw sectors to and from a file, and AdoptStoredGeometries takes over the
 * geometry stored in sector 1 of installed disks.
 */
#include "model/track0.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "bootmgr/boot_templates.h"
#include "disk/byte_order.h"
#include "disk/fatal_error.h"
#include "model/data_sectors.h"
#include "model/track0_layout.h"

namespace talverin {
namespace {

using namespace layout;

// The earlier loader layouts, recognised so that they can be updated.
constexpr std::size_t kOldestMarker = 444;     // oldest: "Ce" at 444..445
constexpr std::size_t kOldVersion = 440;       // oldest and second: version byte
constexpr std::size_t kOldFlags = 441;         // oldest and second: flags byte
constexpr std::size_t kOldChecksum = 442;      // second: sum of bytes 0..431
constexpr std::size_t kSecondMarker = 2;       // second and third: "Ce" at 2..3
constexpr std::uint8_t kFirstUpdatedLoader = 7;  // versions below are the two oldest layouts

// A fresh buffer per call: nothing in this file caches sector contents, so every check sees the
// effect of earlier writes.
SectorBuffer Read(DriveNumber drive, std::int32_t sector) {
  SectorBuffer buffer;
  ReadSector(drive, sector, buffer);
  return buffer;
}

// Reads bytes offset and offset+1, so offset must be at most 510 for a 512-byte sector.
bool MarkerAt(std::span<const std::uint8_t> sector, std::size_t offset) {
  return sector[offset] == MarkerFirst && sector[offset + 1] == MarkerSecond;
}

// The standard MBR boot signature 0x55 0xAA in bytes 510..511; HasSignature tests the same two
// bytes.
void SetSignature(std::span<std::uint8_t> sector) {
  sector[SignatureOffset] = SignatureFirst;
  sector[SignatureOffset + 1] = SignatureSecond;
}

// Bytes 0..431 from a template, zero after its end.
void PlaceCode(BootTemplate which, std::span<std::uint8_t> sector, int limit) {
  // The scratch buffer is as large as the limit the caller passes, so the template may be longer
  // than the 432 bytes that end up in the sector.
  std::vector<std::uint8_t> image(static_cast<std::size_t>(limit));
  // A size of 0 is how LoadTemplate reports that the template did not fit the scratch buffer.
  const std::size_t size = LoadTemplate(which, image);
  if (size == 0) {
    FatalError(fatal::TemplateTooLarge,
               "boot-code template " + std::to_string(static_cast<int>(which)) + " does not fit its buffer");
  }
  // Clearing first means a short template leaves zeros rather than old code behind it; bytes from
  // 432 on (kept area, table, signature) are not touched.
  std::fill_n(sector.begin(), MbrCodeSize, 0);
  // A template longer than 432 bytes is cut at 432, so nothing spills into the kept area or the
  // partition table at 446.
  std::copy_n(image.begin(), std::min<std::size_t>(size, MbrCodeSize), sector.begin());
}

}  // namespace

bool HasSignature(std::span<const std::uint8_t> sector) {
  return sector[SignatureOffset] == SignatureFirst && sector[SignatureOffset + 1] == SignatureSecond;
}

// MarkerOffset and SignatureOffset are both 510, so a sector carries either the "Ce" marker or the
// 0x55 0xAA signature, never both; sector 0 therefore never passes this test while it has a
// signature.
bool HasSectorMarker(std::span<const std::uint8_t> sector) { return MarkerAt(sector, MarkerOffset); }

// The format byte at 509 plus the marker at 510..511 form the trailer that MainCodeVersion,
// DataFormat and IsInstalled look for.
void SetSectorMarker(std::span<std::uint8_t> sector, std::uint8_t formatByte) {
  sector[FormatByteOffset] = formatByte;
  sector[MarkerOffset] = MarkerFirst;
  sector[MarkerOffset + 1] = MarkerSecond;
}

std::uint16_t ByteSum(std::span<const std::uint8_t> bytes, std::size_t first, std::size_t last) {
  std::uint16_t sum = 0;
  // The range is inclusive and the sum wraps modulo 65536: bytes 9..431 all 0xFF give 423*255 =
  // 107865, stored as 42329; first greater than last gives 0.
  for (std::size_t i = first; i <= last; ++i) sum = static_cast<std::uint16_t>(sum + bytes[i]);
  return sum;
}

MbrRows ReadMBRTable(DriveNumber drive) {
  const SectorBuffer mbr = Read(drive, 0);
  MbrRows rows{};
  // Without the 0x55 0xAA signature the table is not decoded and all four rows keep their
  // value-initialised state.
  if (!HasSignature(mbr)) return rows;
  for (int i = 0; i < MbrEntries; ++i) {
    // Entries lie at 446, 462, 478 and 494, each 16 bytes; the text passed along identifies the
    // entry to DecodeRow.
    rows[i] = DecodeRow(drive, mbr, PartitionTableOffset + PartitionEntrySize * i,
                        "entry " + std::to_string(i + 1) + " of the MBR");
  }
  return rows;
}

void WriteMBRTable(DriveNumber drive, const MbrRows& rows) {
  SectorBuffer mbr = Read(drive, 0);
  // Must be taken before the table is written, because WriteStandardCode below sets the signature
  // and the test would then always succeed.
  const bool hadSignature = HasSignature(mbr);
  for (int i = 0; i < MbrEntries; ++i) {
    const auto entry = EncodeRow(drive, rows[i]);
    // Only bytes 446..509 change; boot code, kept bytes and signature stay as read.
    std::copy(entry.begin(), entry.end(), mbr.begin() + PartitionTableOffset + PartitionEntrySize * i);
  }
  WriteSector(drive, 0, mbr);
  // A sector that had no signature gets neutral boot code and the signature; WriteStandardCode
  // re-reads sector 0, so the table written just above is kept.
  if (!hadSignature) WriteStandardCode(drive, 0);
}

void WriteStandardCode(DriveNumber drive, std::int32_t sector) {
  SectorBuffer buffer = Read(drive, sector);
  // The scratch limit here is the drive's own bytes per sector.
  PlaceCode(BootTemplate::NeutralCode, buffer, GetGeometry(drive).BytesPerSector);
  // Sector 0 keeps bytes 432..445; any other sector (such as a partition's first sector) has them
  // zeroed too.
  if (sector != 0) std::fill_n(buffer.begin() + MbrKeptOffset, MbrKeptSize, 0);
  SetSignature(buffer);
  WriteSector(drive, sector, buffer);
}

// Zeroes the boot code only; partition table and signature at 446..511 stay, so the sector still
// passes HasSignature if it did before.
void ClearBootCode(DriveNumber drive, std::int32_t sector) {
  SectorBuffer buffer = Read(drive, sector);
  std::fill_n(buffer.begin(), MbrCodeSize, 0);
  if (sector != 0) std::fill_n(buffer.begin() + MbrKeptOffset, MbrKeptSize, 0);
  WriteSector(drive, sector, buffer);
}

void WriteLoader(DriveNumber drive) {
  SectorBuffer mbr = Read(drive, 0);
  PlaceCode(BootTemplate::Loader, mbr, BytesPerSector);
  // Byte 6 comes from the template; the checksum flag is set and the hidden flag cleared, other
  // bits kept, so a template value 0x02 becomes 0x01.
  mbr[LoaderFlagsOffset] = static_cast<std::uint8_t>((mbr[LoaderFlagsOffset] | LoaderFlagMbrChecksum) & ~LoaderFlagHidden);
  // Must follow PlaceCode: the sum covers bytes 9..431 of the new code and leaves out the stored
  // sum itself at 7..8 and the header bytes before it.
  PutU16(mbr, LoaderChecksumOffset, ByteSum(mbr, LoaderChecksumFirst, LoaderChecksumLast));
  SetSignature(mbr);
  WriteSector(drive, 0, mbr);
}

void UpdateLoader(DriveNumber drive) {
  // LoaderVersion returns 255 when no layout matches, which is not below 7, so an unrecognised MBR
  // goes straight to WriteLoader.
  if (LoaderVersion(drive) < kFirstUpdatedLoader) {
    // The two oldest layouts kept bytes of their own in 432..445.
    SectorBuffer mbr = Read(drive, 0);
    // Zeroing 432..445 here, as its own write, lets WriteLoader's fresh read start from the
    // cleaned sector.
    std::fill_n(mbr.begin() + MbrKeptOffset, MbrKeptSize, 0);
    WriteSector(drive, 0, mbr);
  }
  // Runs for every version, so after this call sector 0 always holds the current loader.
  WriteLoader(drive);
}

void WriteMainCode(DriveNumber drive) {
  // Ten sectors of zeros: a template shorter than 5120 bytes leaves the rest of track 0's code
  // sectors zero.
  std::vector<std::uint8_t> image(static_cast<std::size_t>(MainCodeSectors) * SectorSize, 0);
  if (LoadTemplate(BootTemplate::MainCode, image) == 0) {
    FatalError(fatal::TemplateTooLarge, "boot-code template 3 does not fit its ten sectors");
  }
  for (int piece = 0; piece < MainCodeSectors; ++piece) {
    std::span<std::uint8_t> sector(image.data() + piece * SectorSize, SectorSize);
    // Only sector 16 receives the trailer, overwriting template bytes 509..511 with
    // CurrentMainCodeVersion and "Ce"; MainCodeVersion finds it there.
    if (piece == MainCodeSectors - 1) SetSectorMarker(sector, CurrentMainCodeVersion);
    // Piece k goes to sector 7+k, so pieces 0..9 fill sectors 7..16.
    WriteSector(drive, FirstMainCodeSector + piece, sector);
  }
}

void ClearMainCode(DriveNumber drive) {
  const SectorBuffer zero{};
  // Afterwards sectors 9, 10, 12 and 16 hold no marker, so MainCodeVersion returns NoVersion.
  for (int sector = FirstMainCodeSector; sector <= LastMainCodeSector; ++sector) WriteSector(drive, sector, zero);
}

std::uint8_t LoaderVersion(DriveNumber drive) {
  const SectorBuffer mbr = Read(drive, 0);
  // Layouts are tried from oldest to current and the first match wins. Oldest: marker at 444..445,
  // version byte 440 at most 2.
  if (MarkerAt(mbr, kOldestMarker) && mbr[kOldVersion] <= 2) return mbr[kOldVersion];
  // Second: marker at 2..3, byte 4 non-zero, version byte 440 at most 6; third (next line): marker
  // at 2..3, byte 4 zero, version in byte 5 at most 10.
  if (MarkerAt(mbr, kSecondMarker) && mbr[4] != 0 && mbr[kOldVersion] <= 6) return mbr[kOldVersion];
  if (MarkerAt(mbr, kSecondMarker) && mbr[4] == 0 && mbr[5] <= 10) return mbr[5];
  // Current: marker at 3..4 and version at 5, e.g. 12 is accepted while 13 falls through.
  if (MarkerAt(mbr, LoaderMarkerOffset) && mbr[LoaderVersionOffset] <= CurrentLoaderVersion) {
    return mbr[LoaderVersionOffset];
  }
  // 255 lies above every real version, so NeedsUpdate's loader test stays false for it while
  // NeedsRepair's test "below 13" fails.
  return NoVersion;
}

bool LoaderIntact(DriveNumber drive) {
  const SectorBuffer mbr = Read(drive, 0);
  const std::uint16_t newSum = ByteSum(mbr, LoaderChecksumFirst, LoaderChecksumLast);
  const std::uint16_t storedNew = GetU16(mbr, LoaderChecksumOffset);
  // Second-layout form: sum of bytes 0..431 equals the word at 442, byte 4 non-zero, version byte
  // 440 below 7 and flags byte 441 exactly 1.
  if (ByteSum(mbr, 0, MbrCodeSize - 1) == GetU16(mbr, kOldChecksum) && mbr[4] != 0 && mbr[kOldVersion] < 7 &&
      mbr[kOldFlags] == 1) {
    return true;
  }
  // Third-layout form: new sum at 7 matches bytes 9..431, byte 4 zero, version below 11, flags
  // byte exactly 1.
  if (newSum == storedNew && mbr[4] == 0 && mbr[5] < 11 && mbr[6] == 1) return true;
  // Current form: byte 4 must be the marker's second byte, version below 13, and the checksum flag
  // set, with other flag bits allowed.
  return newSum == storedNew && mbr[4] == MarkerSecond && mbr[5] < 13 && (mbr[6] & LoaderFlagMbrChecksum) != 0;
}

std::uint8_t MainCodeVersion(DriveNumber drive) {
  // Sectors are probed in this order and the first with a marker decides, so a marker in 9, 10 or
  // 12 takes precedence over the one WriteMainCode puts in 16.
  for (int sector : {9, 10, 12, 16}) {
    const SectorBuffer buffer = Read(drive, sector);
    if (HasSectorMarker(buffer)) return buffer[FormatByteOffset];
  }
  return NoVersion;
}

std::uint8_t DataFormat(DriveNumber drive) {
  const SectorBuffer buffer = Read(drive, BootManagerTableSector);
  // The format byte of sector 1, or 255 when the sector has no marker.
  return HasSectorMarker(buffer) ? buffer[FormatByteOffset] : NoVersion;
}

bool IsInstalled(DriveNumber drive) {
  // Only sectors 1, 2 and 3 are tested; sectors 4..6 and the main code do not affect the result.
  for (int sector : {BootManagerTableSector, BootimageSector, PasswordSector}) {
    if (!HasSectorMarker(Read(drive, sector))) return false;
  }
  return true;
}

bool NeedsUpdate(DriveNumber drive) {
  // NoVersion (255) never counts as out of date here; a missing loader or main code is
  // NeedsRepair's concern.
  return LoaderVersion(drive) < CurrentLoaderVersion || DataFormat(drive) < CurrentDataFormat ||
         MainCodeVersion(drive) < CurrentMainCodeVersion;
}

bool NeedsRepair(DriveNumber drive) {
  // LoaderVersion only returns 0..12 or 255, so "below 13" means a loader was recognised; a
  // main-code version above 20 counts only when IsInstalled is true, and 255 is above 20. Example:
  // loader 12, intact, main code 255, installed: repair needed.
  const bool sound = LoaderVersion(drive) < 13 && LoaderIntact(drive) &&
                     (MainCodeVersion(drive) <= CurrentMainCodeVersion || !IsInstalled(drive));
  return !sound;
}

bool Track0Free(DriveNumber drive) {
  // Sector 0 is not examined, and sector 3 is skipped; every other sector up to 16 must be
  // entirely zero.
  for (int sector = 1; sector < Track0Sectors; ++sector) {
    if (sector == PasswordSector) continue;
    const SectorBuffer buffer = Read(drive, sector);
    if (std::any_of(buffer.begin(), buffer.end(), [](std::uint8_t byte) { return byte != 0; })) return false;
  }
  return true;
}

bool InstallTrack0(DriveNumber drive) {
  // Track 0 must hold sectors 0..16; with fewer than 17 sectors per track nothing is written and
  // true reports the refusal, while false means installed.
  if (GetGeometry(drive).SectorsPerTrack < MinimumSectorsPerTrack) return true;
  // The loader goes last: until it is written the disk does not start the new code.
  InitDataSectors(drive);
  WriteMainCode(drive);
  WriteLoader(drive);
  return false;
}

void UninstallTrack0(DriveNumber drive) {
  // Data sectors and main code are cleared first; sector 0 gets neutral code last, its partition
  // table kept.
  ClearDataSectors(drive);
  ClearMainCode(drive);
  WriteStandardCode(drive, 0);
}

void RepairTrack0(DriveNumber drive) {
  // Data sectors 1..6 are left as they are.
  WriteLoader(drive);
  WriteMainCode(drive);
}

void UpdateTrack0(DriveNumber drive) {
  // When repair runs, the loader and main code are written twice in this call.
  if (NeedsRepair(drive)) RepairTrack0(drive);
  UpdateLoader(drive);
  UpdateDataSectors(drive);
  // Written after the data sectors are updated, which puts the current version trailer in sector
  // 16.
  WriteMainCode(drive);
}

bool SaveTrack0(DriveNumber drive, const std::filesystem::path& file) {
  std::vector<std::uint8_t> image(static_cast<std::size_t>(Track0Sectors) * SectorSize);
  for (int sector = 0; sector < Track0Sectors; ++sector) {
    // All 17 sectors (8704 bytes) are read before the file is opened, so a failed read leaves an
    // existing file untouched.
    ReadSector(drive, sector, std::span<std::uint8_t>(image.data() + sector * SectorSize, SectorSize));
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  out.flush();
  // False when opening failed or any write or the flush put the stream in a failed state.
  return static_cast<bool>(out);
}

bool LoadTrack0(DriveNumber drive, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // bad() rather than fail(): reading to end of file sets eofbit and failbit, which is not an
  // error here.
  if (in.bad()) return false;
  // Anything but whole records of track 0 is not a track-0 image: refusing it before writing
  // keeps a damaged or foreign file from leaving half a track 0 or reaching past it.
  if (bytes.size() % SectorSize != 0 || bytes.size() > static_cast<std::size_t>(Track0Sectors) * SectorSize) {
    return false;
  }
  // A 1024-byte file writes sectors 0 and 1 only; the rest of track 0 keeps its contents. An empty
  // file passes the checks and writes nothing, returning true.
  const int records = static_cast<int>(bytes.size() / SectorSize);
  for (int sector = 0; sector < records; ++sector) {
    WriteSector(drive, sector,
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()) + sector * SectorSize,
                                              SectorSize));
  }
  return true;
}

void AdoptStoredGeometry(DriveNumber drive) {
  const SectorBuffer sector = Read(drive, BootManagerTableSector);
  const std::uint32_t storedCylinders = GetU16(sector, StoredCylinders);
  const std::uint32_t storedTotal = GetU32(sector, StoredTotalSectors);
  const std::uint32_t storedHeads = GetU16(sector, StoredHeads);
  // A zero cylinder or head count means no geometry is stored, and also keeps the divisions below
  // from dividing by zero.
  if (storedCylinders == 0 || storedHeads == 0) return;
  TDiskGeometry geometry = GetGeometry(drive);
  // Within one percent of the platform's size: the same disk seen through another translation.
  const double total = geometry.TotalSectors;
  // Stored total sectors must be within 1% of the platform's total either way.
  if (storedTotal < 0.99 * total || storedTotal > 1.01 * total) return;
  // Integer division must give the platform's sectors per track: 1032192 sectors over 1024
  // cylinders is 1008, over 16 heads 63, which must equal the platform's 63.
  if ((storedTotal / storedCylinders) / storedHeads != geometry.SectorsPerTrack) return;
  // Both values come from 16-bit fields, so the narrowing loses nothing.
  geometry.Cylinders = static_cast<std::uint16_t>(storedCylinders);
  geometry.Heads = static_cast<std::uint16_t>(storedHeads);
  // Sectors per track and the total stay as the platform reported them; only cylinders and heads
  // change.
  SetGeometry(drive, geometry);
}

void AdoptStoredGeometries() {
  const DriveNumber last = LastHarddisk();
  // An out-of-range last drive number means no hard disk is handled at all.
  if (last < FirstHarddisk || last > LastPossibleHarddisk) return;
  for (int drive = FirstHarddisk; drive <= last; ++drive) {
    const auto number = static_cast<DriveNumber>(drive);
    // Installed means sectors 1..3 carry the marker, so sector 1 is known to hold the boot
    // manager's table before its stored geometry is read.
    if (DrivePresent(number) && IsInstalled(number)) AdoptStoredGeometry(number);
  }
}

}  // namespace talverin
