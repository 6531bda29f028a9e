/*
 * Runs the program from command-line switches. Start opens the document, records an undo
 * description, scans for /HIDDEN while holding output back, prints the banner and the held lines,
 * then checks /PASSWORD switches when a program password is set. Execute parses each switch in
 * turn and dispatches it through ExecuteOption, stopping at the first error; /FILE feeds script
 * lines through the same parser and dispatcher. Failed stays set once Error sets it. The
 * destructor releases the document, flushes the disks and restarts the system when a restart was
 * requested.
 */
#include "cli/command_line.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "disk/fatal_error.h"
#include "disk/undo_file.h"
#include "text/oem_text.h"
#include "text/usage_text.h"

namespace talverin {
namespace {

// Error resets the exit code to 0, and ShowHelp sets it to 1 when the boot manager is installed.
int exitCode = 0;

// A script may run other scripts; past this depth it most likely runs itself.
constexpr int kScriptDepthLimit = 16;

std::string UpperAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The switches as the undo files name what wrote, with the arguments of password switches
// left out.
std::string UndoDescription(const std::vector<std::string>& parameters) {
  std::string text = "talverin";
  for (std::string parameter : parameters) {
    const auto colon = parameter.find(':');
    // A colon at position 4 or later means a name of at least three letters; a name that PASSWORD
    // starts with loses its argument, so "/pass:x-y" is recorded as "/pass:...".
    if (colon != std::string::npos && colon >= 4) {
      const std::string name = UpperAscii(parameter.substr(1, colon - 1));
      if (std::string_view("PASSWORD").starts_with(name)) parameter = parameter.substr(0, colon + 1) + "...";
    }
    text += " " + parameter;
  }
  return text;
}

}  // namespace

int ExitCode() { return exitCode; }
void SetExitCode(int code) { exitCode = code; }

// Starts at once; the StartLater constructor leaves the call to Start to the caller.
TCommandLine::TCommandLine(std::vector<std::string> parameters) : parameters_(std::move(parameters)) { Start(); }

TCommandLine::TCommandLine(std::vector<std::string> parameters, StartLater) : parameters_(std::move(parameters)) {}

void TCommandLine::Start() {
  SetUndoCommand(UndoDescription(parameters_));
  Document = std::make_unique<TBootstrap>();
  // Access is granted at once when no boot manager is installed or no program password is set.
  PasswordAccepted = Document->AnyInstalled ? !Document->HasProgramPassword() : true;
  // Errors of this scan come after the banner, which itself waits for the scan's answer.
  holdOutput_ = true;
  for (const auto& text : parameters_) {
    const Parameter parameter = ParseParameter(text);
    // An invalid switch found in this scan already sets Failed, so Execute runs nothing
    // afterwards; with /HIDDEN, WriteLine drops the banner and the held lines.
    if (IsOption(parameter.Option, "HIDDEN", 1)) HiddenMode = true;
  }
  holdOutput_ = false;
  ShowBanner();
  for (const auto& line : heldLines_) WriteLine(line);
  heldLines_.clear();
  if (!PasswordAccepted) {
    for (const auto& text : parameters_) {
      const Parameter parameter = ParseParameter(text);
      // Every /PASSWORD switch of at least three letters is checked here, before Execute runs.
      if (IsOption(parameter.Option, "PASSWORD", 3)) PasswordSwitch(parameter.Argument);
    }
  }
}

TCommandLine::~TCommandLine() {
  // The document goes first, so the type synchronisation in its destructor happens before the
  // flush and any restart.
  Document.reset();
  FlushDisks();
  if (RebootRequested) RestartSystem();
}

void TCommandLine::ShowBanner() {
  WriteLine("TALVERIN Setup for Linux, version 1.0");
  WriteLine("");
}

void TCommandLine::WriteLine(const std::string& text) {
  // Hidden mode drops every line, and while output is held, lines are queued for Start to print
  // after the banner.
  if (HiddenMode) return;
  if (holdOutput_) {
    heldLines_.push_back(text);
    return;
  }
  std::cout << ToConsoleText(text) << '\n';
  std::cout.flush();
}

void TCommandLine::Error(const std::string& text) {
  WriteLine("Error: " + text);
  Failed = true;
  SetExitCode(0);
}

// Upper-cases the text up to and including the first colon and keeps the argument's case. The disk
// suffix runs from the first comma to the end: "/partition:1,hdd2" gives option PARTITION,
// argument "1" and drive 2 + 127.
TCommandLine::Parameter TCommandLine::ParseParameter(const std::string& text) {
  Parameter result;
  const auto colon = text.find(':');
  std::string option = colon == std::string::npos ? UpperAscii(text)
                                                   : UpperAscii(text.substr(0, colon + 1)) + text.substr(colon + 1);
  if (option.empty() || (option[0] != '/' && option[0] != '-')) Error("Invalid Option!");
  if (!Failed) {
    if (const auto comma = option.find(','); comma != std::string::npos) {
      std::string diskText = option.substr(comma + 1);
      option.erase(comma);
      if (diskText.size() == 4 && diskText.compare(0, 3, "HDD") == 0) diskText.erase(0, 3);
      int number = 0;
      const auto [end, error] = std::from_chars(diskText.data(), diskText.data() + diskText.size(), number);
      const bool isNumber = !diskText.empty() && error == std::errc() && end == diskText.data() + diskText.size();
      // Only disks 1 to 4 that are present are accepted, as drive numbers 128 to 131.
      if (!isNumber || number < 1 || number > 4 || !DrivePresent(static_cast<DriveNumber>(number + 127))) {
        Error("Disk drive does not exist!");
      } else {
        result.Disk = static_cast<DriveNumber>(number + 127);
      }
    }
  }
  // After an error the option is returned as it stands, with no disk.
  if (Failed) {
    result.Option = option;
    return result;
  }
  if (const auto argumentStart = option.find(':'); argumentStart != std::string::npos) {
    result.Argument = option.substr(argumentStart + 1);
    result.Option = option.substr(1, argumentStart - 1);
  } else {
    result.Option = option.substr(1);
  }
  return result;
}

// Matches when the option is a prefix of the name at least minimumLength long; an empty option
// never matches.
bool TCommandLine::IsOption(const std::string& option, const std::string& name, std::size_t minimumLength) const {
  const std::size_t length = std::max(minimumLength, option.size());
  if (option.size() < length || name.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (std::toupper(static_cast<unsigned char>(option[i])) != std::toupper(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  return true;
}

void TCommandLine::ExecuteOption(const std::string& option, const std::string& argument, DriveNumber disk) {
  // The first match wins, so "P" and "PA" select PARTITION, while "PAS" fails there and matches
  // PASSWORD.
  if (IsOption(option, "CLEARMBR", 1)) {
    ClearMbr(disk);
  } else if (IsOption(option, "INSTALL", 1)) {
    InstallBootManager(disk);
  } else if (IsOption(option, "UNINSTALL", 1)) {
    UninstallBootManager(disk);
  } else if (IsOption(option, "MBR", 1)) {
    InitMbr(disk);
  } else if (IsOption(option, "STATUS", 1)) {
    ShowStatus(disk);
  } else if (IsOption(option, "PARTITION", 1)) {
    if (argument.empty()) {
      ShowTable(TableKind::Mbr, disk);
    } else {
      PartitionSwitch(argument, disk);
    }
  } else if (IsOption(option, "BOOTIMAGE", 1)) {
    if (argument.empty()) {
      ShowTable(TableKind::Bootimage, NoDisk);
    } else {
      BootimageSwitch(argument);
    }
  } else if (IsOption(option, "TIME", 1)) {
    TimeSwitch(argument);
  } else if (IsOption(option, "HIDDEN", 1)) {
    HiddenMode = true;
  } else if (IsOption(option, "REBOOT", 1)) {
    RequestReboot();
  } else if (IsOption(option, "FILE", 1)) {
    RunScript(argument);
  } else if (IsOption(option, "?", 1)) {
    ShowHelp();
  } else if (IsOption(option, "LOG", 1)) {
  } else if (IsOption(option, "PASSWORD", 3)) {
  } else {
    Error("Invalid Option!");
  }
}

void TCommandLine::Execute() {
  if (!PasswordAccepted) {
    Error("Access denied! Password required.");
    return;
  }
  for (const auto& text : parameters_) {
    if (Failed) break;
    const Parameter parameter = ParseParameter(text);
    if (!Failed) ExecuteOption(parameter.Option, parameter.Argument, parameter.Disk);
  }
}

// "OLD-NEW" checks OLD and then sets NEW; an argument without a dash only checks the password.
void TCommandLine::PasswordSwitch(const std::string& argument) {
  std::string old;
  std::string replacement;
  bool change = false;
  if (argument.empty()) {
    Error("Invalid Option!");
  } else if (const auto dash = argument.find('-'); dash != std::string::npos) {
    old = FromConsoleText(argument.substr(0, dash));
    replacement = FromConsoleText(argument.substr(dash + 1));
    change = true;
  } else {
    old = FromConsoleText(argument);
  }
  // The check runs when a password is set or an old text is given; with no password set and
  // "-NEW", nothing is checked before the change.
  if ((!Failed && Document->AnyInstalled && Document->HasProgramPassword()) || !old.empty()) {
    if (Document->AnyInstalled && Document->CheckProgramPassword(old)) {
      PasswordAccepted = true;
    } else {
      Error("Password Error!");
    }
  }
  if (change && !Failed) {
    Document->SetProgramPassword(replacement);
    WriteLine("The password of TALVERIN has been changed.");
  }
}

void TCommandLine::RunScript(const std::string& fileName) {
  std::filesystem::path file = fileName;
  // An empty name selects ".SCR" in the program directory.
  if (fileName.empty()) file = ProgramDirectory() / ".SCR";
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    Error("The File \"" + FromConsoleText(file.string()) + "\" does not exists!");
    return;
  }
  // The depth counter covers the whole read, so a script that runs itself stops with an error
  // after kScriptDepthLimit levels.
  if (scriptDepth_ >= kScriptDepthLimit) {
    Error("The File \"" + FromConsoleText(file.string()) + "\" runs scripts nested more than " +
          std::to_string(kScriptDepthLimit) + " deep!");
    return;
  }
  std::ifstream in(file);
  if (!in) {
    Error("The File \"" + FromConsoleText(file.string()) + "\" cannot be read!");
    return;
  }
  ++scriptDepth_;
  std::string line;
  while (std::getline(in, line)) {
    // Removes a CR line end, drops everything from the first ';', and trims spaces at both ends
    // before the line is parsed as a switch.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = line.substr(0, line.find(';'));
    line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
    line.erase(line.find_last_not_of(' ') + 1);
    const Parameter parameter = ParseParameter(line);
    // After an error the remaining lines are still parsed but not executed.
    if (!Failed) ExecuteOption(parameter.Option, parameter.Argument, parameter.Disk);
  }
  --scriptDepth_;
}

void TCommandLine::ShowHelp() {
  if (!HiddenMode) {
    const auto& usage = UsageText();
    for (int line = 0; line <= 21; ++line) WriteLine(usage[line]);
    std::cout << "Key..." << std::flush;
    WaitForKey();
    std::cout << '\r' << std::flush;
    for (int line = 22; line <= 28; ++line) WriteLine(usage[line]);
  }
  SetExitCode(Document->AnyInstalled ? 1 : 0);
}

void TCommandLine::WaitForKey() {
  // Reads a single key with line buffering and echo turned off, then restores the saved settings;
  // when stdin is not a terminal it does not wait.
  if (!isatty(STDIN_FILENO)) return;
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  char key = 0;
  [[maybe_unused]] const auto got = read(STDIN_FILENO, &key, 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

std::string TCommandLine::ReadAnswer() {
  std::string line;
  if (!std::getline(std::cin, line)) line.clear();
  // A terminal echoes the answer and its line end; from a file or pipe the next line of
  // output would otherwise continue the question's line.
  if (!isatty(STDIN_FILENO)) std::cout << '\n' << std::flush;
  return line;
}

void TCommandLine::RestartSystem() {
  const char* command = std::getenv("TALVERIN_REBOOT");
  // TALVERIN_REBOOT overrides the default command.
  const std::string line = command ? command : "systemctl reboot";
  // Flushes every C output stream, so earlier output is written before the command runs.
  std::fflush(nullptr);
  if (const int status = std::system(line.c_str()); status != 0) {
    std::fprintf(stderr, "talverin: the restart command \"%s\" failed\n", line.c_str());
  }
}

}  // namespace talverin
