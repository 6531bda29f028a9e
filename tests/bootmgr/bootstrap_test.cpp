// The document: install, uninstall, update, repair, restore and the configuration, on
// images partitioned by sfdisk and formatted by mkfs.fat.
#include <gtest/gtest.h>

#include "bootmgr/boot_templates.h"
#include "bootmgr/bootstrap.h"
#include "disk/byte_order.h"
#include "model/track0.h"
#include "support/test_support.h"

namespace talverin {
namespace {

using testing::TempDir;
// Sizes for MakeImage are in bytes; the sfdisk scripts and mkfs.fat offsets count 512-byte
// sectors.
constexpr std::uint64_t MiB = 1024 * 1024;

// An image with four primary FAT partitions, each with a volume label, the first active.
std::filesystem::path MakeFourPartitionDisk(const TempDir& dir, const std::string& name,
                                            const std::vector<const char*>& labels = {"ALPHA", "BETA", "", "DELTA"}) {
  const auto image = dir / name;
  testing::MakeImage(image, 128 * MiB);
  // Four partitions of 40960 sectors (20 MiB) each, end to end from sector 2048: 2048 + 40960 =
  // 43008, and so on. Their types are 6, e, b and c, and the first is bootable.
  testing::Sfdisk(image,
                  "label: dos\n"
                  "start=2048, size=40960, type=6, bootable\n"
                  "start=43008, size=40960, type=e\n"
                  "start=83968, size=40960, type=b\n"
                  "start=124928, size=40960, type=c\n");
  // mkfs.fat formats at these sector offsets inside the image file, so the starts must match the
  // script above.
  const std::uint64_t starts[] = {2048, 43008, 83968, 124928};
  for (std::size_t i = 0; i < labels.size() && i < 4; ++i) {
    // The trailing 20480 is a count of 1 KiB blocks, which is the same 20 MiB as the 40960 sectors
    // of each partition.
    std::string command = "mkfs.fat -F 16 --offset " + std::to_string(starts[i]) + " ";
    // An empty label leaves out -n. Partitions beyond the length of the labels list are not
    // formatted at all.
    if (*labels[i]) command += "-n " + std::string(labels[i]) + " ";
    command += testing::Quote(image.string()) + " 20480 >/dev/null";
    const auto result = testing::RunCommand(command);
    EXPECT_EQ(result.exitCode, 0) << result.output;
  }
  return image;
}

std::string Dump(const std::filesystem::path& image) {
  // Called before sfdisk reads the image from outside, as the tests also do before ReadFileBytes.
  FlushDisks();
  std::string dump = testing::SfdiskDump(image);
  // The identifier line depends on the disk; the partitions are what matters.
  return dump.substr(dump.find("\n\n") + 2);
}

TEST(Bootstrap, InstallNamesTablesAfterLabelsOrTypesAndKeepsThePartitions) {
  TempDir dir;
  const auto image = MakeFourPartitionDisk(dir, "disk.img");
  const std::string before = Dump(image);
  testing::UseDisks({image.string()});
  {
    // The document lives in its own scope so that it has ended before the dump at 462; the last
    // test shows that its end writes to the MBR.
    TBootstrap document;
    EXPECT_FALSE(document.AnyInstalled);
    ASSERT_EQ(document.Install(0x80), InstallDone);
    EXPECT_TRUE(document.AnyInstalled);
    const TPartitionTable& table = *document.BootManagerTables[0];
    EXPECT_EQ(table.Rows[0].Name, "ALPHA");
    EXPECT_EQ(table.Rows[1].Name, "BETA");
    EXPECT_EQ(table.Rows[2].Name, "NONAME") << "mkfs.fat labels an unnamed volume \"NO NAME\"";
    EXPECT_EQ(table.Rows[3].Name, "DELTA");
    EXPECT_EQ(table.Rows[1].StartSector, 43008);

    const TImageTable& images = *document.ImageTable;
    const char* names[] = {"Normal", "Only Partition 1", "Only Partition 2", "Only Partition 3", "Only Partition 4"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(images.Row(i).Name, names[i]);
    EXPECT_FALSE(images.IsUsed(5));
    // Each value of 15 marks an entry that is not placed. "Normal" places all four partitions as
    // they are, while "Only Partition 3" keeps only entry 2 and makes slot 2 active.
    EXPECT_EQ(images.Row(0).Positions[0], (std::array<std::uint8_t, 4>{0, 1, 2, 3}));
    EXPECT_EQ(images.Row(0).ActiveSlot, 0);
    EXPECT_EQ(images.Row(3).Positions[0], (std::array<std::uint8_t, 4>{15, 15, 2, 15}));
    EXPECT_EQ(images.Row(3).ActiveSlot, 2);
    EXPECT_EQ(images.Row(3).BootDevice, 0x80);
  }
  // Installing leaves the partition entries unchanged as sfdisk sees them.
  EXPECT_EQ(Dump(image), before);
  testing::UseDisks({image.string()});
  // A fresh document reads everything back from the disk, which proves that the install was
  // written and not only held in memory.
  TBootstrap reread;
  EXPECT_TRUE(reread.InstalledFlags[0]);
  EXPECT_EQ(reread.ImageTable->UsedCount(), 5);
  EXPECT_EQ(reread.BootManagerTables[0]->Rows[3].Name, "DELTA");
}

TEST(Bootstrap, UninstallPutsTheBootManagerTableIntoTheMbr) {
  TempDir dir;
  const auto image = MakeFourPartitionDisk(dir, "disk.img");
  testing::UseDisks({image.string()});
  {
    TBootstrap document;
    document.Install(0x80);
    // The boot manager's table changes while installed: two partitions swap places.
    TPartitionTable& table = *document.BootManagerTables[0];
    // After the swap, row 0 holds the type-b partition at 83968 and row 2 the type-6 one at 2048.
    // Uninstall then makes the first bootable type active, so the type-b entry gets the flag and
    // the type-6 entry loses it.
    std::swap(table.Rows[0], table.Rows[2]);
    table.DeleteRow(3);
    table.WriteToDisk();
    // Uninstall returns false when it succeeds and true when it refuses, as at 569.
    EXPECT_FALSE(document.Uninstall(0x80));
    EXPECT_FALSE(document.AnyInstalled);
  }
  // Uninstall clears sectors 1 to 16, where the boot manager lives.
  for (int sector = 1; sector <= 16; ++sector) {
    EXPECT_EQ(testing::ReadImageSector(image, sector), SectorBuffer{}) << "sector " << sector;
  }
  std::vector<std::uint8_t> neutral(432);
  // Only the first `size` bytes are compared, because the neutral code may be shorter than its
  // 432-byte buffer.
  const std::size_t size = LoadTemplate(BootTemplate::NeutralCode, neutral);
  const SectorBuffer mbr = testing::ReadImageSector(image, 0);
  EXPECT_TRUE(std::equal(neutral.begin(), neutral.begin() + static_cast<std::ptrdiff_t>(size), mbr.begin()));
  const std::string dump = Dump(image);
  EXPECT_NE(dump.find("disk.img1 : start=       83968, size=       40960, type=b, bootable"), std::string::npos) << dump;
  EXPECT_NE(dump.find("disk.img2 : start=       43008, size=       40960, type=e\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("disk.img3 : start=        2048, size=       40960, type=6\n"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("disk.img4"), std::string::npos) << dump;
}

TEST(Bootstrap, FirstInstallCreatesBootimagesOnlyForUsedRows) {
  TempDir dir;
  const auto image = dir / "disk.img";
  testing::MakeImage(image, 64 * MiB);
  // The middle entry of size 0 only holds the slot in the script. It is then cleared by hand, so
  // the disk has partitions in slots 1 and 3 with a hole between them.
  testing::Sfdisk(image, "label: dos\nstart=2048, size=20480, type=83\nstart=30000, size=0\nstart=40960, size=20480, type=7\n");
  // sfdisk cannot leave a hole in the middle slot without an entry: clear entry 2 by hand.
  SectorBuffer mbr = testing::ReadImageSector(image, 0);
  // The table starts at offset 446 with 16-byte entries, so 446 + 16 is the second entry.
  std::fill_n(mbr.begin() + 446 + 16, 16, 0);
  testing::WriteImageSector(image, 0, mbr);
  testing::UseDisks({image.string()});
  TBootstrap document;
  const auto rows = ReadMBRTable(0x80);
  ASSERT_TRUE(rows[1].IsEmpty());
  ASSERT_EQ(document.Install(0x80), InstallDone);
  std::vector<std::string> names;
  for (int i = 0; i < 15; ++i) {
    if (document.ImageTable->IsUsed(i)) names.push_back(document.ImageTable->Row(i).Name);
  }
  // The empty slot gets no "Only Partition 2", and the numbering follows the slots.
  EXPECT_EQ(names, (std::vector<std::string>{"Normal", "Only Partition 1", "Only Partition 3"}));
  // A partition without a volume label is named after its type, here type 83.
  EXPECT_EQ(document.BootManagerTables[0]->Rows[0].Name, "Linux nativ");
}

TEST(Bootstrap, RefusalsWriteNothing) {
  TempDir dir;
  // Fewer than 17 sectors a track: no room.
  const auto narrow = dir / "narrow.img";
  testing::MakeImage(narrow, 8 * MiB);
  // The geometry suffix gives 16 sectors a track, one short of the 17 (sector 0 plus sectors 1 to
  // 16) that the boot manager needs.
  testing::UseDisks({narrow.string() + "@256/64/16"});
  {
    TBootstrap document;
    EXPECT_EQ(document.Install(0x80), InstallNoRoom);
    EXPECT_FALSE(document.InstalledFlags[0]);
    EXPECT_FALSE(document.BootManagerTables[0]);
  }
  // Even the refused install leaves the whole 8 MiB image zero.
  EXPECT_TRUE(testing::ReadFileBytes(narrow) == std::vector<std::uint8_t>(8 * MiB, 0));

  // Images that must not take the boot manager: Install refuses them and writes nothing.
  struct Refusal {
    const char* name;
    const char* script;
    std::uint8_t result;
  };
  for (const Refusal& c : {
           // A GPT disk keeps its header and entries in sectors 1..33, where the boot manager would go.
           Refusal{"gpt.img", "label: gpt\nsize=10M, type=L\n", InstallGptDisk},
           // A partition that begins in sectors 1..16 would be overwritten.
           Refusal{"early.img", "label: dos\nstart=8, size=20000, type=1\n", InstallTrackInUse}}) {
    const auto refused = dir / c.name;
    testing::MakeImage(refused, 64 * MiB);
    testing::Sfdisk(refused, c.script);
    // The whole image is compared before and after, so a refusal may not change even one byte
    // anywhere.
    const auto before = testing::ReadFileBytes(refused);
    testing::UseDisks({refused.string()});
    {
      TBootstrap document;
      EXPECT_EQ(document.Install(0x80), c.result) << c.name;
      EXPECT_FALSE(document.AnyInstalled) << c.name;
    }
    EXPECT_TRUE(testing::ReadFileBytes(refused) == before) << c.name;
  }

  // More than four partitions in the boot manager's table: uninstall refused.
  const auto image = MakeFourPartitionDisk(dir, "five.img");
  testing::UseDisks({image.string()});
  TBootstrap document;
  document.Install(0x80);
  TPartitionTable& table = *document.BootManagerTables[0];
  // Row index 4 is a fifth row, which the four MBR entries cannot hold. Uninstall refuses, the
  // disk stays installed and the image is byte for byte the same.
  ASSERT_TRUE(table.AddRow(4, {false, 200000, 210000, 0x83, "fifth"}));
  table.WriteToDisk();
  FlushDisks();
  const auto installed = testing::ReadFileBytes(image);
  EXPECT_TRUE(document.Uninstall(0x80));
  EXPECT_TRUE(document.InstalledFlags[0]);
  FlushDisks();
  EXPECT_TRUE(testing::ReadFileBytes(image) == installed);
}

TEST(Bootstrap, UninstallMakesTheFirstBootableTypeActive) {
  struct Case {
    std::vector<std::uint8_t> types;
    int active;  // -1: none
  };
  // Type 05 is passed over, so in the first case row 1 (07) gets the flag. In the second case it
  // is row 0, and a table with no rows leaves no entry active.
  for (const Case& c : {Case{{0x05, 0x07, 0x0B}, 1}, Case{{0x07, 0x0B}, 0}, Case{{}, -1}}) {
    TempDir dir;
    const auto image = dir / "disk.img";
    testing::MakeImage(image, 64 * MiB);
    testing::UseDisks({image.string()});
    TBootstrap document;
    document.Install(0x80);
    TPartitionTable& table = *document.BootManagerTables[0];
    for (std::size_t i = 0; i < c.types.size(); ++i) {
      // The rows start 20480 sectors apart and each ends 16064 sectors after its start, so no two
      // overlap.
      const std::int32_t start = 2048 + static_cast<std::int32_t>(i) * 20480;
      ASSERT_TRUE(table.AddRow(static_cast<int>(i), {false, start, start + 16064, c.types[i], ""}));
    }
    table.WriteToDisk();
    ASSERT_FALSE(document.Uninstall(0x80));
    const auto rows = ReadMBRTable(0x80);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(rows[row].Bootable, row == c.active) << "row " << row;
  }
}

TEST(Bootstrap, TwoDisksShareTheBootimages) {
  TempDir dir;
  const auto first = MakeFourPartitionDisk(dir, "first.img");
  // Only the first partition of the second disk is formatted, with label GAMMA.
  const auto second = MakeFourPartitionDisk(dir, "second.img", {"GAMMA"});
  testing::UseDisks({first.string(), second.string()});
  TBootstrap document;
  document.Install(0x80);
  ASSERT_EQ(document.ImageTable->UsedCount(), 5);
  ASSERT_EQ(document.Install(0x81), InstallDone);
  EXPECT_EQ(document.ImageTable->UsedCount(), 5) << "the second installation creates no bootimages";
  EXPECT_EQ(document.BootManagerTables[1]->Rows[0].Name, "GAMMA");

  // A bootimage that also places a partition of the second disk survives the uninstall of
  // the first; the others go.
  TBootimage mixed = document.ImageTable->Row(1);
  // Disk 0x81's second partition is added to "Only Partition 1", so this bootimage now depends on
  // both disks.
  mixed.Positions[1][1] = 0;
  document.ImageTable->PutRow(1, mixed);
  document.ImageTable->WriteToDisk();
  ASSERT_FALSE(document.Uninstall(0x80));
  EXPECT_EQ(document.ImageTable->UsedCount(), 1);
  EXPECT_EQ(document.ImageTable->Row(0).Name, "Only Partition 1");
  // The survivor loses its placements on the uninstalled disk, where every entry is 15, and keeps
  // those on 0x81.
  EXPECT_EQ(document.ImageTable->Row(0).Positions[0], (std::array<std::uint8_t, 4>{15, 15, 15, 15}));
  EXPECT_EQ(document.ImageTable->Row(0).Positions[1], (std::array<std::uint8_t, 4>{15, 0, 15, 15}));
  EXPECT_TRUE(document.AnyInstalled);
  EXPECT_EQ(document.FirstInstalledDisk(), 0x81);
}

TEST(Bootstrap, OlderLayoutIsRenewedAndChangedCodeRepairedWithTheDataKept) {
  TempDir dir;
  const auto image = MakeFourPartitionDisk(dir, "disk.img");
  testing::UseDisks({image.string()});
  TBootstrap document;
  document.Install(0x80);
  TBootOptions options = document.GetOptions();
  options.Autoboot = 33;
  options.OpeningText = "Hello";
  document.SetOptions(options);
  FlushDisks();
  std::vector<SectorBuffer> data;
  // Sectors 1 to 6 hold the data, including the options just set. They are kept so that the repair
  // can be checked not to touch them.
  for (int s = 1; s <= 6; ++s) data.push_back(testing::ReadImageSector(image, s));

  // A changed loader byte: repair rewrites the code and leaves the data sectors alone.
  SectorBuffer mbr = testing::ReadImageSector(image, 0);
  // Offset 200 lies inside the 432 bytes of loader code, so the code no longer matches and a
  // repair is due.
  mbr[200] ^= 0x5A;
  testing::WriteImageSector(image, 0, mbr);
  EXPECT_TRUE(document.NeedsRepair(0x80));
  document.RepairCode(0x80);
  EXPECT_FALSE(document.NeedsRepair(0x80));
  for (int s = 1; s <= 6; ++s) EXPECT_EQ(testing::ReadImageSector(image, s), data[s - 1]) << "sector " << s;

  // The third loader layout with a main code of version 18 and data format 4.
  mbr = testing::ReadImageSector(image, 0);
  // This is the older layout: the signature starts at offset 2 instead of 3, the version at 5 is
  // 10 instead of 12, and there is a checksum at 7.
  std::fill_n(mbr.begin(), 432, 0x90);
  mbr[2] = 'C';
  mbr[3] = 'e';
  mbr[4] = 0;
  mbr[5] = 10;
  mbr[6] = 1;
  // The checksum covers bytes 9 to 431. Because it matches, the sector counts as old and not
  // damaged, so an update is needed but no repair.
  PutU16(mbr, 7, ByteSum(mbr, 9, 431));
  testing::WriteImageSector(image, 0, mbr);
  SectorBuffer last = testing::ReadImageSector(image, 16);
  // Byte 509 of sector 16 holds the main code version, and byte 509 of sector 1 the data format.
  last[509] = 18;
  testing::WriteImageSector(image, 16, last);
  SectorBuffer table = testing::ReadImageSector(image, 1);
  table[509] = 4;
  testing::WriteImageSector(image, 1, table);
  EXPECT_TRUE(document.NeedsUpdate(0x80));
  EXPECT_FALSE(document.NeedsRepair(0x80));
  document.RenewBootCode(0x80);
  EXPECT_FALSE(document.NeedsUpdate(0x80));
  EXPECT_FALSE(document.NeedsRepair(0x80));
  EXPECT_EQ(LoaderVersion(0x80), 12);
  EXPECT_EQ(document.GetOptions().Autoboot, 33);
  EXPECT_EQ(document.GetOptions().OpeningText, "Hello");
}

TEST(Bootstrap, ProgramPassword) {
  TempDir dir;
  const auto image = MakeFourPartitionDisk(dir, "disk.img");
  testing::UseDisks({image.string()});
  TBootstrap document;
  // Without an installed disk, the password and option queries end with 244 and NeedsRepair ends
  // with 241. A second Install on an installed disk ends with 240.
  EXPECT_EXIT(document.HasProgramPassword(), ::testing::ExitedWithCode(244), "Runtime error 244");
  EXPECT_EXIT(document.GetOptions(), ::testing::ExitedWithCode(244), "Runtime error 244");
  EXPECT_EXIT(document.NeedsRepair(0x80), ::testing::ExitedWithCode(241), "Runtime error 241");
  document.Install(0x80);
  EXPECT_EXIT(document.Install(0x80), ::testing::ExitedWithCode(240), "Runtime error 240");
  EXPECT_FALSE(document.HasProgramPassword());
  document.SetProgramPassword("abcdefghijklmnop");
  EXPECT_TRUE(document.HasProgramPassword());
  // Only the first 13 characters count, and case is ignored, so the full 16-character text does
  // not match.
  EXPECT_TRUE(document.CheckProgramPassword("ABCDEFGHIJKLM"));
  EXPECT_TRUE(document.CheckProgramPassword("abcdefghijklm"));
  EXPECT_FALSE(document.CheckProgramPassword("abcdefghijklmnop"));
  // Options written through the document keep the password.
  document.SetOptions(document.GetOptions());
  EXPECT_TRUE(document.CheckProgramPassword("abcdefghijklm"));
  document.SetProgramPassword("");
  EXPECT_FALSE(document.HasProgramPassword());
}

TEST(Bootstrap, RestoreTrack0BringsTheBootManagerBack) {
  TempDir dir;
  const auto image = MakeFourPartitionDisk(dir, "disk.img");
  testing::UseDisks({image.string()});
  TBootstrap document;
  document.Install(0x80);
  // The saved track also holds the bootimages that uninstall removes; restoring it brings back the
  // tables, the names and all five bootimages.
  ASSERT_TRUE(document.SaveTrack0(0x80, dir / "Normal.tls"));
  document.Uninstall(0x80);
  ASSERT_FALSE(document.AnyInstalled);
  EXPECT_EQ(document.ImageTable->UsedCount(), 0);
  ASSERT_TRUE(document.RestoreTrack0(0x80, dir / "Normal.tls"));
  EXPECT_TRUE(document.AnyInstalled);
  ASSERT_TRUE(document.BootManagerTables[0]);
  EXPECT_EQ(document.BootManagerTables[0]->Rows[0].Name, "ALPHA");
  EXPECT_EQ(document.ImageTable->UsedCount(), 5);
  EXPECT_FALSE(document.RestoreTrack0(0x80, dir / "missing.tls"));
}

TEST(Bootstrap, ApplyBootimagePlacesItsPartitionsInTheMbr) {
  TempDir dir;
  const auto image = MakeFourPartitionDisk(dir, "disk.img");
  testing::UseDisks({image.string()});
  TBootstrap document;
  document.Install(0x80);
  // Bootimage 3 keeps only the third partition. It places that partition in MBR slot 2, makes it
  // bootable and leaves the other slots empty.
  document.ApplyBootimage(3);  // "Only Partition 3"
  const TPartitionTable& mbr = *document.MbrTables[0];
  EXPECT_FALSE(mbr.IsUsed(0));
  EXPECT_FALSE(mbr.IsUsed(1));
  EXPECT_TRUE(mbr.IsUsed(2));
  EXPECT_TRUE(mbr.Rows[2].Bootable);
  EXPECT_EQ(mbr.Rows[2].StartSector, 83968);
  EXPECT_FALSE(mbr.IsUsed(3));
}

// A run cut off after any write of an installation leaves a disk that the next start
// recognises as not installed or as needing repair; it never carries the new loader
// before the code it starts.
TEST(Bootstrap, InterruptedInstallIsRecognisedAtTheNextStart) {
  TempDir dir;
  const auto pristine = dir / "pristine.img";
  testing::MakeImage(pristine, 64 * MiB);
  testing::Sfdisk(pristine, "label: dos\nstart=2048, size=40960, type=6, bootable\n");
  const auto image = dir / "disk.img";
  // The program stops with exit code 101 after the given number of writes. A full install takes 17
  // writes, so every count from 0 to 16 cuts it short.
  for (int writes = 0; writes <= 17; ++writes) {
    std::filesystem::copy_file(pristine, image, std::filesystem::copy_options::overwrite_existing);
    const auto run = testing::RunCommand("TALVERIN_FAIL_WRITES_AFTER=" + std::to_string(writes) +
                                         " TALVERIN_DISKS=" + testing::Quote(image.string()) + " " TALVERIN_PROGRAM
                                         " /Hidden /Install");
    testing::UseDisks({image.string()});
    const bool installed = IsInstalled(0x80);
    if (writes < 17) {
      EXPECT_EQ(run.exitCode, 101) << "after " << writes << " writes: " << run.output;
      EXPECT_NE(LoaderVersion(0x80), 12) << "the loader is the last write, after " << writes;
      // A cut-off run must leave a disk that is either not installed or marked for repair, never
      // one that looks whole.
      EXPECT_TRUE(!installed || NeedsRepair(0x80)) << "after " << writes << " writes";
    } else {
      EXPECT_TRUE(installed);
      EXPECT_FALSE(NeedsRepair(0x80));
    }
  }
}

}  // namespace
}  // namespace talverin

namespace talverin {
namespace {

TEST(Bootstrap, TypesFollowTheChangedTableWhenTheDocumentEnds) {
  TempDir dir;
  const auto image = MakeFourPartitionDisk(dir, "disk.img");
  testing::UseDisks({image.string()});
  {
    TBootstrap document;
    document.Install(0x80);
  }
  // Another tool changes a type in the MBR: the next document takes it into its own table.
  SectorBuffer mbr = testing::ReadImageSector(image, 0);
  // Byte 4 of an entry is its type, so this changes the type of the second MBR entry.
  mbr[446 + 16 + 4] = 0x1E;
  testing::WriteImageSector(image, 0, mbr);
  {
    TBootstrap document;
    EXPECT_EQ(document.BootManagerTables[0]->Rows[1].TypeID, 0x1E);
    EXPECT_EQ(ReadBootManagerTable(0x80)[1].TypeID, 0x1E);
    // A type changed in the boot manager's table reaches the MBR when the document ends.
    TPartitionTable& table = *document.BootManagerTables[0];
    table.Rows[3].TypeID = 0x0B;
    table.WriteToDisk();
    // The write changes the boot manager's table only; the MBR keeps 0x0C until the document ends.
    EXPECT_EQ(ReadMBRTable(0x80)[3].TypeID, 0x0C);
  }
  EXPECT_EQ(ReadMBRTable(0x80)[3].TypeID, 0x0B);
}

}  // namespace
}  // namespace talverin
