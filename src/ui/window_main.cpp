// The window mode's program: started by the entry when there are no switches and a display
// is there, or with switches when the output should go to a window.
#include <QApplication>
#include <vector>

#include "ui/window_mode.h"

int main(int argc, char** argv) {
  // The switches as typed: QApplication takes out of argv whatever looks like its own options.
  std::vector<char*> arguments(argv, argv + argc);
  QApplication application(argc, argv);
  return talverin::RunWindowMode(static_cast<int>(arguments.size()), arguments.data());
}
