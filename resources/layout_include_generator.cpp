// Prints the track-0 layout constants as NASM %define lines for the boot code.
#include <cstdio>

#include "model/track0_layout.h"

int main() {
  std::puts("; Generated from src/model/track0_layout.h; do not edit.");
#define TALVERIN_PRINT_CONSTANT(name, value) std::printf("%%define %s %d\n", #name, (value));
  TALVERIN_TRACK0_LAYOUT(TALVERIN_PRINT_CONSTANT)
  TALVERIN_DATA_SECTOR_LAYOUT(TALVERIN_PRINT_CONSTANT)
#undef TALVERIN_PRINT_CONSTANT
  return 0;
}
