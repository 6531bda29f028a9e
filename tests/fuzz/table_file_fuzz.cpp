// Any bytes as a partition table file (.tlt), loaded into an MBR table, a boot-manager table
// and an extended table of a small disk: loading never ends the process, a refused file
// leaves the table as it was, a file that fits gives rows that lie on the disk (free rows
// wholly empty, names only in the boot-manager table and no longer than 16, no active flag
// there), and what fitted saves and loads back to the same rows. Texts and free-space
// proposals are made for every row on the way.
//
// The first byte chooses the table (bits 0..1: MBR, boot manager, extended) and how the rest
// is read (bit 2): as the file's bytes, or decoded three bytes a line into a file made of
// the format's own sections and keys (in mixed case, with spaces around "=") and values near
// the edges of the disk's geometry, so that the rows are reached in every run and not only
// once the fuzzer has spelt the key names. One table per input keeps the runs short: the
// fuzzer reaches all of them through the first byte.
//
// The disk (20 cylinders, 4 heads, 17 sectors per track) lives in memory and is set up once
// per process; the files lie on tmpfs. The tables are created anew for every input, so that
// runs do not depend on each other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/memory_disk.h"
#include "tables/partition_table.h"

namespace {

constexpr std::int32_t kCylinders = 20, kHeads = 4, kSectors = 17;
constexpr std::int32_t kTotal = kCylinders * kHeads * kSectors;

std::filesystem::path folder;

void Start() {
  folder = talverin::fuzzing::FuzzFolder("table-file-fuzz");
  talverin::fuzzing::MemoryDisk disk;
  disk.geometry = {kCylinders, kHeads, kSectors};
  talverin::fuzzing::UseMemoryDisks({disk});
}

// A .tlt made of the format's words: per three input bytes one line, a section header or
// "key = value".
std::string StructuredText(const std::uint8_t* data, std::size_t size) {
  static const char* const keys[] = {"Cylinder",    "Heads",     "Sectors",   "Boot",    "StartCylinder",
                                     "StartHead",   "StartSector", "EndCylinder", "EndHead", "EndSector",
                                     "ID",          "Name",      "id",        "STARTHEAD"};
  static const char* const numbers[] = {"-1", "0",  "1",   "2",     "3",     "4",          "5",           "16",
                                        "17", "18", "19",  "20",    "21",    "255",        "65535",       "2147483647",
                                        "2147483648", "99999999999", "", "abc", "7x", " 12 ", "+3", "--1"};
  constexpr std::size_t keyCount = sizeof keys / sizeof keys[0];
  constexpr std::size_t numberCount = sizeof numbers / sizeof numbers[0];
  std::string text;
  for (std::size_t at = 0; at + 3 <= size; at += 3) {
    const std::uint8_t what = data[at], how = data[at + 1], value = data[at + 2];
    if (what % 8 == 0) {
      text += what & 8 ? "[Global]" : "[Partition " + std::to_string(value % 17) + "]";
    } else {
      text += keys[what % keyCount];
      text += how & 1 ? " = " : "=";
      const std::string key = keys[what % keyCount];
      if (key == "ID" || key == "id") {
        static const char hex[] = "0123456789ABCDEFabcdefXZ";
        text += hex[value % 24];
        if (how & 2) text += hex[(value / 24) % 24];
        if (how & 4) text += hex[how % 24];
      } else if (key == "Name") {
        text += std::string(value % 24, static_cast<char>(how | 0x20));
      } else {
        text += numbers[value % numberCount];
      }
    }
    text += how & 0x80 ? "\n" : "\r\n";
  }
  return text;
}

void Check(talverin::TPartitionTable& table, const std::filesystem::path& input) {
  using talverin::TableKind;
  table.Modified = false;
  const auto before = table.Rows;
  if (!table.LoadFromFile(input)) {
    if (table.Rows != before || table.Modified) __builtin_trap();
    return;
  }
  if (!table.Modified) __builtin_trap();
  for (int row = 0; row < 15; ++row) {
    const talverin::TPartitionRow& value = table.Rows[row];
    if (value.IsNew) __builtin_trap();
    if (row >= table.RowCount() || value.TypeID == 0) {
      if (value != talverin::TPartitionRow{}) __builtin_trap();
      continue;
    }
    if (value.StartSector < 0 || value.EndSector < 0 || value.EndSector >= kTotal) __builtin_trap();
    if (table.Kind == TableKind::BootManager) {
      if (value.Bootable || value.Name.size() > 16) __builtin_trap();
    } else if (!value.Name.empty()) {
      __builtin_trap();
    }
  }
  (void)table.IsValid();
  (void)table.HeaderText();
  for (int row = 0; row < table.RowCount(); ++row) {
    (void)table.RowText(row);
    (void)table.GetRow(row);
  }

  // What fitted goes through a file of its own and comes back the same (names included,
  // also when cutting them to 16 left a space at their end).
  const std::filesystem::path saved = folder / "saved.tlt";
  std::filesystem::remove(saved);
  table.SaveToFile(saved);
  const auto loaded = table.Rows;
  table.Rows = {};
  if (!table.LoadFromFile(saved)) __builtin_trap();
  if (table.Rows != loaded) __builtin_trap();
}

void Run(const std::string& bytes, int table) {
  const std::filesystem::path input = folder / "input.tlt";
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  bool written = false;
  if (table == 1) {
    talverin::TPartitionTable bootManager(talverin::TableKind::BootManager, written, kTotal - 1, kSectors, 0x80);
    Check(bootManager, input);
  } else if (table == 2) {
    // The extended partition of cylinders 5 to 19.
    talverin::TExtendedPartitionTable extended(0x80, written, kTotal - 1, 5 * kHeads * kSectors);
    Check(extended, input);
  } else {
    talverin::TPartitionTable mbr(talverin::TableKind::Mbr, written, kTotal - 1, kSectors, 0x80);
    Check(mbr, input);
  }
  if (written) __builtin_trap();  // nothing is written to the disk
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (folder.empty()) Start();
  if (size == 0) return 0;
  const int table = data[0] & 3;
  if (data[0] & 4) {
    Run(StructuredText(data + 1, size - 1), table);
  } else {
    Run(std::string(reinterpret_cast<const char*>(data + 1), size - 1), table);
  }
  return 0;
}
