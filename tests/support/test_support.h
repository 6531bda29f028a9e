// Fixtures for the tests: disk images in a private temporary folder, the disk layer
// started on them, and real tools run over them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "disk/disk_access.h"

namespace talverin::testing {

// A temporary folder removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Creates a zero-filled image of `bytes` bytes (sparse).
void MakeImage(const std::filesystem::path& file, std::uint64_t bytes);
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
// One 512-byte sector of an image file, read or written directly (not through the program).
SectorBuffer ReadImageSector(const std::filesystem::path& file, std::uint64_t sector);
void WriteImageSector(const std::filesystem::path& file, std::uint64_t sector, std::span<const std::uint8_t> bytes);

struct CommandResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};
// Runs a shell command line; the output is captured.
CommandResult RunCommand(const std::string& commandLine);
std::string Quote(const std::string& text);
// Runs sfdisk with `script` on its standard input over `image`; fails the test on error.
void Sfdisk(const std::filesystem::path& image, const std::string& script, const std::string& options = "");
// `sfdisk --dump` of an image.
std::string SfdiskDump(const std::filesystem::path& image);

// Points TALVERIN_DISKS (and TALVERIN_FLOPPIES) at the given entries and starts the disk
// layer on them, as the program does at start-up.
void UseDisks(const std::vector<std::string>& disks, const std::vector<std::string>& floppies = {});

// The folder of the built program and its disk library.
std::filesystem::path BuildBinDirectory();

}  // namespace talverin::testing
