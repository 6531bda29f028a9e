// The usage text and the program's path put in front of its synopsis.
#include "text/usage_text.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace talverin {
namespace {

// These are the usage lines as stored, before any fix-up. Index 2 opens the synopsis with a space,
// which will separate it from the program's path.
const char* const ExpectedLines[] = {
    "WARNING: This program can destroy all data on the harddisk(s)!",
    "",
    " [/Install[,HDDn]] [/Uninstall[,HDDn]] [/File:Script]",
    " [/Status[,HDDn]] [/MBR[,HDDn]] [/ClearMBR[,HDDn]]",
    " [/Partition[:n|:[NNN]-[s]]] [/Bootimage[:n|:File]]",
    " [/Time[:n|:Off]] [/Reboot] [/Password:PPP[-NNN]] [/Hidden]",
    "",
    "/Install \t   Installs TALVERIN on harddisk",
    "/Uninstall        Uninstalls TALVERIN from harddisk",
    "/Status           Shows whether TALVERIN is installed on harddisk",
    "/MBR              Reinitializes the bootstrap in the master boot record",
    "/ClearMBR         Deletes the MBR partitiontable(s)",
    "/Partition        Shows the active partitiontable",
    "/Partition:n      Activates the nth partition (TALVERIN is not installed)",
    "/Partition:NNN-s  Adds a new partition. If needed, a new bootimage is",
    "                  created, only containing this partition",
    "                  NNN is the name of the bootimage, s is the size in megabytes",
    "/Bootimage        Displays the bootimage table",
    "/Bootimage:n      Activates the nth bootimage (TALVERIN is installed)",
    "/Bootimage:File   Loads the bootimage table from the file \"File\"",
    "/Time:n           Indicates the default time in seconds until automatic booting",
    "/Time:Off         Turns off automatic booting",
    "/Reboot           Reboots the system (Reset is executed)",
    "/Password:PPP-NNN PPP: Password of this program",
    "                  NNN: New password for this program",
    "/Hidden           Hides viewing on screen",
    "/File:Script      Use the Scriptfile \"Script\" (see README.TXT)",
    "",
    "The parameter \",[HDD]n\" indicates the harddisk",
};

TEST(UsageText, LinesAsWritten) {
  // The sizes must agree before the loop indexes both arrays.
  ASSERT_EQ(std::size(ExpectedLines), static_cast<std::size_t>(UsageLineCount));
  for (int i = 0; i < UsageLineCount; ++i) EXPECT_EQ(UsageLines[i], ExpectedLines[i]) << "line " << i;
}

// Lines 3..6 continue the synopsis of line 2 and must stay under it.
void ExpectFixedUp(const std::array<std::string, UsageLineCount>& lines, const std::string& prefix) {
  EXPECT_EQ(lines[2], prefix + ExpectedLines[2]);
  for (int i = 3; i <= 6; ++i) {
    EXPECT_EQ(lines[i], std::string(prefix.size(), ' ') + ExpectedLines[i]) << "line " << i;
  }
  for (int i = 0; i < UsageLineCount; ++i) {
    if (i < 2 || i > 6) {
      EXPECT_EQ(lines[i], ExpectedLines[i]) << "line " << i;
    }
  }
}

TEST(UsageText, PrefixInFrontOfTheSynopsis) {
  // An empty prefix must leave every line unchanged.
  for (const std::string prefix : {"", "./talverin", "talverin", "/usr/lib/x86_64-linux-gnu/talverin/talverin"}) {
    SCOPED_TRACE(prefix);
    ExpectFixedUp(FixedUpUsageText(prefix), prefix);
  }
  // A long path keeps every switch of the synopsis.
  EXPECT_TRUE(FixedUpUsageText(std::string(60, 'p'))[5].ends_with("[/Hidden]"));
}

// The prefix is converted to OEM form, so a two-byte UTF-8 character becomes one byte and the
// indent width matches the prefix's length. An invalid byte becomes "?". An empty argument falls
// back to the executable's path read from /proc/self/exe.
TEST(UsageText, PrefixIsThePathAsTypedInOemForm) {
  EXPECT_EQ(UsagePrefix("./talverin"), "./talverin");
  EXPECT_EQ(UsagePrefix("/opt/j\xC3\xBCrgen/talverin"), "/opt/j\x81rgen/talverin");  // one character, one column
  EXPECT_EQ(UsagePrefix("/opt/\xFF/talverin"), "/opt/?/talverin");
  EXPECT_EQ(UsagePrefix(""), std::filesystem::read_symlink("/proc/self/exe").string());
}

TEST(UsageText, FixUpOnceForTheProcess) {
  // Each call starts again from the lines as written, so the second prefix replaces the first
  // instead of being added in front of it.
  FixUpUsageText("bin/talverin");
  FixUpUsageText("./talverin");  // starts again from the lines as written
  ExpectFixedUp(UsageText(), "./talverin");
  FixUpUsageText("");
}

}  // namespace
}  // namespace talverin
