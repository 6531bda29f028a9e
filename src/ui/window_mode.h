// Start-up of the window mode, after the QApplication exists.
#pragma once

namespace talverin {

// Start-up checks of the disks and templates (errors in boxes), one instance per set of
// disks, then the main window, or the command line with its output window when there are
// switches. Returns the process exit code.
int RunWindowMode(int argc, char** argv);

}  // namespace talverin
