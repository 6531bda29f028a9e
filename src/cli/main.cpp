// The program entry: start-up of the disk layer, the boot-code templates, the texts and the
// stored geometries; then one instance only, and the mode.
#include <cstdio>
#include <string>
#include <vector>

#include "bootmgr/boot_templates.h"
#include "cli/command_line.h"
#include "cli/single_instance.h"
#include "disk/disk_access.h"
#include "model/track0.h"
#include "text/messages.h"
#include "text/oem_text.h"
#include "text/usage_text.h"

using namespace talverin;

namespace {

void StartUp(const char* programPath) {
  InitDiskAccess(ProgramDirectory());
  std::vector<std::uint8_t> none;
  LoadTemplate(BootTemplate::MainCode, none);
  InitTexts(programPath);
  LoadTemplate(BootTemplate::Loader, none);
  AdoptStoredGeometries();
  SetSingleDiskWording(LastHarddisk() == FirstHarddisk);
}

}  // namespace

int main(int argc, char** argv) {
  StartUp(argc > 0 ? argv[0] : "talverin");
  SingleInstance instance;
  if (!instance.IsFirst()) {
    instance.NotifyRunningInstance();
    return 0;
  }
  if (argc < 2) {
    // The window mode is not part of this build: show how the switches are used.
    for (const auto& line : UsageText()) std::printf("%s\n", ToConsoleText(line).c_str());
    return 0;
  }
  {
    TCommandLine commandLine(std::vector<std::string>(argv + 1, argv + argc));
    commandLine.Execute();
  }
  return ExitCode();
}
