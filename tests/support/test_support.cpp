/*
 * Shared helpers for the tests: a per-process environment set up before any test runs, temporary
 * folders and sparse disk image files, direct byte and sector access to those images, and shell
 * commands run with their output captured. Sfdisk and SfdiskDump wrap paths and scripts with Quote
 * so each reaches the shell as one word, then run through RunCommand. UseDisks sets TALVERIN_DISKS
 * and TALVERIN_FLOPPIES before calling InitDiskAccess, because the disk layer starts from those
 * variables.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

namespace talverin::testing {
namespace {

// Every test process gets a runtime folder of its own, so that programs started by tests
// running side by side never meet in the single-instance lock, and a state folder of its
// own for the undo files, never the user's; and no test can restart the machine.
struct ProcessEnvironment {
  // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable
  // std::string passed by data(); if it fails, the XDG variables are left as they were.
  ProcessEnvironment() {
    std::string pattern = (std::filesystem::temp_directory_path() / "talverin-runtime-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      folder = pattern;
      setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
      setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    }
    // Set whether or not the folder was made.
    setenv("TALVERIN_REBOOT", "true", 1);
  }
  ~ProcessEnvironment() {
    std::error_code ignored;
    // An empty folder means mkdtemp failed and there is nothing to remove; errors are ignored so
    // the destructor never throws at exit.
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder;
};
// A namespace-scope constant, so it is built before main runs any test and destroyed at process
// exit.
const ProcessEnvironment processEnvironment;

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "talverin-test-XXXXXX").string();
  // Unlike the process folder, a failure here throws, so no test goes on with an unset path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void MakeImage(const std::filesystem::path& file, std::uint64_t bytes) {
  { std::ofstream create(file, std::ios::binary | std::ios::trunc); }
  std::filesystem::resize_file(file, bytes);
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing or unreadable file gives an empty vector, because the iterators compare equal at
  // once.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

SectorBuffer ReadImageSector(const std::filesystem::path& file, std::uint64_t sector) {
  SectorBuffer buffer{};
  std::ifstream in(file, std::ios::binary);
  // Sector N starts at byte N * 512; a short read leaves the rest of the zero-initialised buffer
  // as zeros.
  in.seekg(static_cast<std::streamoff>(sector * 512));
  in.read(reinterpret_cast<char*>(buffer.data()), 512);
  return buffer;
}

void WriteImageSector(const std::filesystem::path& file, std::uint64_t sector, std::span<const std::uint8_t> bytes) {
  // Opened for input and output together so the file is not truncated and only this sector
  // changes; the file must already exist.
  std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(static_cast<std::streamoff>(sector * 512));
  // Always writes 512 bytes, so `bytes` must hold at least that many.
  io.write(reinterpret_cast<const char*>(bytes.data()), 512);
}

// Wraps the text in single quotes for the shell; each quote inside becomes '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

CommandResult RunCommand(const std::string& commandLine) {
  CommandResult result;
  // 2>&1 sends stderr into the same pipe; if popen fails the result keeps exitCode -1 and empty
  // output.
  FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> chunk{};
  std::size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) result.output.append(chunk.data(), got);
  const int status = pclose(pipe);
  // A command ended by a signal reports -1 instead of an exit status.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void Sfdisk(const std::filesystem::path& image, const std::string& script, const std::string& options) {
  const auto result =
      RunCommand("printf '%s' " + Quote(script) + " | sfdisk --no-reread --no-tell-kernel -q " + options + " " + Quote(image.string()));
  // A fatal assertion here returns only from this helper, not from the calling test.
  ASSERT_EQ(result.exitCode, 0) << result.output;
}

std::string SfdiskDump(const std::filesystem::path& image) {
  return RunCommand("sfdisk --dump " + Quote(image.string())).output;
}

// TALVERIN_PROGRAM is a macro holding the program's path; its parent folder is returned.
std::filesystem::path BuildBinDirectory() { return std::filesystem::path(TALVERIN_PROGRAM).parent_path(); }

void UseDisks(const std::vector<std::string>& disks, const std::vector<std::string>& floppies) {
  std::string list;
  // Entries are joined by colons with none before the first: {a, b} gives a:b, and an empty list
  // sets an empty variable.
  for (const auto& disk : disks) list += (list.empty() ? "" : ":") + disk;
  setenv("TALVERIN_DISKS", list.c_str(), 1);
  std::string floppyList;
  for (const auto& floppy : floppies) floppyList += (floppyList.empty() ? "" : ":") + floppy;
  setenv("TALVERIN_FLOPPIES", floppyList.c_str(), 1);
  // The variables must be set before this call, since the disk layer starts from them.
  InitDiskAccess(BuildBinDirectory());
}

}  // namespace talverin::testing
