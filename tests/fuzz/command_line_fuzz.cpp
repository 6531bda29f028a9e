// Any switches and script files over two disks (the first with the boot manager, the second
// without): the switch grammar (ParseParameter, IsOption) keeps its rules, and running the
// switches, scripts that run scripts, comments and all, neither crashes nor ends the process
// (no FatalError is expected on these sound disks) nor writes outside a disk.
//
// The first byte chooses how the rest is read (bit 1): as text, or decoded three bytes a
// line from the grammar's own words (switch names and their abbreviations, arguments, disk
// suffixes, comments and spaces); and the answer to questions (bit 0: yes). The first
// line(s) are the command line, the rest go into three script files, split at lines "--";
// "%0", "%1" and "%2" stand for the scripts' paths (six lines each at most). The restart
// does nothing.
//
// The disks live in memory and are made once per process; every input starts from them.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bootmgr/bootstrap.h"
#include "cli/command_line.h"
#include "fuzz/memory_disk.h"
#include "model/track0.h"

namespace {

using talverin::fuzzing::MemoryDisk;

std::filesystem::path folder;
std::vector<MemoryDisk> startingDisks;
constexpr int kScriptLines = 6;

class FuzzCommandLine : public talverin::TCommandLine {
 public:
  FuzzCommandLine(std::vector<std::string> parameters, std::string answer)
      : TCommandLine(std::move(parameters)), answer_(std::move(answer)) {}
  ~FuzzCommandLine() override { RebootRequested = false; }
  void WriteLine(const std::string&) override {}
  void RestartSystem() override {}

 protected:
  std::string ReadAnswer() override { return answer_; }
  void WaitForKey() override {}

 private:
  std::string answer_;
};

void Start() {
  folder = talverin::fuzzing::FuzzFolder("command-line-fuzz");
  setenv("TALVERIN_REBOOT", "true", 1);
  std::cout.setstate(std::ios::badbit);  // the questions and the usage text go nowhere
  MemoryDisk disk;
  disk.geometry = {64, 16, 63};
  talverin::fuzzing::UseMemoryDisks({disk, disk});
  talverin::MbrRows rows{};
  rows[0] = {true, 63, 16 * 63 * 10 - 1, 0x06, "", false};
  rows[1] = {false, 16 * 63 * 10, 16 * 63 * 20 - 1, 0x0B, "", false};
  for (talverin::DriveNumber drive : {0x80, 0x81}) talverin::WriteMBRTable(drive, rows);
  {
    talverin::TBootstrap document;
    if (document.Install(0x80) != talverin::InstallDone) __builtin_trap();
  }
  startingDisks = talverin::fuzzing::MemoryDisks();
  talverin::fuzzing::ThrowFatalErrors();
}

std::string StructuredText(const std::uint8_t* data, std::size_t size) {
  static const char* const switches[] = {
      "/Install", "/I", "-i", "/Uninstall", "/U", "/MBR", "/M", "/Status", "/Stat", "/S", "/Statusx", "/Partition",
      "/P", "/PA", "/Bootimage", "/B", "/Time", "/T", "/Hidden", "/H", "/Reboot", "/File", "/F", "/?", "/LOG",
      "/Password", "/PAS", "/ClearMBR", "/C", "/", "-", "Install", "/X", ""};
  static const char* const arguments[] = {"",    ":1",        ":2",      ":4",       ":5",       ":0",      ":16",
                                          ":3",  ":Data-",    ":-10",    ":Linux-20", ":Big-5000", ":x-",     ":-",
                                          ":o",  ":OFF",      ":05",     ":100",     ":-1",      ":99",     ":%0",
                                          ":%1", ":%2",       ":secret", ":a-b",     ":%1,HDD1", ":nope",   ":2147483648"};
  static const char* const suffixes[] = {"", ",HDD1", ",HDD2", ",1", ",2", ",HDD0", ",HDD5", ",hdd1", ",x", ",", ",HDD"};
  static const char* const tails[] = {"", " ; comment", ";", "  ", "\r", " ;/Install"};
  std::string text;
  for (std::size_t at = 0; at + 3 <= size; at += 3) {
    const std::uint8_t what = data[at], argument = data[at + 1], how = data[at + 2];
    if (what == 0xFF) {
      text += "--\n";
      continue;
    }
    if (how & 0x80) text += "  ";
    text += switches[what % std::size(switches)];
    text += arguments[argument % std::size(arguments)];
    text += suffixes[((argument >> 5) + (how & 1 ? 3 : 0)) % std::size(suffixes)];
    text += tails[(how >> 1) % std::size(tails)];
    text += '\n';
  }
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string WithScriptPaths(std::string line) {
  for (std::size_t at = line.find('%'); at != std::string::npos && at + 1 < line.size(); at = line.find('%', at + 1)) {
    if (line[at + 1] >= '0' && line[at + 1] <= '2') {
      line.replace(at, 2, (folder / ("s" + std::string(1, line[at + 1]) + ".scr")).string());
    }
  }
  return line;
}

// IsOption: the option is a prefix of the name, without case, at least minimumLength long.
void CheckGrammar(talverin::TCommandLine& commandLine, const std::string& text) {
  static const char* const names[] = {"CLEARMBR", "INSTALL", "STATUS", "PASSWORD", "?", "OFF"};
  const auto parameter = commandLine.ParseParameter(text);
  for (const char* name : names) {
    for (std::size_t minimum : {1u, 3u}) {
      const std::string option = parameter.Option;
      const std::string full = name;
      bool expected = !option.empty() && option.size() >= minimum && option.size() <= full.size();
      for (std::size_t i = 0; expected && i < option.size(); ++i) {
        expected = std::toupper(static_cast<unsigned char>(option[i])) == full[i];
      }
      if (commandLine.IsOption(option, full, minimum) != expected) __builtin_trap();
    }
  }
  if (commandLine.Failed) return;
  if (parameter.Disk != talverin::NoDisk && parameter.Disk != 0x80 && parameter.Disk != 0x81) __builtin_trap();
  if (parameter.Option.find(',') != std::string::npos) __builtin_trap();
}

void Run(const std::string& text, char answer) {
  talverin::fuzzing::UseMemoryDisks(startingDisks);
  std::vector<std::string> lines = Lines(text);
  std::size_t parameterCount = lines.empty() ? 0 : 1 + lines[0].size() % 3;
  parameterCount = std::min(parameterCount, lines.size());
  std::vector<std::string> parameters;
  for (std::size_t i = 0; i < parameterCount; ++i) parameters.push_back(WithScriptPaths(lines[i]));
  std::vector<std::string> scripts(3);
  std::vector<int> scriptLines(3, 0);
  std::size_t script = 0;
  bool named = false;  // a line names a script: without one no script can run
  for (std::size_t i = parameterCount; i < lines.size(); ++i) {
    if (lines[i] == "--") {
      if (++script == scripts.size()) break;
      continue;
    }
    // A few lines per script are enough for every rule; a script that runs itself 16 deep
    // repeats them all at every level.
    if (++scriptLines[script] > kScriptLines) continue;
    named |= lines[i].find('%') != std::string::npos;
    scripts[script] += WithScriptPaths(lines[i]) + "\n";
  }
  for (const auto& parameter : parameters) named |= parameter.find(folder.string()) != std::string::npos;
  for (std::size_t i = 0; named && i < scripts.size(); ++i) {
    std::ofstream(folder / ("s" + std::to_string(i) + ".scr"), std::ios::binary | std::ios::trunc) << scripts[i];
  }
  try {
    FuzzCommandLine commandLine(parameters, std::string(1, answer));
    commandLine.Execute();
    // The grammar on the same interpreter: it depends only on the disks present.
    for (const auto& parameter : parameters) {
      commandLine.Failed = false;
      CheckGrammar(commandLine, parameter);
    }
  } catch (const talverin::fuzzing::FatalErrorRaised&) {
    __builtin_trap();  // sound disks and any switches: no runtime error
  }
  talverin::fuzzing::ReleaseMemoryDisks();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (folder.empty()) Start();
  if (size == 0) return 0;
  const char answer = data[0] & 1 ? 'Y' : 'N';
  if (data[0] & 2) {
    Run(StructuredText(data + 1, size - 1), answer);
  } else {
    Run(std::string(reinterpret_cast<const char*>(data + 1), size - 1), answer);
  }
  return 0;
}
