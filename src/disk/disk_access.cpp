/*
 * Gives the program sector access to BIOS-numbered disks through a table of disk-library
 * functions, either resolved from a shared library beside the program or handed in by the caller.
 * InitDiskAccess fills that table, then ReadDriveTable asks the library which drives exist and
 * caches their presence, writability and geometry in the file-wide DriveTable, from which the
 * query functions answer. The public read and write calls all go through Transfer, which checks
 * the request, keeps old bytes in the undo file before a write to a non-volatile disk, applies the
 * sector 3 rule around the library call, and ends the process through FatalError when a check or
 * the library call fails. InitDiskAccess has to come first: until then the table holds no drives
 * and the function pointers are null.
 */
#include "disk/disk_access.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "disk/byte_order.h"
#include "disk/disk_library_interface.h"
#include "disk/fatal_error.h"
#include "disk/undo_file.h"

namespace talverin {
namespace {

// The library's function table plus how it was obtained; the one instance, `library`, serves the
// whole file.
struct DiskLibrary : DiskLibraryFunctions {
  void* handle = nullptr;  // the loaded library, or this table for one given in place
  // True when InitDiskAccess(functions) installed the table; LoadLibrary then finishes that table
  // and replaces it with a loaded library instead of reusing it.
  bool given = false;
};

// Filled once at start-up; only AdoptStoredGeometry changes a geometry afterwards.
struct DriveTable {
  bool floppyPresent[2] = {false, false};
  // This and the next two arrays hold the DiskPresent, DiskWritable and DiskVolatile bits of each
  // hard disk's presence answer, indexed by drive minus FirstHarddisk.
  bool harddiskPresent[HarddiskCount] = {};
  bool harddiskWritable[HarddiskCount] = {};
  bool harddiskVolatile[HarddiskCount] = {};
  // Filled only for present drives; the others stay all zero, so LBAToCHS on them ends in
  // AddressOutsideGeometry.
  TDiskGeometry geometry[HarddiskCount] = {};
  // The count the library's start call returned; HarddiskAccessDenied treats a positive count as
  // some disk being configured even when none is present.
  int configuredDisks = 0;
  // Set after a write the library reported as done; cleared only when InitDiskAccess rebuilds the
  // table.
  bool anyWritten = false;
  std::filesystem::path libraryPath;
};

DiskLibrary library;
DriveTable table;

// Looks a symbol up in the loaded library and casts it to the expected pointer type; a missing
// symbol ends the process with exit code 2, the same code as a missing library file.
template <typename Function>
Function Resolve(void* handle, const char* name, const std::filesystem::path& path) {
  void* symbol = dlsym(handle, name);
  if (!symbol) {
    std::fprintf(stderr, "%s: the disk library lacks %s\n", path.c_str(), name);
    std::exit(2);
  }
  return reinterpret_cast<Function>(symbol);
}

void LoadLibrary(const std::filesystem::path& path) {
  // A library already opened with dlopen is kept: it is finished and its functions stay in place,
  // so the start call in ReadDriveTable reopens the disks from the configuration.
  if (library.handle && !library.given) {
    library.finish();
    return;  // already loaded: a new start only reads the configuration again
  }
  // A table given in place is finished and dropped, so the code below loads a real library in its
  // stead.
  if (library.given) {
    library.finish();
    library = DiskLibrary{};
  }
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    std::fprintf(stderr, "File not found: %s\n", path.c_str());
    std::exit(2);
  }
  // RTLD_NOW makes unresolved symbols inside the library fail here at load rather than at the
  // first call; RTLD_LOCAL keeps its symbols out of the global lookup.
  library.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library.handle) {
    std::fprintf(stderr, "%s: cannot load the disk library: %s\n", path.c_str(), dlerror());
    std::exit(2);
  }
  library.presence = Resolve<DiskPresenceFunction>(library.handle, "Index_0", path);
  library.geometry = Resolve<DiskGeometryFunction>(library.handle, "Index_1", path);
  library.read = Resolve<DiskTransferFunction>(library.handle, "Index_2", path);
  library.write = Resolve<DiskTransferFunction>(library.handle, "Index_3", path);
  library.start = Resolve<DiskStartFunction>(library.handle, "DiskLibraryStart", path);
  library.flush = Resolve<DiskFlushFunction>(library.handle, "DiskLibraryFlush", path);
  library.finish = Resolve<DiskFinishFunction>(library.handle, "DiskLibraryFinish", path);
  library.path = Resolve<DiskPathFunction>(library.handle, "DiskLibraryPath", path);
}

// Maps 0x80..0x83 to table indexes 0..3, e.g. 0x82 gives 2; any other number, the floppies
// included, is FatalError 201.
int HarddiskIndex(DriveNumber drive) {
  if (drive < FirstHarddisk || drive > LastPossibleHarddisk) {
    FatalError(fatal::InvalidDriveOrRow, "invalid drive number " + DriveName(drive));
  }
  return drive - FirstHarddisk;
}

// True when the run of count sectors from sector includes sector 3: sector 2 with count 3 covers
// 2..4, and both 2 <= 3 and 4 >= 3 hold.
bool CoversSector3(std::int32_t sector, int count) { return sector <= 3 && sector + count - 1 >= 3; }

// Why the last reading of old bytes failed (0: it did not), so that a write past the end of
// the disk is reported as such and not as bytes that could not be kept.
int oldBytesError = 0;

// The read callback passed to KeepBeforeWrite for one old sector; it keeps the library's errno
// value in oldBytesError so Transfer can inspect it after KeepBeforeWrite returns.
bool ReadOldBytes(DriveNumber drive, std::int64_t sector, std::span<std::uint8_t> bytes) {
  oldBytesError = library.read(drive, static_cast<std::uint32_t>(sector), bytes.data(), 1);
  return oldBytesError == 0;
}

// The disk library's error as the messages name it.
std::string TransferFailure(int error) {
  // EINVAL and ENOSPC both count as a sector past the end; any other value is shown through
  // strerror.
  return error == EINVAL || error == ENOSPC ? "beyond the end of the disk" : std::strerror(error);
}

// Scrambles sector 3's slice of the buffer in place when its bytes 510 and 511 hold the marker.
// ScrambleSector leaves those two bytes alone, so a second call on the same buffer sees the same
// marker and restores the bytes. Sector 2 with count 3 puts sector 3 at offset (3 - 2) * 512 =
// 512.
void ApplySector3Rule(std::int32_t sector, int count, std::span<std::uint8_t> buffer) {
  if (!CoversSector3(sector, count)) return;
  auto copy = buffer.subspan(static_cast<std::size_t>(3 - sector) * BytesPerSector, BytesPerSector);
  if (copy[510] == 'C' && copy[511] == 'e') ScrambleSector(copy);
}

// Has the library open its disks, then records floppy presence, the three hard-disk flags and, for
// each present hard disk, its geometry record; a geometry query that returns 0 is fatal.
void ReadDriveTable() {
  table.configuredDisks = library.start();
  // Floppy drive numbers 0 and 1 index floppyPresent directly.
  for (DriveNumber drive : {FloppyA, FloppyB}) table.floppyPresent[drive] = library.presence(drive) != 0;
  for (int index = 0; index < HarddiskCount; ++index) {
    const int presence = library.presence(static_cast<std::uint16_t>(FirstHarddisk + index));
    table.harddiskPresent[index] = (presence & DiskPresent) != 0;
    table.harddiskWritable[index] = (presence & DiskWritable) != 0;
    table.harddiskVolatile[index] = (presence & DiskVolatile) != 0;
  }
  for (int index = 0; index < HarddiskCount; ++index) {
    if (!table.harddiskPresent[index]) continue;
    const auto drive = static_cast<DriveNumber>(FirstHarddisk + index);
    std::uint8_t record[16] = {};
    if (library.geometry(drive, record) == 0) {
      FatalError(fatal::GeometryFailed, "the geometry query of " + DiskDescription(drive) + " failed");
    }
    // The record's fields sit at fixed offsets: four 16-bit values at 0..7, the total at 8 and the
    // flag byte at 12; bytes 13..15 are not read.
    std::span<const std::uint8_t> bytes(record);
    TDiskGeometry& geometry = table.geometry[index];
    geometry.Cylinders = GetU16(bytes, 0);
    geometry.Heads = GetU16(bytes, 2);
    geometry.SectorsPerTrack = GetU16(bytes, 4);
    geometry.BytesPerSector = GetU16(bytes, 6);
    geometry.TotalSectors = GetU32(bytes, 8);
    geometry.Flag = record[12];
  }
  // FinishDiskAccess is registered with atexit only on the first call, since InitDiskAccess can
  // run again and each extra registration would run it once more at exit.
  static bool finishRegistered = false;
  if (!finishRegistered) {
    finishRegistered = true;
    std::atexit(FinishDiskAccess);
  }
}

}  // namespace

std::string DriveName(DriveNumber drive) {
  char text[8];
  // Two upper-case hex digits after "0x"; the 8-byte buffer holds the longest result, "0xFF", with
  // its terminator.
  std::snprintf(text, sizeof text, "0x%02X", drive);
  return text;
}

std::filesystem::path ProgramDirectory() {
  std::error_code error;
  // On Linux /proc/self/exe links to the running executable; when it cannot be read, the current
  // directory is used.
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path();
  return self.parent_path();
}

void InitDiskAccess(const std::filesystem::path& programDirectory) {
  // Undo files are closed and the table cleared before loading, so nothing from an earlier start
  // survives into the new table.
  CloseUndoFiles();
  table = DriveTable{};
  table.libraryPath = programDirectory / DiskLibraryFileName;
  LoadLibrary(table.libraryPath);
  ReadDriveTable();
}

void InitDiskAccess(const DiskLibraryFunctions& functions) {
  // A previous library, loaded or given, is finished before its function pointers are overwritten.
  if (library.handle) library.finish();
  CloseUndoFiles();
  table = DriveTable{};
  static_cast<DiskLibraryFunctions&>(library) = functions;
  library.given = true;
  // There is no loaded library to point to; setting handle to the table itself makes the
  // `library.handle` checks elsewhere treat the given functions as loaded.
  library.handle = &library;
  ReadDriveTable();
}

void FinishDiskAccess() {
  // Before the first InitDiskAccess finish is null, so there is nothing to call.
  if (library.handle) library.finish();
}

void FlushDisks() {
  if (!library.handle) return;
  // A non-zero return is an errno value and ends the process as a write failure (101).
  if (int error = library.flush()) {
    FatalError(fatal::WriteFailed, std::string("flushing the disks failed: ") + std::strerror(error));
  }
}

bool DrivePresent(DriveNumber drive) {
  // Floppies index floppyPresent directly; any other number outside the hard-disk range ends in
  // FatalError through HarddiskIndex.
  if (drive == FloppyA || drive == FloppyB) return table.floppyPresent[drive];
  return table.harddiskPresent[HarddiskIndex(drive)];
}

// The highest present hard disk, e.g. 0x81 when only 0x80 and 0x81 are present, or NoDisk when
// none is; gaps below it are not checked.
DriveNumber LastHarddisk() {
  DriveNumber last = NoDisk;
  for (int index = 0; index < HarddiskCount; ++index) {
    if (table.harddiskPresent[index]) last = static_cast<DriveNumber>(FirstHarddisk + index);
  }
  return last;
}

TDiskGeometry GetGeometry(DriveNumber drive) { return table.geometry[HarddiskIndex(drive)]; }

void SetGeometry(DriveNumber drive, const TDiskGeometry& geometry) { table.geometry[HarddiskIndex(drive)] = geometry; }

bool AnyDiskWritten() { return table.anyWritten; }

// True when the library reported configured disks or a hard disk is present, yet 0x80 is not both
// present and writable; with no disks at all it is false.
bool HarddiskAccessDenied() {
  const bool anyDisk = table.configuredDisks > 0 || LastHarddisk() != NoDisk;
  return anyDisk && !(table.harddiskPresent[0] && table.harddiskWritable[0]);
}

std::string DiskPath(DriveNumber drive) {
  // Empty for a missing library, a number outside 0x80..0x83 or a drive not marked present; a null
  // from the library also gives empty.
  if (!library.handle || drive < FirstHarddisk || drive > LastPossibleHarddisk) return "";
  if (!table.harddiskPresent[drive - FirstHarddisk]) return "";
  const char* path = library.path(drive);
  return path ? path : "";
}

// Unlike DiskPath, this asks the library for the path without checking presence, and adds it in
// parentheses only when it is non-empty.
std::string DiskDescription(DriveNumber drive) {
  std::string text = "disk " + DriveName(drive);
  if (library.handle && drive >= FirstHarddisk && drive <= LastPossibleHarddisk) {
    const char* path = library.path(drive);
    if (path && *path) text += std::string(" (") + path + ")";
  }
  return text;
}

void ScrambleSector(std::span<std::uint8_t> sector) {
  // Each byte is XORed with the low 8 bits of its index and 0xA5, so applying it twice cancels
  // both. Bytes 509..511 are untouched, which keeps the marker at 510 and 511 readable in either
  // form.
  for (int i = 0; i <= 508; ++i) sector[i] = static_cast<std::uint8_t>(sector[i] ^ (i & 0xFF) ^ 0xA5);
}

namespace {

// The transfer itself: `storedForm` leaves out the sector 3 rule (the bytes go and come as
// the disk stores them).
void Transfer(TransferDirection direction, DriveNumber drive, std::int32_t sector, int count,
              std::span<std::uint8_t> buffer, bool storedForm) {
  const int index = HarddiskIndex(drive);
  const bool reading = direction == TransferDirection::Read;
  const char* verb = reading ? "reading" : "writing";
  const int failure = reading ? fatal::ReadFailed : fatal::WriteFailed;
  // count must fit the library's 16-bit count and the buffer must hold count sectors; a longer
  // buffer is accepted and only its first count sectors take part.
  if (count < 1 || count > 65535 || buffer.size() < static_cast<std::size_t>(count) * BytesPerSector) {
    FatalError(fatal::InvalidDriveOrRow, "a transfer of " + std::to_string(count) + " sectors does not fit its buffer");
  }
  // Builds "sector 7" or "sectors 7..9" for messages; it is only called on paths that end in
  // FatalError.
  auto range = [&] {
    return count == 1 ? "sector " + std::to_string(sector)
                      : "sectors " + std::to_string(sector) + ".." + std::to_string(sector + count - 1);
  };
  if (sector < 0) {
    FatalError(failure, std::string(verb) + " sector " + std::to_string(sector) + " of " + DiskDescription(drive) +
                            ": no such sector");
  }
  if (!table.harddiskPresent[index] || !library.handle) {
    FatalError(failure, std::string(verb) + " sector " + std::to_string(sector) + " of " + DiskDescription(drive) +
                            ": the disk is not present");
  }
  // On a write this scrambles sector 3 before it goes out; on a read it acts on the buffer's prior
  // contents, which the library then overwrites, and the call after the transfer does the
  // decoding.
  if (!storedForm) ApplySector3Rule(sector, count, buffer);
  if (!reading && !table.harddiskVolatile[index]) {
    // The old bytes are on stable storage before the disk changes; without them the disk
    // is not written at all.
    oldBytesError = 0;
    // KeepBeforeWrite gets the bytes about to be written, already in stored form, and ReadOldBytes
    // to read the current ones; a non-empty result names why the old bytes could not be kept.
    const std::string why = KeepBeforeWrite({drive, library.path(drive), table.geometry[index]}, sector, count,
                                            buffer.first(static_cast<std::size_t>(count) * BytesPerSector), ReadOldBytes);
    if (!why.empty()) {
      // An old-bytes read past the end means the write range itself lies beyond the disk, so it is
      // reported that way and not as an undo failure.
      if (oldBytesError == EINVAL || oldBytesError == ENOSPC) {
        FatalError(failure, "writing " + range() + " of " + DiskDescription(drive) + ": " + TransferFailure(oldBytesError));
      }
      FatalError(failure, "writing " + range() + " of " + DiskDescription(drive) + ": the old bytes cannot be kept (" +
                              why + "); the disk was not written");
    }
  }
  const auto function = reading ? library.read : library.write;
  const int error = function(drive, static_cast<std::uint32_t>(sector), buffer.data(), static_cast<std::uint16_t>(count));
  // Restores a written buffer to the caller's form, or decodes the sector 3 slice of a read one.
  if (!storedForm) ApplySector3Rule(sector, count, buffer);
  if (error != 0) {
    FatalError(failure, std::string(verb) + " " + range() + " of " + DiskDescription(drive) + ": " + TransferFailure(error));
  }
  // Set only after the library reported success.
  if (!reading) table.anyWritten = true;
}

}  // namespace

void TransferSectors(TransferDirection direction, DriveNumber drive, std::int32_t sector, int count,
                     std::span<std::uint8_t> buffer) {
  Transfer(direction, drive, sector, count, buffer, false);
}

void ReadStoredSector(DriveNumber drive, std::int32_t sector, std::span<std::uint8_t> buffer) {
  Transfer(TransferDirection::Read, drive, sector, 1, buffer, true);
}

void WriteStoredSector(DriveNumber drive, std::int32_t sector, std::span<const std::uint8_t> buffer) {
  // Copied because the library's write takes a non-const pointer while the caller's span is const.
  SectorBuffer copy;
  std::memcpy(copy.data(), buffer.data(), BytesPerSector);
  Transfer(TransferDirection::Write, drive, sector, 1, copy, true);
}

void ReadSector(DriveNumber drive, std::int32_t sector, std::span<std::uint8_t> buffer) {
  TransferSectors(TransferDirection::Read, drive, sector, 1, buffer);
}

void WriteSector(DriveNumber drive, std::int32_t sector, std::span<const std::uint8_t> buffer) {
  // Copied because the sector 3 rule scrambles the buffer in place while the caller's span is
  // const.
  SectorBuffer copy;
  std::memcpy(copy.data(), buffer.data(), BytesPerSector);
  TransferSectors(TransferDirection::Write, drive, sector, 1, copy);
}

// Sectors count from 1, heads and cylinders from 0: with 16 heads and 63 sectors per track, 1/0/1
// gives (1 * 16 + 0) * 63 + 1 - 1 = 1008.
std::int32_t CHSToLBA(DriveNumber drive, std::int32_t cylinder, std::int32_t head, std::int32_t sector) {
  const TDiskGeometry geometry = GetGeometry(drive);
  auto outside = [&](const char* why) {
    FatalError(fatal::AddressOutsideGeometry,
               "CHS address " + std::to_string(cylinder) + "/" + std::to_string(head) + "/" + std::to_string(sector) +
                   " lies outside the geometry " + std::to_string(geometry.Cylinders) + "/" +
                   std::to_string(geometry.Heads) + "/" + std::to_string(geometry.SectorsPerTrack) + " of " +
                   DiskDescription(drive) + " (" + why + ")");
  };
  if (cylinder > geometry.Cylinders) outside("cylinder too large");
  if (head >= geometry.Heads) outside("head too large");
  if (sector == 0) outside("sector 0");
  if (sector > geometry.SectorsPerTrack) outside("sector too large");
  // Signed 32-bit arithmetic, as the tables hold sector numbers; an overflow wraps.
  const std::int64_t lba = (std::int64_t{cylinder} * geometry.Heads + head) * geometry.SectorsPerTrack + sector - 1;
  // The 64-bit result is cut to its low 32 bits and read as signed, so a value past 2^31 - 1 comes
  // out negative.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(lba));
}

std::int32_t CHSToLBA(DriveNumber drive, const TCHS& address) {
  return CHSToLBA(drive, address.Cylinder, address.Head, address.Sector);
}

// The inverse of CHSToLBA: 1008 with 16 heads and 63 sectors per track gives cylinder 1008 / 1008
// = 1 with rest 0, so head 0 and sector 1. A negative lba is taken as its unsigned 32-bit value.
TCHS LBAToCHS(DriveNumber drive, std::int32_t lba) {
  const TDiskGeometry geometry = GetGeometry(drive);
  const std::uint32_t perCylinder = std::uint32_t{geometry.Heads} * geometry.SectorsPerTrack;
  const auto value = static_cast<std::uint32_t>(lba);
  // perCylinder is non-zero only when both Heads and SectorsPerTrack are, so the divisions below
  // never see zero; a drive with no geometry read, such as an absent one, lands here.
  if (perCylinder == 0) {
    FatalError(fatal::AddressOutsideGeometry, "no geometry for " + DiskDescription(drive));
  }
  const std::uint32_t rest = value % perCylinder;
  return {static_cast<std::int32_t>(value / perCylinder), static_cast<std::int32_t>(rest / geometry.SectorsPerTrack),
          static_cast<std::int32_t>(rest % geometry.SectorsPerTrack + 1)};
}

}  // namespace talverin
