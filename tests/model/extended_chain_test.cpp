// Extended partition chains: chains written here as sfdisk reads them, chains sfdisk wrote
// as read here, the placement and boot-flag rules, damaged chains (cycles, links leaving the
// extended partition, endless chains), and the preparation of new partitions over old
// extended tables and FAT boot sectors made by mkfs.fat.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <vector>

#include "bootmgr/boot_templates.h"
#include "disk/byte_order.h"
#include "model/extended_chain.h"
#include "support/test_support.h"

namespace talverin {

// Rows in failure messages (internal: other test files may print rows their own way).
static void PrintTo(const TPartitionRow& row, std::ostream* out) {
  *out << "{" << (row.Bootable ? "bootable " : "") << row.StartSector << ".." << row.EndSector << " type 0x" << std::hex
       << int{row.TypeID} << std::dec << "}";
}

namespace {

using testing::TempDir;

// sfdisk writes 255/63 addresses, so the images come out with that geometry.
constexpr std::int32_t kHeads = 255, kSectors = 63, kPerCylinder = kHeads * kSectors;
constexpr std::int32_t kCylinders = 320;
// Byte offsets of the sector's partition entries: kLogical is the first 16-byte entry, kLink the
// second and kUnused the third. Everything from kUnused up to the 0x55AA signature at 510 must
// stay zero in a chain table.
constexpr std::size_t kLogical = 446, kLink = 462, kUnused = 478;

// Converts a cylinder/head/sector address with a 1-based sector to a sector number. For example,
// Cyl(100) = 100·255·63 = 1606500, and Cyl(100, 1) = (100·255 + 1)·63 = 1606563, which is one
// track past the cylinder start.
constexpr std::int32_t Cyl(std::int32_t cylinder, std::int32_t head = 0, std::int32_t sector = 1) {
  return (cylinder * kHeads + head) * kSectors + sector - 1;
}

// The extended partition of the fixture: cylinders 100 to 319.
constexpr std::int32_t kExtStart = Cyl(100);
// Cyl(320) − 1 = 5140799 is the last sector of the image, so the extended partition runs to the
// end of the disk.
constexpr std::int32_t kExtEnd = Cyl(kCylinders) - 1;

// Builds a row with an empty string as its last field.
TPartitionRow Row(std::int32_t start, std::int32_t end, std::uint8_t type, bool bootable = false) {
  return {bootable, start, end, type, ""};
}

// The link to `next` as WriteChainLink takes it.
TPartitionRow LinkTo(TPartitionRow next) {
  // Keeps the next partition's start and end and swaps only the type for ChainLinkType.
  next.TypeID = ChainLinkType;
  return next;
}

// Fills the first slots in order and leaves the others value-initialized, so they compare equal to
// the free rows that ReadExtendedChain returns.
ExtendedRows Rows(std::initializer_list<TPartitionRow> used) {
  ExtendedRows rows{};
  std::copy(used.begin(), used.end(), rows.begin());
  return rows;
}

// A logical partition as `sfdisk --dump` reports it, with start and size in sectors. The defaulted
// == lets whole vectors be compared field by field.
struct DumpedPartition {
  int number;
  std::int64_t start, size;
  unsigned type;
  bool bootable;
  bool operator==(const DumpedPartition&) const = default;
};

// Gives gtest a readable form when two dumped lists differ.
std::ostream& operator<<(std::ostream& out, const DumpedPartition& p) {
  return out << "#" << p.number << " " << p.start << "+" << p.size << " type " << std::hex << p.type << std::dec
             << (p.bootable ? " bootable" : "");
}

// The logical partitions (number 5 and up) in `sfdisk --dump`.
std::vector<DumpedPartition> SfdiskLogicals(const std::filesystem::path& image) {
  // Collects the logical partitions in the order they appear in the dump.
  std::vector<DumpedPartition> found;
  std::istringstream dump(testing::SfdiskDump(image));
  std::string line;
  const std::string name = image.string();
  while (std::getline(dump, line)) {
    // Only lines that begin with the image path describe partitions, and rfind with position 0 is
    // a prefix test.
    if (line.rfind(name, 0) != 0) continue;
    DumpedPartition p{};
    long long start = 0, size = 0;
    // Parses the text after the path. Any line that does not yield all four fields, such as a
    // header line, is skipped.
    if (std::sscanf(line.c_str() + name.size(), "%d : start= %lld, size= %lld, type=%x", &p.number, &start, &size,
                    &p.type) != 4) {
      continue;
    }
    p.start = start;
    p.size = size;
    // Any occurrence of "bootable" on the line sets the flag.
    p.bootable = line.find("bootable") != std::string::npos;
    if (p.number >= 5) found.push_back(p);
  }
  return found;
}

// Converts rows into the same form as the dump so the two lists can be compared directly.
std::vector<DumpedPartition> AsDumped(const ExtendedRows& rows) {
  std::vector<DumpedPartition> list;
  // Numbers start at 5, and the first free row ends the list, so rows behind a gap are not
  // counted. For example, Row(Cyl(100, 1), Cyl(150) − 1) gives start 1606563 and size 2409749 −
  // 1606563 + 1 = 803187.
  int number = 5;
  for (const auto& row : rows) {
    if (row.IsEmpty()) break;
    list.push_back({number++, row.StartSector, std::int64_t{row.EndSector} - row.StartSector + 1, row.TypeID,
                    row.Bootable});
  }
  return list;
}

// Each test starts from a freshly made image, so chains written by earlier tests never carry over.
class ExtendedChain : public ::testing::Test {
 protected:
  // A sparse 320-cylinder image: a FAT partition in cylinders 0..99 and an extended
  // partition over the rest, made by sfdisk.
  void SetUp() override {
    // The image holds 320 · 16065 · 512 bytes. sfdisk puts a type 6 partition from sector 63 up to
    // kExtStart − 1 and a type 5 extended partition from kExtStart to kExtEnd.
    image_ = dir_ / "disk.img";
    testing::MakeImage(image_, std::uint64_t{kCylinders} * kPerCylinder * 512);
    testing::Sfdisk(image_, "label: dos\nstart=63, size=" + std::to_string(kExtStart - 63) +
                                ", type=6\nstart=" + std::to_string(kExtStart) +
                                ", size=" + std::to_string(kExtEnd - kExtStart + 1) + ", type=5\n");
    testing::UseDisks({image_.string()});
    // Every Cyl value below assumes 255 heads, so the test stops here if disk 0x80 reports another
    // geometry.
    ASSERT_EQ(GetGeometry(0x80).Heads, kHeads);
  }

 public:
  // These accessors read and write the image file directly, bypassing the code under test. They
  // are public so the damage lambdas can use them on the fixture.
  SectorBuffer Sector(std::int32_t n) { return testing::ReadImageSector(image_, static_cast<std::uint64_t>(n)); }
  void PutSector(std::int32_t n, const SectorBuffer& bytes) {
    testing::WriteImageSector(image_, static_cast<std::uint64_t>(n), bytes);
  }

 protected:
  TempDir dir_;
  std::filesystem::path image_;
};

// ---- writing ----------------------------------------------------------------------------

struct LayoutCase {
  const char* name;
  ExtendedRows rows;
  // When this is set, the first partition does not start at Cyl(100, 1), so an empty table is
  // expected at kExtStart ahead of the partitions' own tables.
  bool leading;  // a leading table without a logical partition at ExtStart
};

TEST_F(ExtendedChain, WrittenChainsReadBackInSfdiskAndHereWithTheirTablesPlacedAndFlagged) {
  // The neutral boot code is loaded here to check where it appears in the written tables; it must
  // fit in the 432-byte buffer.
  std::vector<std::uint8_t> neutral(432);
  const std::size_t neutralSize = LoadTemplate(BootTemplate::NeutralCode, neutral);
  ASSERT_GT(neutralSize, 2u);

  // The first two cases start right after kExtStart's first track, so no leading table is needed.
  // The last two start further in, which forces one.
  const LayoutCase cases[] = {
      {"one partition in the extended partition's first cylinder",
       Rows({Row(Cyl(100, 1), Cyl(150) - 1, 0x06)}), false},
      {"second partition far down, the last one bootable",
       Rows({Row(Cyl(100, 1), Cyl(150) - 1, 0x06), Row(Cyl(300, 1), Cyl(310) - 1, 0x83, true)}), false},
      {"first partition two cylinders in, only row 2 bootable",
       Rows({Row(Cyl(102, 1), Cyl(150) - 1, 0x07), Row(Cyl(150, 1), Cyl(151) - 1, 0x0B),
             Row(Cyl(200, 1), Cyl(320) - 1, 0x83, true)}),
       true},
      {"middle row bootable", Rows({Row(Cyl(110, 1), Cyl(120) - 1, 0x06), Row(Cyl(120, 1), Cyl(130) - 1, 0x07, true),
                                    Row(Cyl(130, 1), Cyl(140) - 1, 0x83)}),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the previous chain. The flush makes the writes visible to sfdisk, which
    // reads the image file.
    ASSERT_TRUE(WriteExtendedChain(0x80, kExtStart, c.rows));
    FlushDisks();
    EXPECT_EQ(SfdiskLogicals(image_), AsDumped(c.rows));
    EXPECT_EQ(ReadExtendedChain(0x80, kExtStart, kExtEnd), c.rows);

    const auto used = AsDumped(c.rows);
    // The index of the last bootable row, or −1 when none is bootable. Links keep the boot flag up
    // to this row.
    int lastBootable = -1;
    for (std::size_t i = 0; i < used.size(); ++i) {
      if (used[i].bootable) lastBootable = static_cast<int>(i);
    }
    // Tables: the leading one (if any), then one per row in the first sector of its cylinder.
    std::vector<std::int32_t> tables;
    if (c.leading) tables.push_back(kExtStart);
    // Rounding the start down to a multiple of 16065 gives the cylinder start. For example,
    // Cyl(102, 1) gives table sector Cyl(102) = 1638630.
    for (const auto& row : used) tables.push_back(static_cast<std::int32_t>(row.start / kPerCylinder * kPerCylinder));
    // Every layout must begin its chain at kExtStart, whether with a leading table or with the
    // first row's own table.
    EXPECT_EQ(tables.front(), kExtStart);

    for (std::size_t t = 0; t < tables.size(); ++t) {
      SCOPED_TRACE("table in sector " + std::to_string(tables[t]));
      const SectorBuffer table = Sector(tables[t]);
      // The leading table comes before row 0, so it maps to row −1.
      const int row = c.leading ? static_cast<int>(t) - 1 : static_cast<int>(t);
      EXPECT_EQ(table[510], 0x55);
      EXPECT_EQ(table[511], 0xAA);
      EXPECT_TRUE(std::all_of(table.begin() + kUnused, table.begin() + 510, [](auto b) { return b == 0; }));
      if (row < 0) {
        // A leading table carries no partition, so its first entry is all zero.
        EXPECT_TRUE(std::all_of(table.begin() + kLogical, table.begin() + kLink, [](auto b) { return b == 0; }));
      } else {
        EXPECT_EQ(table[kLogical + 4], used[row].type);
        EXPECT_EQ(table[kLogical], used[row].bootable ? 0x80 : 0x00);
        // The partition's start is stored relative to its own table. For example, Cyl(100, 1) −
        // Cyl(100) = 63.
        EXPECT_EQ(GetU32(table, kLogical + 8), used[row].start - tables[t]);
        EXPECT_EQ(GetU32(table, kLogical + 12), used[row].size);
      }
      const bool hasNext = row + 1 < static_cast<int>(used.size());
      // A link is flagged bootable only while a bootable row still lies further down the chain.
      // For example, in the "middle row bootable" case the leading table's link is flagged, but
      // row 1's link is not.
      const bool linkBoots = hasNext && row < lastBootable;
      if (hasNext) {
        const auto& next = used[row + 1];
        EXPECT_EQ(table[kLink + 4], 0x05);
        EXPECT_EQ(table[kLink], linkBoots ? 0x80 : 0x00);
        // From the next table's sector, counted from ExtStart, to the next partition's end.
        EXPECT_EQ(GetU32(table, kLink + 8), tables[t + 1] - kExtStart);
        EXPECT_EQ(GetU32(table, kLink + 12), next.start + next.size - tables[t + 1]);
        EXPECT_EQ(table[kLink + 1], 0);                   // head 0
        // The head byte and the low six bits of the sector byte give the CHS address of the next
        // table: head 0, sector 1.
        EXPECT_EQ(table[kLink + 2] & 0x3F, 1);            // sector 1
      } else {
        // The last table in the chain has no link, so entries 1 to 3 are all zero.
        EXPECT_TRUE(std::all_of(table.begin() + kLink, table.begin() + kUnused, [](auto b) { return b == 0; }));
      }
      // The neutral code exactly where booting passes through the table.
      const bool boots = linkBoots || (row >= 0 && used[row].bootable);
      if (boots) {
        EXPECT_TRUE(std::equal(neutral.begin(), neutral.begin() + static_cast<std::ptrdiff_t>(neutralSize), table.begin()));
      } else {
        EXPECT_TRUE(std::all_of(table.begin(), table.begin() + 446, [](auto b) { return b == 0; }));
      }
    }
  }
}

// The first row starts at Cyl(110, 1), so the chain has three tables: a leading one at kExtStart,
// then one at Cyl(110) and one at Cyl(120).
TEST_F(ExtendedChain, RewritingWithoutBootFlagsClearsTheBootCode) {
  const auto bootable = Rows({Row(Cyl(110, 1), Cyl(120) - 1, 0x06), Row(Cyl(120, 1), Cyl(130) - 1, 0x83, true)});
  ASSERT_TRUE(WriteExtendedChain(0x80, kExtStart, bootable));
  // Because row 1 is bootable, the first write puts boot code into the leading table.
  ASSERT_NE(Sector(kExtStart)[0], 0);
  auto plain = bootable;
  plain[1].Bootable = false;
  ASSERT_TRUE(WriteExtendedChain(0x80, kExtStart, plain));
  // After the second write no row is bootable, so the old code must be gone from every table, not
  // just left in place.
  for (std::int32_t table : {kExtStart, Cyl(110), Cyl(120)}) {
    const SectorBuffer bytes = Sector(table);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 446, [](auto b) { return b == 0; })) << table;
  }
  EXPECT_EQ(ReadExtendedChain(0x80, kExtStart, kExtEnd), plain);
}

TEST_F(ExtendedChain, FreeRowsBetweenUsedOnesDoNotCutTheChain) {
  ExtendedRows rows{};
  rows[0] = Row(Cyl(110, 1), Cyl(120) - 1, 0x06);
  rows[2] = Row(Cyl(130, 1), Cyl(140) - 1, 0x83);
  ASSERT_TRUE(WriteExtendedChain(0x80, kExtStart, rows));
  // The free row 1 is skipped when writing, so reading back packs row 2 into slot 1.
  EXPECT_EQ(ReadExtendedChain(0x80, kExtStart, kExtEnd), Rows({rows[0], rows[2]}));
}

TEST_F(ExtendedChain, NoRowsLeaveAnEmptyTableAtTheStart) {
  ASSERT_TRUE(WriteExtendedChain(0x80, kExtStart, Rows({Row(Cyl(110, 1), Cyl(120) - 1, 0x06)})));
  // Writing no rows must still leave a valid empty table at kExtStart. After that, neither sfdisk
  // nor the reader finds a logical partition.
  ASSERT_TRUE(WriteExtendedChain(0x80, kExtStart, ExtendedRows{}));
  FlushDisks();
  EXPECT_TRUE(SfdiskLogicals(image_).empty());
  EXPECT_EQ(ReadExtendedChain(0x80, kExtStart, kExtEnd), ExtendedRows{});
}

struct RefusedCase {
  const char* name;
  ExtendedRows rows;
};

TEST_F(ExtendedChain, RowsWhoseTablesWouldDamageDataAreRefusedAndNothingIsWritten) {
  // Each case would need a table sector that overlaps a partition, two partitions sharing one
  // table, or a row that is not a valid range inside the extended partition.
  const RefusedCase cases[] = {
      {"partition starting in the first sector of its cylinder", Rows({Row(Cyl(110), Cyl(120) - 1, 0x06)})},
      {"first partition starting at ExtStart", Rows({Row(kExtStart, Cyl(120) - 1, 0x06)})},
      {"two partitions starting in one cylinder",
       Rows({Row(Cyl(110, 1), Cyl(110, 100), 0x06), Row(Cyl(110, 101), Cyl(120) - 1, 0x83)})},
      {"partition starting in the cylinder where the previous one ends",
       Rows({Row(Cyl(110, 1), Cyl(120, 10), 0x06), Row(Cyl(120, 11), Cyl(130) - 1, 0x83)})},
      {"partition before the extended partition", Rows({Row(Cyl(90, 1), Cyl(95) - 1, 0x06)})},
      {"partition ending before it starts", Rows({Row(Cyl(110, 1), Cyl(110), 0x06)})},
  };
  // These are the sectors where refused chains would have put tables. Each case must leave every
  // one of them byte for byte as it was.
  const std::vector<std::int32_t> watched{kExtStart, Cyl(90), Cyl(110), Cyl(120)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SectorBuffer> before;
    for (auto sector : watched) before.push_back(Sector(sector));
    EXPECT_FALSE(WriteExtendedChain(0x80, kExtStart, c.rows));
    for (std::size_t i = 0; i < watched.size(); ++i) EXPECT_EQ(Sector(watched[i]), before[i]) << watched[i];
  }
}

// ---- reading ----------------------------------------------------------------------------

TEST_F(ExtendedChain, ReadsTheChainSfdiskWroteUpToFifteenPartitions) {
  // Sixteen logical partitions two cylinders each, tables on cylinder starts (sfdisk puts a
  // table right before its partition).
  std::string script = "label: dos\nstart=63, size=" + std::to_string(kExtStart - 63) + ", type=6\nstart=" +
                       std::to_string(kExtStart) + ", size=" + std::to_string(kExtEnd - kExtStart + 1) + ", type=f\n";
  // Each partition starts one sector after its cylinder start, Cyl(100 + 2i) + 1, and spans two
  // cylinders less one sector. Types rotate through 83, 6 and 7, and only partition 9 (i = 4) is
  // bootable. The extended partition has type f here.
  for (int i = 0; i < 16; ++i) {
    script += "start=" + std::to_string(Cyl(100 + 2 * i) + 1) + ", size=" + std::to_string(2 * kPerCylinder - 1) +
              ", type=" + (i % 3 == 0 ? "83" : i % 3 == 1 ? "6" : "7") + (i == 4 ? ", bootable" : "") + "\n";
  }
  testing::Sfdisk(image_, script);
  auto dumped = SfdiskLogicals(image_);
  ASSERT_EQ(dumped.size(), 16u);
  // sfdisk lists all sixteen, but the test expects ReadExtendedChain to return only the first
  // fifteen, so the last dumped partition is dropped.
  dumped.pop_back();
  const ExtendedRows rows = ReadExtendedChain(0x80, kExtStart, kExtEnd);
  EXPECT_EQ(AsDumped(rows), dumped);
}

// Three partitions written by the program, then one table damaged.
struct DamageCase {
  const char* name;
  std::function<void(ExtendedChain&)> damage;
  // The end of the extended partition passed to the reader. A smaller value turns tables beyond it
  // into links that leave the partition.
  std::int32_t extEnd;
  std::vector<int> expected;  // indexes into the three partitions
};

TEST_F(ExtendedChain, DamagedChainsEndTheWalkAndKeepWhatLiesInside) {
  const ExtendedRows three = Rows({Row(Cyl(110, 1), Cyl(120) - 1, 0x06), Row(Cyl(130, 1), Cyl(140) - 1, 0x07),
                                   Row(Cyl(150, 1), Cyl(160) - 1, 0x83)});
  // Overwrites one 32-bit field of an entry in place, such as a link's start or a partition's
  // size, without changing the rest of the sector.
  auto patch = [](ExtendedChain& t, std::int32_t sector, std::size_t offset, std::uint32_t value) {
    SectorBuffer bytes = t.Sector(sector);
    PutU32(bytes, offset, value);
    t.PutSector(sector, bytes);
  };
  // The chain has a leading table at kExtStart and tables at Cyl(110), Cyl(130) and Cyl(150). Each
  // case damages one of them.
  const DamageCase cases[] = {
      {"intact", [](ExtendedChain&) {}, kExtEnd, {0, 1, 2}},
      {"last table links back to the first",
       [&](ExtendedChain&) { WriteChainLink(0x80, kExtStart, Cyl(150), {three[2], LinkTo(three[0])}); }, kExtEnd, {0, 1, 2}},
      {"table links to itself", [&](ExtendedChain&) { WriteChainLink(0x80, kExtStart, Cyl(130), {three[1], LinkTo(three[1])}); },
       kExtEnd, {0, 1}},
      {"link beyond the end of the disk",
       [&](ExtendedChain& t) { patch(t, Cyl(130), kLink + 8, static_cast<std::uint32_t>(Cyl(100000))); }, kExtEnd, {0, 1}},
      {"link past the extended partition, back in by a second link",
       [&](ExtendedChain&) {
         // Cyl(150) lies beyond the shortened end Cyl(145) − 1, so the third table is outside and
         // its partition is not kept. The detour back to Cyl(135) must not add a row either.
         WriteChainLink(0x80, kExtStart, Cyl(150), {three[2], LinkTo(Row(Cyl(135, 1), Cyl(136) - 1, 0x06))});
         WriteChainLink(0x80, kExtStart, Cyl(135), {Row(Cyl(135, 1), Cyl(136) - 1, 0x06), TPartitionRow{}});
       },
       Cyl(145) - 1, {0, 1}},
      {"partition reaching past the extended partition is dropped, the next moves up",
       [&](ExtendedChain& t) { patch(t, Cyl(130), kLogical + 12, static_cast<std::uint32_t>(kExtEnd)); }, kExtEnd, {0, 2}},
      {"table without signature",
       [](ExtendedChain& t) {
         SectorBuffer bytes = t.Sector(Cyl(130));
         bytes[510] = 0;
         t.PutSector(Cyl(130), bytes);
       },
       kExtEnd, {0}},
      {"table with entry 3 used",
       [](ExtendedChain& t) {
         SectorBuffer bytes = t.Sector(Cyl(130));
         // This sets the type byte of the table's third entry. A used entry beyond the link makes
         // the whole table unusable, so partition 1 and the rest of the chain are lost.
         bytes[kUnused + 4] = 0x83;
         t.PutSector(Cyl(130), bytes);
       },
       kExtEnd, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewriting before each case undoes the damage done by the previous one.
    ASSERT_TRUE(WriteExtendedChain(0x80, kExtStart, three));
    c.damage(*this);
    ExtendedRows expected{};
    // The expected rows are the listed partitions packed from slot 0, with the rest left free.
    for (std::size_t i = 0; i < c.expected.size(); ++i) expected[i] = three[c.expected[i]];
    EXPECT_EQ(ReadExtendedChain(0x80, kExtStart, c.extEnd), expected);
  }
}

TEST_F(ExtendedChain, EndlessChainOfEmptyTablesStopsAfterTheTableLimit) {
  // Tables without partitions in cylinders 100, 101, ... each linking to the next; the table
  // at position `holder` (0-based) carries the only partition.
  auto build = [](int holder) {
    // Builds tables holder + 1 tables at Cyl(100) up to Cyl(100 + holder). Each one before the
    // holder has an empty first entry and links to the next cylinder. The holder table carries a
    // type 83 partition from one track in to its cylinder's end.
    for (int i = 0; i <= holder; ++i) {
      const std::int32_t sector = Cyl(100 + i);
      const TPartitionRow next = LinkTo(Row(Cyl(101 + i, 1), Cyl(102 + i) - 1, 0x06));
      if (i < holder) {
        WriteChainLink(0x80, kExtStart, sector, {TPartitionRow{}, next});
      } else {
        WriteChainLink(0x80, kExtStart, sector, {Row(sector + kSectors, Cyl(101 + i) - 1, 0x83), TPartitionRow{}});
      }
    }
  };
  // With the partition in table MaxChainTables − 1, the chain is exactly MaxChainTables tables
  // long and the partition is still found.
  build(MaxChainTables - 1);
  EXPECT_EQ(ReadExtendedChain(0x80, kExtStart, kExtEnd)[0], Row(Cyl(100 + MaxChainTables - 1, 1), Cyl(100 + MaxChainTables) - 1, 0x83));
  // One table more puts the partition past the limit, so the walk gives up and returns no rows at
  // all. The rebuild also turns the old holder table into a plain link.
  build(MaxChainTables);
  EXPECT_EQ(ReadExtendedChain(0x80, kExtStart, kExtEnd), ExtendedRows{});
}

TEST_F(ExtendedChain, LinkNotAtACylinderStartEndsTheProcessWith157UnlessCheckedFirst) {
  ASSERT_TRUE(WriteExtendedChain(0x80, kExtStart, Rows({Row(Cyl(110, 1), Cyl(120) - 1, 0x06),
                                                        Row(Cyl(130, 1), Cyl(140) - 1, 0x07)})));
  EXPECT_TRUE(ExtendedChainReadable(0x80, kExtStart, kExtEnd));
  SectorBuffer first = Sector(Cyl(110));
  // Moving the link start up by one makes it point to Cyl(130) + 1, which is no longer a cylinder
  // start.
  PutU32(first, kLink + 8, GetU32(first, kLink + 8) + 1);
  PutSector(Cyl(110), first);
  // The window asks first and shows a box instead.
  EXPECT_FALSE(ExtendedChainReadable(0x80, kExtStart, kExtEnd));
  // EXPECT_EXIT runs the read in a child process. The reader ends the process with code 157, and
  // the message names the table's sector and the sector the link points to.
  EXPECT_EXIT(ReadExtendedChain(0x80, kExtStart, kExtEnd), ::testing::ExitedWithCode(157),
              "Runtime error 157\nthe link in the extended partition table in sector " + std::to_string(Cyl(110)) +
                  " of disk 0x80 .* points to sector " + std::to_string(Cyl(130) + 1));
}

// ---- preparing new partitions -----------------------------------------------------------

struct FatCase {
  const char* name;
  // This is passed as heads/sectors per track. "64/32" gives a track size other than the disk's 63
  // sectors.
  const char* geometry;  // mkfs.fat -g
  std::int32_t extra;    // sectors the partition has beyond the file system
  std::uint8_t type;
  bool invalidated;
};

TEST_F(ExtendedChain, NewPartitionOverAFatBootSectorOfAnotherSizeInvalidatesIt) {
  constexpr std::int32_t start = 63;
  const FatCase cases[] = {
      {"file system smaller than the partition, made for this geometry", "255/63", 100, 0x06, true},
      {"file system larger than the partition", "255/63", -100, 0x0E, true},
      {"file system of the partition's size", "255/63", 0, 0x06, false},
      {"file system made for another track size", "64/32", 100, 0x06, false},
      {"free row", "255/63", 100, 0x00, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // mkfs.fat is run again for each case, so an invalidated boot sector from the previous case is
    // replaced. The final 8000 is the file-system size in 1 KiB blocks.
    const auto made = testing::RunCommand("mkfs.fat -F 16 -s 1 -g " + std::string(c.geometry) + " --offset=" +
                                          std::to_string(start) + " " + testing::Quote(image_.string()) + " 8000");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const SectorBuffer before = Sector(start);
    ASSERT_EQ(before[510], 0x55);
    // Takes the file-system size from the boot sector as the larger of the 16-bit total at offset
    // 19 and the 32-bit total at offset 32, since one of them is zero.
    const std::int32_t fileSystemSectors = std::max<std::int32_t>(GetU16(before, 19), static_cast<std::int32_t>(GetU32(before, 32)));
    ASSERT_GT(fileSystemSectors, 1000);
    // Declares a new partition at sector 63 whose size differs from the file system's by `extra`
    // sectors.
    CheckChangedPartition(0x80, start, start + fileSystemSectors + c.extra - 1, c.type);
    SectorBuffer invalid;
    // An invalidated boot sector is filled entirely with 0xF6. Otherwise the sector must be
    // unchanged: when the sizes match, when the track size differs, or when the row is free.
    invalid.fill(0xF6);
    EXPECT_EQ(Sector(start), c.invalidated ? invalid : before);
  }
}

TEST_F(ExtendedChain, NewExtendedPartitionCleansOldTablesInsideIt) {
  // An old chain from cylinder 100; the new extended partition starts there too.
  const ExtendedRows old = Rows({Row(Cyl(100, 1), Cyl(120) - 1, 0x06), Row(Cyl(130, 1), Cyl(200) - 1, 0x07),
                                 Row(Cyl(210, 1), Cyl(250) - 1, 0x83)});

  // Ending in cylinder 149: the first table's link reaches past it and is zeroed; the
  // second table lies outside and stays as it was.
  ASSERT_TRUE(WriteExtendedChain(0x80, kExtStart, old));
  // Kept as it was, to show that a table outside the new partition is not touched.
  SectorBuffer second = Sector(Cyl(130));
  CheckChangedPartition(0x80, kExtStart, Cyl(150) - 1, 0x05);
  EXPECT_EQ(ReadExtendedChain(0x80, kExtStart, Cyl(150) - 1), Rows({old[0]}));
  const SectorBuffer cleaned = Sector(kExtStart);
  EXPECT_TRUE(std::all_of(cleaned.begin() + kLink, cleaned.begin() + kUnused, [](auto b) { return b == 0; }));
  EXPECT_EQ(Sector(Cyl(130)), second);

  // Ending in cylinder 229: the first link fits and is followed; the second table's link
  // reaches past the end and is zeroed.
  ASSERT_TRUE(WriteExtendedChain(0x80, kExtStart, old));
  const SectorBuffer first = Sector(kExtStart);
  const SectorBuffer third = Sector(Cyl(210));
  // The first link leads to a partition ending at Cyl(200) − 1, which still fits below Cyl(230),
  // so the first table stays intact. The second link's partition ends at Cyl(250) − 1, so that
  // link is zeroed.
  CheckChangedPartition(0x80, kExtStart, Cyl(230) - 1, 0x0F);
  EXPECT_EQ(Sector(kExtStart), first);
  // Reading with the full kExtEnd stops after old[1] because the link was zeroed, not because of
  // the partition's end.
  EXPECT_EQ(ReadExtendedChain(0x80, kExtStart, kExtEnd), Rows({old[0], old[1]}));
  EXPECT_EQ(Sector(Cyl(210)), third);

  // An intact chain that lies inside the new partition stays whole: recreating an extended
  // partition over its own chain loses no logical partition.
  ASSERT_TRUE(WriteExtendedChain(0x80, kExtStart, old));
  const std::vector<SectorBuffer> tables{Sector(kExtStart), Sector(Cyl(130)), Sector(Cyl(210))};
  CheckChangedPartition(0x80, kExtStart, kExtEnd, 0x05);
  // A chain that lies wholly inside the new extended partition is left exactly as it was, table
  // for table.
  EXPECT_EQ((std::vector<SectorBuffer>{Sector(kExtStart), Sector(Cyl(130)), Sector(Cyl(210))}), tables);
  EXPECT_EQ(ReadExtendedChain(0x80, kExtStart, kExtEnd), old);

  // A table with a boot indicator of 0x01 is invalidated; the walk stops there.
  ASSERT_TRUE(WriteExtendedChain(0x80, kExtStart, old));
  second = Sector(Cyl(130));
  // A boot indicator of 0x01 is neither 0x00 nor 0x80. This table is invalidated with 0xF6, and
  // the table at Cyl(210) after it is never reached, so it stays as it was.
  second[kLogical] = 0x01;
  PutSector(Cyl(130), second);
  const SectorBuffer thirdBefore = Sector(Cyl(210));
  CheckChangedPartition(0x80, kExtStart, kExtEnd, 0x05);
  SectorBuffer invalid;
  invalid.fill(0xF6);
  EXPECT_EQ(Sector(Cyl(130)), invalid);
  EXPECT_EQ(Sector(Cyl(210)), thirdBefore);
}

TEST_F(ExtendedChain, OldTablesThatLoopAreCheckedOnce) {
  const ExtendedRows old = Rows({Row(Cyl(110, 1), Cyl(120) - 1, 0x06), Row(Cyl(130, 1), Cyl(140) - 1, 0x07)});
  ASSERT_TRUE(WriteExtendedChain(0x80, kExtStart, old));
  // The link now returns to the table at Cyl(110). If a revisited table were not recognized,
  // CheckChangedPartition would never return and the test would hang.
  WriteChainLink(0x80, kExtStart, Cyl(130), {old[1], LinkTo(old[0])});  // back to the table in cylinder 110
  std::vector<SectorBuffer> before{Sector(kExtStart), Sector(Cyl(110)), Sector(Cyl(130))};
  // All three tables lie inside the new partition and are left unchanged, just as an intact chain
  // would be.
  CheckChangedPartition(0x80, kExtStart, kExtEnd, 0x05);  // must return
  EXPECT_EQ(Sector(kExtStart), before[0]);
  EXPECT_EQ(Sector(Cyl(110)), before[1]);
  EXPECT_EQ(Sector(Cyl(130)), before[2]);
}

}  // namespace
}  // namespace talverin
