/*
 * Keeps the usage lines as constants, plus a process-wide copy that FixUpUsageText replaces with
 * lines carrying the program's path before the synopsis. UsagePrefix derives that path from
 * argv[0] or the running executable. FixedUpUsageText builds the shifted lines, and UsageText
 * hands out the current copy.
 */
#include "text/usage_text.h"

#include <filesystem>
#include <system_error>

#include "text/oem_text.h"

namespace talverin {

constexpr std::array<std::string_view, UsageLineCount> UsageLines = {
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

namespace {

// Checked at compile time: any line longer than 80 characters fails the static_assert below.
consteval bool LinesFitTheScreen() {
  for (const std::string_view line : UsageLines) {
    if (line.size() > 80) return false;
  }
  return true;
}
static_assert(LinesFitTheScreen());

std::array<std::string, UsageLineCount> LinesAsWritten() {
  std::array<std::string, UsageLineCount> lines;
  for (int index = 0; index < UsageLineCount; ++index) lines[index] = std::string(UsageLines[index]);
  return lines;
}

std::array<std::string, UsageLineCount>& ProcessUsageText() {
  // Created from the constant lines on first use, so UsageText called before any fix-up returns
  // them unchanged.
  static std::array<std::string, UsageLineCount> lines = LinesAsWritten();
  return lines;
}

}  // namespace

std::string UsagePrefix(std::string_view programPath) {
  if (!programPath.empty()) return FromConsoleText(programPath);
  std::error_code error;
  // When argv[0] is empty, the link /proc/self/exe names the running executable. If the link
  // cannot be read, the prefix is empty and the lines stay as written.
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : FromConsoleText(executable.string());
}

std::array<std::string, UsageLineCount> FixedUpUsageText(std::string_view prefix) {
  std::array<std::string, UsageLineCount> lines = LinesAsWritten();
  lines[UsageSynopsisLine].insert(0, prefix);
  for (int index = UsageSynopsisLine + 1; index <= UsageLastAlignedLine; ++index) {
    lines[index].insert(0, prefix.size(), ' ');
  }
  return lines;
}

const std::array<std::string, UsageLineCount>& UsageText() { return ProcessUsageText(); }

// Assigns into the same static array, so references already taken from UsageText stay valid and
// show the new lines.
void FixUpUsageText(std::string_view prefix) { ProcessUsageText() = FixedUpUsageText(prefix); }

}  // namespace talverin
