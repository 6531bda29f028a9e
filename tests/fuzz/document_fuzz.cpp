// Any disk as the program meets it at start: track 0 with the boot manager's sectors, the
// MBR's entries and a chain of extended partition tables, changed byte by byte from a sound
// starting point. The start-up and the document read it; the tables are listed, checked and
// proposed into; the status, options and versions are read; and, where the disk says it has
// the boot manager, a used bootimage is applied and written back, the types are brought
// into step as at the end of a run, and what was written is read again. Nothing may crash or trip
// a sanitizer, no write may reach past a disk (the memory disks stop the fuzzer there), and
// the only way out besides a normal end is a FatalError with a code for a damaged disk: 100
// (a read past the disk's end), 154 (stored size), 157 (misaligned link), 158 (address
// outside the geometry).
//
// The input: byte 0 chooses the geometry (bits 0..2), whether the disk starts with the boot
// manager installed (bit 3), a second disk (bit 4) and the bootimage to apply first (bits
// 5..7). Then edits, each [target][offset low][offset high][length][bytes]: target 0..16
// is that sector of track 0, a higher target the first sector of cylinder (target & 0x3F) - 17,
// plus one track with bit 6 (where a partition's boot sector lies); bit 7 puts the edit on
// the second disk. The starting disks (MBR with a primary and an extended partition holding
// two logical ones; the same after an installation) are made once per geometry.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "bootmgr/bootstrap.h"
#include "fuzz/memory_disk.h"
#include "model/extended_chain.h"
#include "model/track0.h"

namespace {

using talverin::DriveNumber;
using talverin::fuzzing::MemoryDisk;
using talverin::fuzzing::MemoryGeometry;

constexpr MemoryGeometry kGeometries[] = {
    {20, 4, 17}, {64, 16, 63}, {1024, 255, 63}, {30, 2, 16}, {100, 64, 32}, {8, 2, 17}, {2000, 16, 63}, {12, 255, 63},
};
constexpr std::size_t kGeometryCount = std::size(kGeometries);

struct StartingDisks {
  MemoryDisk plain;
  MemoryDisk installed;
};
std::array<StartingDisks, kGeometryCount> starts;

std::int32_t CylinderStart(const MemoryGeometry& g, int cylinder) { return cylinder * g.heads * g.sectors; }
std::int32_t CylinderEnd(const MemoryGeometry& g, int cylinder) { return CylinderStart(g, cylinder + 1) - 1; }

talverin::TPartitionRow Row(std::int32_t start, std::int32_t end, std::uint8_t type, bool bootable = false) {
  talverin::TPartitionRow row;
  row.Bootable = bootable;
  row.StartSector = start;
  row.EndSector = end;
  row.TypeID = type;
  return row;
}

void MakeStartingDisks() {
  for (std::size_t index = 0; index < kGeometryCount; ++index) {
    const MemoryGeometry& g = kGeometries[index];
    MemoryDisk blank;
    blank.geometry = g;
    talverin::fuzzing::UseMemoryDisks({blank});
    const int c = g.cylinders;
    talverin::MbrRows mbr{};
    mbr[0] = Row(g.sectors, CylinderEnd(g, c / 5 - 1), 0x06, true);
    mbr[1] = Row(CylinderStart(g, c / 5), CylinderEnd(g, c - 1), c > 1024 ? 0x0F : 0x05);
    talverin::WriteMBRTable(0x80, mbr);
    talverin::ExtendedRows logical{};
    logical[0] = Row(CylinderStart(g, c / 5) + g.sectors, CylinderEnd(g, 2 * c / 5 - 1), 0x06);
    logical[1] = Row(CylinderStart(g, 2 * c / 5) + g.sectors, CylinderEnd(g, 3 * c / 5 - 1), 0x83);
    if (!talverin::WriteExtendedChain(0x80, CylinderStart(g, c / 5), logical)) __builtin_trap();
    starts[index].plain = talverin::fuzzing::MemoryDisks()[0];
    {
      talverin::TBootstrap document;
      document.Install(0x80);  // refused (and nothing written) with 16 sectors per track
    }
    starts[index].installed = talverin::fuzzing::MemoryDisks()[0];
  }
}

void ApplyEdits(std::vector<MemoryDisk>& disks, const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  while (at + 4 <= size) {
    const std::uint8_t target = data[at];
    const std::size_t offset = (data[at + 1] | (data[at + 2] << 8)) % 512;
    const std::size_t length = std::min<std::size_t>({data[at + 3], size - at - 4, 512 - offset});
    at += 4;
    MemoryDisk& disk = disks[(target & 0x80) && disks.size() > 1 ? 1 : 0];
    const MemoryGeometry& g = disk.geometry;
    const int selector = target & 0x3F;
    std::int64_t sector = selector < 17 ? selector : std::int64_t{selector - 17} * g.heads * g.sectors;
    if (selector >= 17 && (target & 0x40)) sector += g.sectors;
    if (sector >= g.Total()) {
      at += length;
      continue;
    }
    auto bytes = disk.Get(static_cast<std::uint32_t>(sector));
    std::copy_n(data + at, length, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    disk.Put(static_cast<std::uint32_t>(sector), bytes.data());
    at += length;
  }
}

void ExpectDamagedDiskCode(int code) {
  if (code != 100 && code != 154 && code != 157 && code != 158) __builtin_trap();
}

void ListTable(talverin::TPartitionTable& table) {
  (void)table.IsValid();
  (void)table.HeaderText();
  (void)table.HasExtended();
  (void)table.UsedCount();
  bool proposed = false;
  for (int row = 0; row < table.RowCount(); ++row) {
    (void)table.RowText(row);
    // Every free row gets the same proposal: one is enough.
    if (table.IsUsed(row) || proposed) continue;
    proposed = true;
    const talverin::TPartitionRow proposal = table.GetRow(row);
    if (proposal.StartSector != 0 && proposal.EndSector != 0 && proposal.EndSector < proposal.StartSector) {
      __builtin_trap();  // a proposal is either no room (0) or a proper range
    }
  }
}

// What the listings, the status and the checks do with the document.
void Inspect(talverin::TBootstrap& document) {
  talverin::ForEachPresentDisk([&](DriveNumber disk) {
    const int index = disk - talverin::FirstHarddisk;
    ListTable(*document.MbrTables[index]);
    (void)document.Track0Free(disk);
    if (document.InstalledFlags[index]) {
      ListTable(*document.BootManagerTables[index]);
      (void)document.NeedsUpdate(disk);
      (void)document.NeedsRepair(disk);
    }
    // The extended partitions' chains, as the table windows open them.
    for (int row = 0; row < 4; ++row) {
      const talverin::TPartitionRow& value = document.MbrTables[index]->Rows[row];
      if (value.TypeID != 0x05 && value.TypeID != 0x0F) continue;
      if (value.StartSector < 0 || value.EndSector < value.StartSector) continue;
      talverin::TExtendedPartitionTable extended(disk, document.DiskWritten, static_cast<std::uint32_t>(value.EndSector),
                                                 static_cast<std::uint32_t>(value.StartSector));
      ListTable(extended);
    }
  });
  talverin::TImageTable& images = *document.ImageTable;
  (void)images.HeaderText();
  for (int row = 0; row < talverin::BootimageCount; ++row) (void)images.RowText(row);
  if (document.AnyInstalled) {
    (void)document.GetOptions();
    (void)document.HasProgramPassword();
  }
  if (document.InstalledFlags[0]) (void)document.LastBootimage();
}

// The bootimages applied one after the other, each written back as /Bootimage:n writes it.
void WriteBack(talverin::TBootstrap& document, int first) {
  talverin::TImageTable& images = *document.ImageTable;
  for (int step = 0; step < talverin::BootimageCount; ++step) {
    const int index = (first + step) % talverin::BootimageCount;
    if (!images.IsUsed(index) || !images.ActivateImage(index)) continue;
    images.WriteToDisk();
    document.ApplyBootimage(index);
    talverin::ForEachPresentDisk([&](DriveNumber disk) {
      const int diskIndex = disk - talverin::FirstHarddisk;
      if (document.InstalledFlags[diskIndex]) document.MbrTables[diskIndex]->WriteToDisk();
    });
    break;
  }
  // What the document's end does when a table was written, here where its errors can be caught.
  if (document.DiskWritten) {
    for (int index = talverin::HarddiskCount - 1; index >= 0; --index) {
      if (document.InstalledFlags[index] && document.BootManagerTables[index]) {
        document.SyncTypesToMbr(static_cast<DriveNumber>(talverin::FirstHarddisk + index));
      }
    }
  }
}

// Runs `work` over a new document; a FatalError must carry a damaged disk's code.
template <typename Work>
bool WithDocument(Work work) {
  std::unique_ptr<talverin::TBootstrap> document;
  try {
    talverin::AdoptStoredGeometries();
    document = std::make_unique<talverin::TBootstrap>();
    work(*document);
    document->DiskWritten = false;
    document.reset();
    return true;
  } catch (const talverin::fuzzing::FatalErrorRaised& error) {
    ExpectDamagedDiskCode(error.code);
    // The run ends here, as the process would: nothing more is written.
    if (document) document->DiskWritten = false;
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = [] {
    MakeStartingDisks();
    talverin::fuzzing::ThrowFatalErrors();
    return true;
  }();
  (void)started;
  if (size < 1) return 0;
  const StartingDisks& start = starts[data[0] % kGeometryCount];
  std::vector<MemoryDisk> disks{data[0] & 0x08 ? start.installed : start.plain};
  if (data[0] & 0x10) disks.push_back(start.plain);
  ApplyEdits(disks, data + 1, size - 1);
  talverin::fuzzing::UseMemoryDisks(disks);

  const int firstImage = data[0] >> 5;
  const bool read = WithDocument([&](talverin::TBootstrap& document) {
    Inspect(document);
    if (document.AnyInstalled) WriteBack(document, firstImage);
  });
  // What was written reads again as the next run would read it.
  if (read && talverin::fuzzing::MemoryDisks() != disks) WithDocument([](talverin::TBootstrap&) {});
  talverin::fuzzing::ReleaseMemoryDisks();
  return 0;
}
