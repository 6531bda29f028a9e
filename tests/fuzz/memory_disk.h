// What the fuzz targets share: disks that live in memory behind the disk library's
// interface, a folder for the files they read and write, and FatalError as an exception.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace talverin::fuzzing {

struct MemoryGeometry {
  std::uint16_t cylinders = 0, heads = 0, sectors = 0;
  std::uint32_t Total() const { return std::uint32_t{cylinders} * heads * sectors; }
};

// A disk of C x H x S sectors that holds only the sectors written to it; the rest read as
// zero bytes, so that a disk of any size costs nothing until it is used.
struct MemoryDisk {
  MemoryGeometry geometry;
  std::map<std::uint32_t, std::array<std::uint8_t, 512>> sectors;

  void Put(std::uint32_t sector, const std::uint8_t* bytes);
  std::array<std::uint8_t, 512> Get(std::uint32_t sector) const;
  bool operator==(const MemoryDisk& other) const {
    return geometry.cylinders == other.geometry.cylinders && geometry.heads == other.geometry.heads &&
           geometry.sectors == other.geometry.sectors && sectors == other.sectors;
  }
};

// Starts the disk layer on these disks (0x80 upwards) and, when asked, a floppy drive A:.
// They stay the disks until the next call; a write outside a disk stops the fuzzer.
void UseMemoryDisks(const std::vector<MemoryDisk>& disks, bool floppyA = false);
// The disks as the program left them.
std::vector<MemoryDisk>& MemoryDisks();
// Frees what the disks hold (they read as zeros). A target that calls it at the end of each
// input frees what the input allocated, so that libFuzzer does not take the disks' growth
// for a leak and run the input again to look for one.
void ReleaseMemoryDisks();

// A folder of its own for the target's files, on tmpfs where there is one (/dev/shm), so
// that writing a file costs no disk; removed when the process ends.
std::filesystem::path FuzzFolder(const std::string& name);

// FatalError, which ends the process, raises this instead once ThrowFatalErrors ran.
struct FatalErrorRaised {
  int code;
  std::string what;
};
void ThrowFatalErrors();

}  // namespace talverin::fuzzing
