// The text screens the boot manager draws, computed from the configuration it reads: the
// opening text in its window, the menu of bootimages with the status line, and the password
// box over the menu. Each is an 80 x 25 grid of characters and attributes as they stand in
// the PC's text-mode video memory, so that the window mode can show what the user will see
// at the next start before it is written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/boot_screen_layout.h"
#include "model/data_sectors.h"

namespace talverin {

struct TextCell {
  std::uint8_t Character = ' ';
  std::uint8_t Attribute = 0x07;  // bits 0..3 foreground, 4..6 background, 7 blink
  bool operator==(const TextCell&) const = default;
};

// A text screen; the BIOS's text mode starts it blank, light grey on black. Writes outside
// the screen are dropped.
class TextScreen {
 public:
  static constexpr int Columns = screen::ScreenColumns;
  static constexpr int Rows = screen::ScreenRows;

  const TextCell& At(int column, int row) const { return cells_[row * Columns + column]; }
  void Put(int column, int row, std::uint8_t character, std::uint8_t attribute);
  // A rectangle of one character, both edges included.
  void Fill(int left, int top, int right, int bottom, std::uint8_t character, std::uint8_t attribute);
  // Gives the column after the text.
  int PutText(int column, int row, std::string_view text, std::uint8_t attribute);
  // A rectangle of blanks inside a double frame.
  void Box(int left, int top, int right, int bottom, std::uint8_t attribute);

  bool operator==(const TextScreen&) const = default;

 private:
  std::array<TextCell, Columns * Rows> cells_{};
};

// What the boot code reads from the disk it was started from, as the program holds it.
struct BootScreenConfig {
  TBootOptions Options;
  Bootimages Images{};
  std::uint8_t DefaultImage = 0;
  std::uint8_t LastBooted = 0;  // the bootimage started last, for the "previous" selection
};

// The menu as it stands at one moment.
struct MenuState {
  bool ShowAll = false;                // a hot key has shown the invisible bootimages
  int Selected = 0;                    // place among the items
  std::optional<int> SecondsLeft;      // the countdown of the automatic boot, if it runs
};

// The numbers of the bootimages in the menu: those with a name, the invisible ones only
// after a hot key.
std::vector<int> MenuItems(const Bootimages& images, bool showAll);
// False when no bootimage has a name: the boot manager then boots as a plain MBR would,
// without a menu.
bool HasMenu(const BootScreenConfig& config);
// The menu when it first appears: the default (or the bootimage started last) selected, and
// the countdown at its full time unless the automatic boot is off or the menu is hidden (a
// hidden menu appears only after a key, which ends the countdown).
MenuState InitialMenuState(const BootScreenConfig& config);

// The opening text in its window over the background; the boot manager shows it only when
// the text is not empty.
TextScreen OpeningTextScreen(const BootScreenConfig& config);
TextScreen MenuScreen(const BootScreenConfig& config, const MenuState& state);
// The password box over the menu, with `typed` characters entered so far.
TextScreen PasswordScreen(const BootScreenConfig& config, const MenuState& state, int typed);

}  // namespace talverin
