// Any bytes as a bootimage table file (.tli) on a machine with two disks that both have the
// boot manager and a floppy drive A: loading never fails and never ends the process; the
// table it gives keeps the rules of the model (used rows from row 0 on without gaps, names
// up to 25 and passwords up to 12 characters, positions 0..15 and 15 on the absent disks,
// an active slot 0..3, a known boot device, a default that is 0 or a used row); texts are
// made for every row; what was read saves and loads back the same (keyboard buffers aside,
// whose text form does not keep every code); IsValid tidies without ending the process.
//
// The first byte's low bit chooses how the rest is read: as the file's bytes, or decoded
// three bytes a line into a file made of the format's own sections, keys (short and long
// partition keys, in mixed case) and values, so that the bootimages are reached in every run.
//
// The disks (two of 20 cylinders, 4 heads, 17 sectors per track, with a few partitions in
// the boot manager's tables) live in memory, and they and the tables are set up once per
// process (the work every input would repeat only slows the fuzzer); the bootimage table
// starts every input with the rows it read from the disks. The files lie on tmpfs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "disk/disk_access.h"
#include "fuzz/memory_disk.h"
#include "model/data_sectors.h"
#include "model/track0.h"
#include "tables/image_table.h"

namespace {

constexpr std::int32_t kCylinders = 20, kHeads = 4, kSectors = 17;
constexpr std::int32_t kTotal = kCylinders * kHeads * kSectors;
constexpr std::int32_t kPerCylinder = kHeads * kSectors;

std::filesystem::path folder;
bool written = false;
talverin::BootManagerTableSlots slots;
talverin::DiskFlags installed{};
std::unique_ptr<talverin::TImageTable> table_;
talverin::Bootimages readRows;
std::uint8_t readDefault = 0;

void Start() {
  folder = talverin::fuzzing::FuzzFolder("bootimage-file-fuzz");
  talverin::fuzzing::MemoryDisk disk;
  disk.geometry = {kCylinders, kHeads, kSectors};
  talverin::fuzzing::UseMemoryDisks({disk, disk}, /*floppyA=*/true);
  // Disk 0x80: boot-manager rows 0, 1, 2 and 5 used; disk 0x81: rows 0 and 3.
  for (int disk = 0; disk < 2; ++disk) {
    const auto drive = static_cast<talverin::DriveNumber>(0x80 + disk);
    if (talverin::InstallTrack0(drive)) std::abort();
    talverin::BootManagerRows rows{};
    for (int row : disk == 0 ? std::initializer_list<int>{0, 1, 2, 5} : std::initializer_list<int>{0, 3}) {
      rows[row].StartSector = (1 + 2 * row) * kPerCylinder;
      rows[row].EndSector = (3 + 2 * row) * kPerCylinder - 1;
      rows[row].TypeID = 0x06;
      rows[row].Name = "Part " + std::to_string(row);
    }
    talverin::WriteBootManagerTable(drive, rows);
  }
  for (int disk = 0; disk < 2; ++disk) {
    installed[disk] = true;
    slots[disk] = std::make_unique<talverin::TPartitionTable>(talverin::TableKind::BootManager, written, kTotal - 1,
                                                              kSectors, static_cast<talverin::DriveNumber>(0x80 + disk));
  }
  table_ = std::make_unique<talverin::TImageTable>(slots, installed, written);
  readRows = table_->Rows;
  readDefault = table_->Default;
}

// A .tli made of the format's words: per three input bytes one line.
std::string StructuredText(const std::uint8_t* data, std::size_t size) {
  static const char* const keys[] = {"Name", "Password", "Boot", "Active", "KeyBuffer", "FloppyBoot", "Visible",
                                     "Default", "name", "BOOT", "Partition ", "partition "};
  static const char* const values[] = {"-1",         "0",          "1",           "2",          "3",
                                       "4",          "5",          "15",          "16",         "17",
                                       "255",        "2147483648", "",            "x",          "Floppy A",
                                       "Floppy B",   "1. Harddisk", "2. Harddisk", "4. Harddisk", "5. Harddisk",
                                       "floppy a",   "Partition 1", "Partition 4", "Partition 5", "Partition",
                                       "Image 1",    "Image 3",    "Image 15",    "Image 16",   "<Enter>a<F1>",
                                       "<#8500><x",  "Normal",     "A name of more than twenty-five characters"};
  constexpr std::size_t keyCount = sizeof keys / sizeof keys[0];
  constexpr std::size_t valueCount = sizeof values / sizeof values[0];
  std::string text;
  for (std::size_t at = 0; at + 3 <= size; at += 3) {
    const std::uint8_t what = data[at], how = data[at + 1], value = data[at + 2];
    if (what % 8 == 0) {
      text += what & 8 ? "[Global]" : "[Image " + std::to_string(value % 17) + "]";
    } else {
      const std::string key = keys[what % keyCount];
      text += key;
      if (key.ends_with(' ')) {
        text += std::to_string(how % 5);
        if (how & 8) text += " (" + std::to_string((how >> 4) % 5) + ". Harddisk)";
      }
      text += how & 1 ? " = " : "=";
      text += values[value % valueCount];
    }
    text += how & 0x80 ? "\n" : "\r\n";
  }
  return text;
}

void CheckRules(const talverin::TImageTable& table) {
  using talverin::TBootimage;
  bool freeSeen = false;
  for (int row = 0; row < 15; ++row) {
    const TBootimage& image = table.Rows[row];
    if (image.Name.empty()) {
      freeSeen = true;
      continue;
    }
    if (freeSeen) __builtin_trap();
    if (image.Name.size() > 25 || image.Password.size() > 12) __builtin_trap();
    for (int disk = 0; disk < 4; ++disk) {
      for (std::uint8_t position : image.Positions[disk]) {
        if (position > 15 || (disk >= 2 && position != 15)) __builtin_trap();
      }
    }
    if (image.ActiveSlot > 3) __builtin_trap();
    const auto device = image.BootDevice;
    if (device != 0 && device != 1 && (device < 0x80 || device > 0x83)) __builtin_trap();
  }
  if (table.Default > 14 || (table.Default != 0 && table.Rows[table.Default].Name.empty())) __builtin_trap();
}

void Run(const std::string& bytes) {
  const std::filesystem::path input = folder / "input.tli";
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  talverin::TImageTable& table = *table_;
  table.Rows = readRows;
  table.Default = readDefault;
  table.Modified = false;
  if (!table.LoadFromFile(input)) __builtin_trap();
  CheckRules(table);
  (void)table.HeaderText();
  for (int row = 0; row < 15; ++row) {
    if (table.RowText(row).size() > 76) __builtin_trap();
  }

  const std::filesystem::path saved = folder / "saved.tli";
  std::filesystem::remove(saved);
  table.SaveToFile(saved);
  const talverin::Bootimages loaded = table.Rows;
  const std::uint8_t loadedDefault = table.Default;
  if (!table.LoadFromFile(saved)) __builtin_trap();
  if (table.Default != loadedDefault) __builtin_trap();
  for (int row = 0; row < 15; ++row) {
    talverin::TBootimage expected = loaded[row];
    talverin::TBootimage actual = table.Rows[row];
    if (expected.Name.empty()) {
      if (!actual.Name.empty()) __builtin_trap();
      continue;
    }
    expected.KeyBuffer = actual.KeyBuffer = {};
    if (actual != expected) __builtin_trap();
  }

  (void)table.IsValid();
  CheckRules(table);
  if (written) __builtin_trap();  // nothing is written to the disks
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (folder.empty()) Start();
  if (size == 0) return 0;
  if (data[0] & 1) {
    Run(StructuredText(data + 1, size - 1));
  } else {
    Run(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  }
  return 0;
}
