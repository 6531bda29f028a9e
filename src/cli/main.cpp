// The program entry: start-up of the disk layer, the boot-code templates, the texts and the
// stored geometries; then one instance only, and the mode.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/single_instance.h"
#include "cli/startup.h"
#include "disk/disk_access.h"
#include "text/oem_text.h"
#include "text/usage_text.h"

using namespace talverin;

namespace {

// The window mode is a program of its own beside this one, so that a command-line run never
// loads the window system's libraries.
constexpr const char* WindowProgramName = "talverin-window";

bool DisplayPresent() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (const char* value = std::getenv(name); value && *value) return true;
  }
  return false;
}

bool OutputWindowRequested() {
  const char* output = std::getenv("TALVERIN_OUTPUT");
  return output && std::strcmp(output, "window") == 0;
}

// Replaces this process with the window program; returns only when that cannot be done.
void ExecWindowProgram(char** argv) {
  const std::string program = (ProgramDirectory() / WindowProgramName).string();
  execv(program.c_str(), argv);
  std::fprintf(stderr, "talverin: the window mode cannot be started (%s: %s)\n", program.c_str(),
               std::strerror(errno));
}

void PrintUsage() {
  for (const auto& line : UsageText()) std::printf("%s\n", ToConsoleText(line).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const bool windowWanted = argc < 2 || OutputWindowRequested();
  bool windowFailed = false;
  if (windowWanted && DisplayPresent()) {
    ExecWindowProgram(argv);
    windowFailed = true;
  }
  StartUp(argc > 0 ? argv[0] : "talverin");
  SingleInstance instance;
  if (!instance.IsFirst()) {
    instance.NotifyRunningInstance();
    return 0;
  }
  if (argc < 2) {
    if (!windowFailed) std::fprintf(stderr, "talverin: the window mode needs a display (DISPLAY or WAYLAND_DISPLAY)\n");
    PrintUsage();
    return 0;
  }
  {
    TCommandLine commandLine(std::vector<std::string>(argv + 1, argv + argc));
    commandLine.Execute();
  }
  return ExitCode();
}
