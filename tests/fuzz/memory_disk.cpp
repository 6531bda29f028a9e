/*
 * Serves the disk library's function table from disks held in memory: UseMemoryDisks copies the
 * given disks and passes kFunctions to InitDiskAccess, and from then on the disk layer's presence,
 * geometry, read and write calls land on the functions here. Drive 0x80 is the vector's first
 * disk, 0x81 its second, and so on. Reads outside a disk return an error code, while writes
 * outside a disk, or to a drive with no disk, trap so the fuzzer reports them. Each disk keeps
 * only the sectors that were put into it, and the rest read as zeros. FuzzFolder makes temporary
 * folders that are removed at exit, and ThrowFatalErrors turns FatalError into an exception.
 */
#include "memory_disk.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "disk/byte_order.h"
#include "disk/disk_access.h"
#include "disk/disk_library_interface.h"
#include "disk/fatal_error.h"

namespace talverin::fuzzing {
namespace {

constexpr std::uint16_t kFirstHardDisk = 0x80;
constexpr std::size_t kSectorSize = 512;

std::vector<MemoryDisk> disks;
bool floppy = false;

MemoryDisk* DiskFor(std::uint16_t drive) {
  // Floppy numbers below 0x80 and numbers past the last disk give null; with one disk, 0x80 maps
  // to index 0 and 0x81 to nothing.
  if (drive < kFirstHardDisk || drive - kFirstHardDisk >= static_cast<int>(disks.size())) return nullptr;
  return &disks[drive - kFirstHardDisk];
}

int Presence(std::uint16_t drive) {
  // Drive 0 is A:, present only when UseMemoryDisks asked for it; it has no MemoryDisk behind it,
  // so Read returns ENODEV and Write traps on it.
  if (drive == 0) return floppy ? DiskPresent : 0;
  return DiskFor(drive) ? DiskPresent | DiskWritable | DiskVolatile : 0;
}

int Geometry(std::uint16_t drive, std::uint8_t* record) {
  const MemoryDisk* disk = DiskFor(drive);
  if (!disk) return 0;
  // The 16-byte record holds cylinders, heads, sectors per track and sector size as 16-bit fields
  // at offsets 0, 2, 4 and 6, and the total sector count as a 32-bit field at 8; the rest stays
  // zero.
  std::span<std::uint8_t> bytes(record, 16);
  std::memset(record, 0, 16);
  PutU16(bytes, 0, disk->geometry.cylinders);
  PutU16(bytes, 2, disk->geometry.heads);
  PutU16(bytes, 4, disk->geometry.sectors);
  PutU16(bytes, 6, kSectorSize);
  PutU32(bytes, 8, disk->geometry.Total());
  return 1;
}

int Read(std::uint16_t drive, std::uint32_t sector, std::uint8_t* buffer, std::uint16_t count) {
  const MemoryDisk* disk = DiskFor(drive);
  if (!disk) return ENODEV;
  // The sum is taken in 64 bits so that a sector near 2^32 plus a count cannot wrap past the
  // check; on a 64-sector disk, sector 63 with count 1 is read, but with count 2 it gives EINVAL.
  if (std::uint64_t{sector} + count > disk->geometry.Total()) return EINVAL;
  for (std::uint16_t i = 0; i < count; ++i) {
    const auto bytes = disk->Get(sector + i);
    std::memcpy(buffer + i * kSectorSize, bytes.data(), kSectorSize);
  }
  return 0;
}

int Write(std::uint16_t drive, std::uint32_t sector, std::uint8_t* buffer, std::uint16_t count) {
  MemoryDisk* disk = DiskFor(drive);
  if (!disk) __builtin_trap();
  // Unlike Read, this stops the process, so any attempt by the code under test to write past the
  // disk ends the run as a finding.
  if (std::uint64_t{sector} + count > disk->geometry.Total()) __builtin_trap();  // a write outside the disk
  for (std::uint16_t i = 0; i < count; ++i) disk->Put(sector + i, buffer + i * kSectorSize);
  return 0;
}

int Start() { return static_cast<int>(disks.size()); }
int Flush() { return 0; }
void Finish() {}
const char* Path(std::uint16_t drive) { return DiskFor(drive) ? "memory" : ""; }

const DiskLibraryFunctions kFunctions{Presence, Geometry, Read, Write, Start, Flush, Finish, Path};

}  // namespace

void MemoryDisk::Put(std::uint32_t sector, const std::uint8_t* bytes) {
  // The map's operator[] creates a zeroed sector on first use, so writing is what makes a sector
  // take memory.
  std::memcpy(sectors[sector].data(), bytes, kSectorSize);
}

std::array<std::uint8_t, 512> MemoryDisk::Get(std::uint32_t sector) const {
  const auto found = sectors.find(sector);
  // Returned by value, so callers get a copy of the sector; sectors never put read as 512 zero
  // bytes.
  return found == sectors.end() ? std::array<std::uint8_t, 512>{} : found->second;
}

void UseMemoryDisks(const std::vector<MemoryDisk>& given, bool floppyA) {
  // The disks are copied, replacing all earlier ones, so changes go to this module's vector and
  // are seen through MemoryDisks, not through the caller's vector.
  disks = given;
  floppy = floppyA;
  InitDiskAccess(kFunctions);
}

std::vector<MemoryDisk>& MemoryDisks() { return disks; }

void ReleaseMemoryDisks() {
  // Swapping with an empty map frees every stored sector while keeping the geometry, so the disks
  // still answer but read as zeros.
  for (MemoryDisk& disk : disks) std::map<std::uint32_t, std::array<std::uint8_t, 512>>().swap(disk.sectors);
}

std::filesystem::path FuzzFolder(const std::string& name) {
  std::error_code error;
  std::filesystem::path base = "/dev/shm";
  // Falls back to the system's temporary directory when /dev/shm is missing or not writable.
  if (!std::filesystem::is_directory(base, error) || access(base.c_str(), W_OK) != 0) {
    base = std::filesystem::temp_directory_path();
  }
  std::string pattern = (base / (name + "-XXXXXX")).string();
  // mkdtemp replaces the XXXXXX in place in the pattern, so the string becomes the new folder's
  // path; if it fails, the process aborts.
  if (!mkdtemp(pattern.data())) std::abort();
  static std::vector<std::filesystem::path> folders;
  // The exit handler is registered only on the first call and removes every folder made since,
  // ignoring errors.
  if (folders.empty()) {
    std::atexit([] {
      std::error_code ignored;
      for (const auto& folder : folders) std::filesystem::remove_all(folder, ignored);
    });
  }
  folders.push_back(pattern);
  return pattern;
}

void ThrowFatalErrors() {
  // Once set, fatal errors throw instead of ending the process, so the caller must catch
  // FatalErrorRaised.
  SetFatalErrorHandler([](int code, const std::string& what) { throw FatalErrorRaised{code, what}; });
}

}  // namespace talverin::fuzzing

// Allocation stacks of a few frames keep reports useful; the default of 30 frames costs a
// third of the time of the table-file targets, which allocate in every row. A smaller
// quarantine of freed memory (still far more than one input frees) spares the page faults
// of ever new memory.
extern "C" const char* __asan_default_options() { return "malloc_context_size=5:quarantine_size_mb=32"; }
