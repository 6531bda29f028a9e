// The C interface of the disk library VEZev.dll, shared by the library and the program.
#pragma once

#include <cstdint>

extern "C" {
// Index_0: 0 when the drive is absent; for a hard disk 1 = present, 3 = present and
// writable; for floppy drives 0 and 1 non-zero when present.
using DiskPresenceFunction = int (*)(std::uint16_t drive);
// Index_1: fills the 16-byte geometry record; non-zero on success.
using DiskGeometryFunction = int (*)(std::uint16_t drive, std::uint8_t* record);
// Index_2 and Index_3: transfer count sectors; 0 on success, else an errno value.
using DiskTransferFunction = int (*)(std::uint16_t drive, std::uint32_t sector, std::uint8_t* buffer,
                                     std::uint16_t count);
// DiskLibraryStart: (re)reads the configuration and opens the disks; gives the number of
// hard-disk entries configured or found. DiskLibraryFlush: fdatasync of the written disks,
// 0 or an errno value. DiskLibraryFinish: flush, re-read written partition tables, close.
// DiskLibraryPath: the file or device behind a hard disk, "" when absent.
using DiskStartFunction = int (*)();
using DiskFlushFunction = int (*)();
using DiskFinishFunction = void (*)();
using DiskPathFunction = const char* (*)(std::uint16_t drive);
}

namespace talverin {
inline constexpr const char* DiskLibraryFileName = "VEZev.dll";
inline constexpr int DiskPresent = 1;
inline constexpr int DiskWritable = 2;
// Index_0 may add this for a disk that lives only in memory: nothing written to it outlasts
// the process, so no undo file is kept for it.
inline constexpr int DiskVolatile = 4;

// The functions of a disk library, as the program reaches them.
struct DiskLibraryFunctions {
  DiskPresenceFunction presence = nullptr;
  DiskGeometryFunction geometry = nullptr;
  DiskTransferFunction read = nullptr;
  DiskTransferFunction write = nullptr;
  DiskStartFunction start = nullptr;
  DiskFlushFunction flush = nullptr;
  DiskFinishFunction finish = nullptr;
  DiskPathFunction path = nullptr;
};
}  // namespace talverin
