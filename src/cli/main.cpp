// The program entry: start-up of the disk layer, the boot-code templates and the
// geometries stored in track 0.
#include "bootmgr/boot_templates.h"
#include "disk/disk_access.h"
#include "model/track0.h"

int main() {
  talverin::InitDiskAccess(talverin::ProgramDirectory());
  talverin::CheckTemplates();
  talverin::AdoptStoredGeometries();
  return 0;
}
