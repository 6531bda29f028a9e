// The window mode's program: started by the entry when there are no switches and a display
// is there, or with switches when the output should go to a window.
#include <QApplication>

#include "ui/window_mode.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  return talverin::RunWindowMode(argc, argv);
}
