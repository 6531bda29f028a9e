/*
 * Builds the boot manager's screens as 80 x 25 TextScreen grids from a BootScreenConfig. Put,
 * Fill, PutText and Box are the drawing primitives; Put clips to the screen, so the others can
 * draw partly off it. MenuItems picks the bootimages that are listed. InitialMenuState turns the
 * configuration into the first MenuState. MenuScreen draws the menu, the status line and the
 * countdown from a BootScreenConfig and a MenuState, and PasswordScreen draws its box over a fresh
 * MenuScreen. Each screen is built anew on every call, with no state kept between calls.
 */
#include "model/boot_screen.h"

#include <algorithm>
#include <string>

#include "disk/keyboard_codes.h"
#include "model/track0_layout.h"

namespace talverin {

using namespace screen;

void TextScreen::Put(int column, int row, std::uint8_t character, std::uint8_t attribute) {
  // Every drawing call goes through this check, so Fill, PutText and Box drop any cells outside
  // the screen instead of writing past the array.
  if (column < 0 || column >= Columns || row < 0 || row >= Rows) return;
  // Cells are stored row by row: column 5 of row 2 is cell 2 * 80 + 5 = 165.
  cells_[row * Columns + column] = {character, attribute};
}

// A rectangle with right < left or bottom < top draws nothing.
void TextScreen::Fill(int left, int top, int right, int bottom, std::uint8_t character, std::uint8_t attribute) {
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) Put(column, row, character, attribute);
  }
}

// The column returned counts every character, even those clipped off the screen: "abc" put at
// column 10 returns 13.
int TextScreen::PutText(int column, int row, std::string_view text, std::uint8_t attribute) {
  for (const char character : text) Put(column++, row, static_cast<std::uint8_t>(character), attribute);
  return column;
}

void TextScreen::Box(int left, int top, int right, int bottom, std::uint8_t attribute) {
  // The blanks go first, then the edges without their ends, then the four corners, so no frame
  // character is overwritten.
  Fill(left, top, right, bottom, ' ', attribute);
  Fill(left + 1, top, right - 1, top, FrameHorizontal, attribute);
  Fill(left + 1, bottom, right - 1, bottom, FrameHorizontal, attribute);
  Fill(left, top + 1, left, bottom - 1, FrameVertical, attribute);
  Fill(right, top + 1, right, bottom - 1, FrameVertical, attribute);
  Put(left, top, FrameTopLeft, attribute);
  Put(right, top, FrameTopRight, attribute);
  Put(right, bottom, FrameBottomRight, attribute);
  Put(left, bottom, FrameBottomLeft, attribute);
}

namespace {

// A name counts when it holds anything but blanks and zero bytes, as the boot code reads it.
bool HasName(const TBootimage& image) {
  // Only the first BootimageNameSize characters count, as in the stored field.
  const std::string_view name = std::string_view(image.Name).substr(0, layout::BootimageNameSize);
  return std::any_of(name.begin(), name.end(), [](char c) { return c != ' ' && c != '\0'; });
}

// `attribute` is a place among the 14 stored colours, such as ColorMenu, not an attribute byte.
std::uint8_t Color(const BootScreenConfig& config, int attribute) { return config.Options.Colors[attribute]; }

void StatusLine(TextScreen& screen, const BootScreenConfig& config) {
  const std::uint8_t normal = Color(config, ColorStatusLine);
  screen.Fill(0, StatusRow, ScreenColumns - 1, StatusRow, ' ', normal);
  int column = screen.PutText(StatusTextColumn, StatusRow, StatusText, normal);
  const auto hotKeys = StoredHotKeys(config.Options);
  // When the first two hot keys are both zero, the line ends after StatusText and "Show all" is
  // not shown.
  if (hotKeys[0] == 0 && hotKeys[1] == 0) return;
  for (const KeyboardCode key : hotKeys) {
    // Each name is followed by a blank.
    if (key != 0) column = screen.PutText(column, StatusRow, KeyName(key), Color(config, ColorHotKeys)) + 1;
  }
  screen.PutText(column, StatusRow, ShowAllText, normal);
}

void Countdown(TextScreen& screen, const BootScreenConfig& config, std::optional<int> secondsLeft) {
  // Clears the row from CountdownColumn to the end first, so "9" does not leave a digit of "10"
  // behind. With no countdown the area stays blank.
  screen.Fill(CountdownColumn, StatusRow, ScreenColumns - 1, StatusRow, ' ', Color(config, ColorStatusLine));
  if (!secondsLeft) return;
  const std::uint8_t time = Color(config, ColorTime);
  int column = screen.PutText(CountdownColumn, StatusRow, AutobootText, time);
  column = screen.PutText(column, StatusRow, std::to_string(*secondsLeft), time);
  screen.PutText(column, StatusRow, SecondsText, time);
}

}  // namespace

std::vector<int> MenuItems(const Bootimages& images, bool showAll) {
  std::vector<int> items;
  for (int i = 0; i < BootimageCount; ++i) {
    // Invisible bootimages are listed only with showAll; a bootimage without a name is never
    // listed.
    if (HasName(images[i]) && (showAll || !images[i].Invisible)) items.push_back(i);
  }
  return items;
}

// Counts invisible bootimages too, because showAll is true here.
bool HasMenu(const BootScreenConfig& config) { return !MenuItems(config.Images, true).empty(); }

MenuState InitialMenuState(const BootScreenConfig& config) {
  const TBootOptions& options = config.Options;
  MenuState state;
  const std::vector<int> items = MenuItems(config.Images, false);
  const int wanted = options.OldSelect ? config.LastBooted : config.DefaultImage;
  const auto found = std::find(items.begin(), items.end(), wanted);
  // Selected is a place in the list, not a bootimage number: for items {0, 3, 5}, wanting 3 gives
  // 1. A wanted image that is not listed falls back to the first item.
  state.Selected = found == items.end() ? 0 : static_cast<int>(found - items.begin());
  if (!options.Hidden && options.Autoboot != layout::AutobootNone) state.SecondsLeft = options.Autoboot;
  return state;
}

TextScreen OpeningTextScreen(const BootScreenConfig& config) {
  TextScreen screen;
  // The background covers the status row too, unlike the menu screen, which stops above it.
  screen.Fill(0, 0, ScreenColumns - 1, StatusRow, BackgroundCharacter, Color(config, ColorBackground));
  const std::string_view text = std::string_view(config.Options.OpeningText).substr(0, layout::TextMaximum);
  const TextWindow window = OpeningTextWindow(std::string(text));
  const std::uint8_t attribute = Color(config, ColorText);
  screen.Box(window.Left, window.Top, window.Right, window.Bottom, Color(config, ColorTextBorder));
  screen.Fill(window.Left + 1, window.Top + 1, window.Right - 1, window.Bottom - 1, ' ', attribute);
  // Lines longer than the window are cut at its last inner column but one.
  int column = window.Left + TextIndent;
  int row = window.Top + 1;
  for (const char character : text) {
    // A zero byte ends the text, and '\r' is skipped so that CR LF ends one line. Rows below the
    // window are dropped, but each newline still moves the row down.
    if (character == '\0') break;
    if (character == '\r') continue;
    if (character == '\n') {
      ++row;
      column = window.Left + TextIndent;
    } else if (column < window.Right - 1 && row <= window.Bottom - 1) {
      screen.Put(column++, row, static_cast<std::uint8_t>(character), attribute);
    }
  }
  return screen;
}

TextScreen MenuScreen(const BootScreenConfig& config, const MenuState& state) {
  TextScreen screen;
  screen.Fill(0, 0, ScreenColumns - 1, StatusRow - 1, BackgroundCharacter, Color(config, ColorBackground));
  StatusLine(screen, config);

  const std::vector<int> items = MenuItems(config.Images, state.ShowAll);
  const int rows = static_cast<int>(items.size()) + MenuRowsBesideItems;
  // The box is centred on MenuCenterRow: 3 items give 7 rows, top 11 - 3 = 8 and bottom 14, with
  // the items on rows 10 to 12.
  const int top = MenuCenterRow - rows / 2;
  const int bottom = top + rows - 1;
  screen.Box(MenuLeft, top, MenuRight, bottom, Color(config, ColorMenuBorder));
  screen.Fill(MenuLeft + 1, top + 1, MenuRight - 1, bottom - 1, ' ', Color(config, ColorMenu));
  screen.PutText(MenuHeaderColumn, top, MenuHeaderText, Color(config, ColorMenuHeader));
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const int row = top + MenuFirstItemRow + i;
    std::uint8_t attribute = Color(config, ColorMenu);
    if (i == state.Selected) {
      attribute = Color(config, ColorMenuSelection);
      // The selection bar is filled across SelectionLeft..SelectionRight before the name is
      // written over it.
      screen.Fill(SelectionLeft, row, SelectionRight, row, ' ', attribute);
    }
    // The name as sector 2 holds it: padded with blanks to its full field.
    std::string name = config.Images[items[i]].Name.substr(0, layout::BootimageNameSize);
    name.resize(layout::BootimageNameSize, ' ');
    screen.PutText(ItemColumn, row, name, attribute);
  }
  Countdown(screen, config, state.SecondsLeft);
  return screen;
}

TextScreen PasswordScreen(const BootScreenConfig& config, const MenuState& state, int typed) {
  // The password box is drawn over a full menu screen, so the menu stays visible around it.
  TextScreen screen = MenuScreen(config, state);
  const std::uint8_t box = Color(config, ColorPassword);
  screen.Box(PasswordLeft, PasswordTop, PasswordRight, PasswordBottom, box);
  screen.PutText(PasswordHeaderColumn, PasswordTop, PasswordHeaderText, Color(config, ColorPasswordHeader));
  screen.PutText(PasswordPromptColumn, PasswordPromptRow, PasswordPromptText, box);
  const std::uint8_t input = Color(config, ColorPasswordInput);
  // The input field is PasswordSize + 2 cells wide, with one blank on each side of the stars.
  screen.Fill(PasswordFieldColumn, PasswordFieldRow, PasswordFieldColumn + layout::PasswordSize + 1, PasswordFieldRow,
              ' ', input);
  // With 3 typed, stars fill the field's columns 1 to 3. With 0 typed, the Fill has right < left
  // and draws nothing.
  const int stars = std::clamp(typed, 0, layout::PasswordSize);
  screen.Fill(PasswordFieldColumn + 1, PasswordFieldRow, PasswordFieldColumn + stars, PasswordFieldRow,
              PasswordCharacter, input);
  return screen;
}

}  // namespace talverin
