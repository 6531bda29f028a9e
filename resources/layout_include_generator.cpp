// Prints the layout constants of the C++ headers as NASM %define lines for the boot code:
// without an argument the track-0 layout, with "screen" the boot screen's layout and texts.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "model/boot_screen_layout.h"
#include "model/track0_layout.h"

namespace {

// A text as the bytes NASM's db takes, so that any code-page-437 byte passes unchanged.
void PrintText(const char* name, std::string_view text) {
  std::printf("%%define %s ", name);
  for (std::size_t i = 0; i < text.size(); ++i) std::printf("%s%d", i ? ", " : "", static_cast<unsigned char>(text[i]));
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
#define TALVERIN_PRINT_CONSTANT(name, value) std::printf("%%define %s %d\n", #name, (value));
#define TALVERIN_PRINT_TEXT(name, text) PrintText(#name, text);
  if (argc > 1 && std::strcmp(argv[1], "screen") == 0) {
    std::puts("; Generated from src/model/boot_screen_layout.h; do not edit.");
    TALVERIN_BOOT_SCREEN_LAYOUT(TALVERIN_PRINT_CONSTANT)
    TALVERIN_BOOT_SCREEN_TEXTS(TALVERIN_PRINT_TEXT)
    return 0;
  }
  std::puts("; Generated from src/model/track0_layout.h; do not edit.");
  TALVERIN_TRACK0_LAYOUT(TALVERIN_PRINT_CONSTANT)
  TALVERIN_DATA_SECTOR_LAYOUT(TALVERIN_PRINT_CONSTANT)
#undef TALVERIN_PRINT_TEXT
#undef TALVERIN_PRINT_CONSTANT
  return 0;
}
