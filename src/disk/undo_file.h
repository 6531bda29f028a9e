// Undo files: before a run first overwrites a sector of a disk, the sector's old bytes go
// into that run's undo file for the disk, on stable storage before the write itself; every
// write also records a hash of the bytes it leaves, so that a later restore can tell whether
// the disk still holds what the run left. The disk layer keeps the files (see
// TransferSectors); talverin-undo lists them and puts the old sectors back.
//
// Where: $XDG_STATE_HOME/talverin/undo/ (default ~/.local/state/talverin/undo/), one file per
// run and disk, named by the time (UTC) and the disk; the newest 100 files are kept.
//
// The file is text, one record per line, appended to and never rewritten:
//   talverin undo file 1
//   disk PATH              the disk's resolved path
//   drive 0x80             the BIOS disk number it had in the run
//   size BYTES             the size of the file or device
//   geometry C/H/S
//   time 2026-12-12T20:43:24+0100
//   command TEXT           what wrote (again whenever it changes during the run)
//   old SECTOR HEX         the sector's bytes before the run first wrote it (as stored)
//   left SECTOR SHA256     the bytes a write leaves there, recorded before that write
//   not-kept FIRST..LAST TEXT   sectors written without keeping their old bytes
// Paths and texts escape "\" and line ends as \\ and \n.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk/disk_access.h"

namespace talverin {

// What the window mode (or any front end) is doing when it writes, as the undo files name it:
// "Install on the 1st harddisk", "talverin /Install /Time:5". Process-wide; call it before
// the operation's first write. Kept until the next call; an undo file already open for a
// disk gets a new "command" line at its next write.
void SetUndoCommand(const std::string& description);
const std::string& UndoCommand();

// $XDG_STATE_HOME/talverin/undo, else ~/.local/state/talverin/undo.
std::filesystem::path UndoFolder();
inline constexpr std::size_t UndoFilesKept = 100;
inline constexpr const char* UndoFileExtension = ".undo";

// The size in bytes of an image file or a block device; 0 when it cannot be opened.
std::uint64_t DiskSizeBytes(const std::string& path);

// SHA-256 of the bytes, in lower-case hexadecimal.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

// While alive, writes to `drive` within first..last keep no old bytes: partition data that
// the user loads from a file, which may be gigabytes and which the user chose to put there.
// The undo file says once which sectors were not kept and why. (Sectors the run had already
// recorded still get their "left" hash.)
class UndoNotKept {
 public:
  UndoNotKept(DriveNumber drive, std::int64_t first, std::int64_t last, std::string why);
  ~UndoNotKept();
  UndoNotKept(const UndoNotKept&) = delete;
  UndoNotKept& operator=(const UndoNotKept&) = delete;
};

// What the disk layer knows of a disk when it first writes it.
struct UndoDisk {
  DriveNumber drive = FirstHarddisk;
  std::string path;  // as the disk library names it
  TDiskGeometry geometry;
};

// Called by the disk layer before it writes `count` sectors from `first` whose new bytes (as
// they will be stored) are `stored`; `readOld` fills a sector's current bytes. Creates the
// run's undo file for the disk on its first write, appends and flushes. Gives an empty text,
// or what failed; the caller then writes nothing.
using ReadStoredFunction = bool (*)(DriveNumber drive, std::int64_t sector, std::span<std::uint8_t> bytes);
std::string KeepBeforeWrite(const UndoDisk& disk, std::int64_t first, int count, std::span<const std::uint8_t> stored,
                            ReadStoredFunction readOld);
// The run's undo file of the disk, empty when the run has not written it.
std::filesystem::path UndoFileOf(DriveNumber drive);
// Forgets the files of this run (the disk layer starts again on other disks).
void CloseUndoFiles();

// An undo file as read back.
struct UndoSector {
  std::array<std::uint8_t, BytesPerSector> old{};
  std::vector<std::string> left;  // hashes in the order of the writes
};
struct UndoRecord {
  std::filesystem::path file;
  std::string disk;
  std::string drive;
  std::uint64_t size = 0;
  std::string geometry;  // C/H/S
  std::string time;
  std::vector<std::string> commands;
  std::map<std::int64_t, UndoSector> sectors;
  std::vector<std::string> notKept;  // "FIRST..LAST TEXT"
};
// Reads an undo file; nothing when it is not one. A last line cut short (the run stopped
// while appending it) is left out.
std::optional<UndoRecord> ReadUndoFile(const std::filesystem::path& file);
// The undo files of the folder, oldest first.
std::vector<std::filesystem::path> UndoFiles();

// Whether `current` (a sector's bytes now) is what the run left there: the hash of its last
// write, or what the sector held before that write (a run stopped before the write landed).
bool HoldsWhatTheRunLeft(const UndoSector& sector, std::span<const std::uint8_t> current);

}  // namespace talverin
