// The disk messages: the catalogue as the program shows it, and its composition for one disk
// and for several.
#include "text/messages.h"

#include <gtest/gtest.h>

#include "text/usage_text.h"

namespace talverin {
namespace {

// Single-disk wording is process-wide state. Turning it off both before and after each test keeps
// one test's setting out of the next.
class DiskMessageTest : public ::testing::Test {
 protected:
  void SetUp() override { SetSingleDiskWording(false); }
  void TearDown() override { SetSingleDiskWording(false); }
};

// Each entry is made of Head, Before, After and Tail. With several disks the composed text is Head
// + Before + ordinal and a space + After + Tail, and with one disk it is Head + Tail. Entries
// whose Before and After are empty carry "harddisk" in their Tail, so the word survives in both
// wordings.
TEST(MessageCatalogue, PiecesInStoredOrder) {
  struct Entry {
    MessageId id;
    const char* head;
    const char* before;
    const char* after;
    const char* tail;
  };
  const Entry entries[] = {
      {MsgCodeModified, "The bootstrap program ", "on the ", "harddisk ", "was modified by another program! Repair?"},
      {MsgMbrTableErrors, "The master boot record partitiontable ", "of the ", "harddisk ",
       "contains errors! Please correct them!"},
      {MsgBackupMbr, "Would you like to backup the master boot record ", "of the ", "harddisk ",
       "so that you can restore the system later on?"},
      {MsgOtherBootManager, "On the ", "", "",
       "harddisk there is possible an other bootmanager installed. Still Install?"},
      {MsgNoSpace, "The ", "", "", "harddisk does not have enough space to install TALVERIN!"},
      {MsgOlderVersion, "The ", "", "", "harddisk contains an older version of TALVERIN!\r\nUpdate?"},
      {MsgTooManyPartitions, "There are more than 4 partitions", " on the ", "harddisk",
       ". Uninstalling is therefore impossible!)"},
      {MsgInstallNow, "The bootmanager TALVERIN is not installed", " on ", "harddisk",
       ". Would you like to install him now ?"},
      {MsgIsInstalled, "TALVERIN is installed", " on the ", "harddisk", "."},
      {MsgIsNotInstalled, "TALVERIN is not installed", " on the ", "harddisk", "."},
      {MsgInstalled, "TALVERIN has been installed", " on the ", "harddisk", "."},
      {MsgUninstalled, "TALVERIN has been uninstalled", " on the ", "harddisk", "."},
      {MsgProtected, "The ", "", "", "harddisk has been protected."},
      {MsgDeleted, "The ", "", "", "harddisk has been deleted."},
      {MsgDeleteAll, "Should the entire ", "", "", "harddisk be deleted? (Y/N) "},
      {MsgMbrInitialized, "The bootstrap in the master boot record ", "on the ", "harddisk ",
       "has been initialized."},
      {MsgNotInstalled, "TALVERIN is not installed", " on the ", "harddisk", "!"},
      {MsgAlreadyInstalled, "TALVERIN is already installed", " on the ", "harddisk", "."},
      {MsgCannotInstall, "TALVERIN cannot be installed", " on the ", "harddisk", "."},
      {MsgCannotUninstall, "TALVERIN cannot be uninstalled", " on the ", "harddisk", "."},
      {TitleMbrTable, "Master Boot Record Partitiontable", "  (", "harddisk)", ""},
      {TitleBootManagerTable, "TALVERIN Partitiontable", "  (", "harddisk)", ""},
      {TitleExtendedTable, "Extended Partitiontable", "  (", "harddisk)", ""},
      {MsgMbrTableModified, "Data of the master boot record partitiontable ", "(", "harddisk) ",
       "has been modified. Save?"},
      {MsgBootManagerTableModified, "Data of the TALVERIN partitiontable ", "(", "harddisk) ",
       "has been modified. Save?"},
  };
  // The count check, together with the index check below, ties each MessageId to its position, so
  // an added, dropped or reordered entry fails here.
  ASSERT_EQ(std::size(entries), MessageCatalogue.size());
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    const Entry& expected = entries[i];
    ASSERT_EQ(static_cast<std::size_t>(expected.id), i);
    const TComposedMessage& actual = MessageCatalogue[expected.id];
    // Entries are numbered from 1 in failure messages.
    EXPECT_EQ(actual.Head, expected.head) << "entry " << i + 1;
    EXPECT_EQ(actual.Before, expected.before) << "entry " << i + 1;
    EXPECT_EQ(actual.After, expected.after) << "entry " << i + 1;
    EXPECT_EQ(actual.Tail, expected.tail) << "entry " << i + 1;
  }
}

// Drives 0x80 to 0x83 are named 1st to 4th. For example, MsgInstalled on 0x82 gives "TALVERIN has
// been installed" + " on the " + "3rd " + "harddisk" + ".".
TEST_F(DiskMessageTest, SeveralDisksNameTheDiskByItsOrdinal) {
  EXPECT_EQ(DiskMessage(MsgOtherBootManager, 0x81),
            "On the 2nd harddisk there is possible an other bootmanager installed. Still Install?");
  EXPECT_EQ(DiskMessage(TitleMbrTable, 0x80), "Master Boot Record Partitiontable  (1st harddisk)");
  EXPECT_EQ(DiskMessage(MsgMbrInitialized, 0x81),
            "The bootstrap in the master boot record on the 2nd harddisk has been initialized.");
  EXPECT_EQ(DiskMessage(MsgInstalled, 0x82), "TALVERIN has been installed on the 3rd harddisk.");
  EXPECT_EQ(DiskMessage(MsgMbrTableModified, 0x83),
            "Data of the master boot record partitiontable (4th harddisk) has been modified. Save?");
}

// With one disk only Head and Tail are joined, and the drive number plays no part, even NoDisk.
// For example, TitleMbrTable drops both "  (" and "harddisk)".
TEST_F(DiskMessageTest, OneDiskLeavesTheDiskOutWhateverTheNumber) {
  SetSingleDiskWording(true);
  EXPECT_EQ(DiskMessage(MsgOtherBootManager, 0x81),
            "On the harddisk there is possible an other bootmanager installed. Still Install?");
  EXPECT_EQ(DiskMessage(TitleMbrTable, 0x80), "Master Boot Record Partitiontable");
  EXPECT_EQ(DiskMessage(MsgNotInstalled, NoDisk), "TALVERIN is not installed!");
  EXPECT_EQ(DiskMessage(MsgOlderVersion, 0x80), "The harddisk contains an older version of TALVERIN!\r\nUpdate?");
}

TEST_F(DiskMessageTest, InitTextsClearsTheSingleDiskWording) {
  SetSingleDiskWording(true);
  InitTexts("./talverin");
  EXPECT_FALSE(SingleDiskWording());
  EXPECT_EQ(DiskMessage(MsgIsInstalled, 0x80), "TALVERIN is installed on the 1st harddisk.");
  EXPECT_EQ(UsageText()[2], "./talverin" + std::string(UsageLines[2]));
}

using DiskMessageDeathTest = DiskMessageTest;

// Any drive number outside 0x80 to 0x83 ends the process with exit code 201 and prints "Runtime
// error 201". EXPECT_EXIT runs each call in a child process, so the test itself survives.
TEST_F(DiskMessageDeathTest, DriveWithoutOrdinalIsFatal) {
  EXPECT_EXIT(DiskMessage(MsgIsInstalled, 0x84), ::testing::ExitedWithCode(201), "Runtime error 201");
  EXPECT_EXIT(DiskMessage(MsgIsInstalled, 0x00), ::testing::ExitedWithCode(201), "Runtime error 201");
}

}  // namespace
}  // namespace talverin
