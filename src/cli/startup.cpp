/*
 * Brings up the state both modes share, in a fixed order: disk access from the program's folder,
 * both boot-code templates and the texts, then geometries stored on disk, then disk-count wording.
 */
#include "cli/startup.h"

#include <cstdint>
#include <vector>

#include "bootmgr/boot_templates.h"
#include "disk/disk_access.h"
#include "model/track0.h"
#include "text/messages.h"

namespace talverin {

void StartUp(const char* programPath) {
  InitDiskAccess(ProgramDirectory());
  std::vector<std::uint8_t> none;
  LoadTemplate(BootTemplate::MainCode, none);
  InitTexts(programPath);
  LoadTemplate(BootTemplate::Loader, none);
  AdoptStoredGeometries();
  // Single-disk wording is chosen exactly when the last hard disk is the first one.
  SetSingleDiskWording(LastHarddisk() == FirstHarddisk);
}

}  // namespace talverin
