// The start-up both modes share: the disk layer, the boot-code templates, the texts and the
// geometries stored in track 0.
#pragma once

namespace talverin {

// `programPath` is argv[0] as the user typed it (for the usage text).
void StartUp(const char* programPath);

}  // namespace talverin
