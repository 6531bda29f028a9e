// The boot manager's 80 x 25 text screen: where the boot code puts its menu, the opening
// text, the password box and its messages, in which of the 14 colour attributes, with which
// characters and texts. The boot code includes the same names through a generated NASM
// include (resources/layout_include_generator.cpp) and the window mode's preview draws from
// them, so the picture of the screen and the screen itself cannot drift apart.
#pragma once

#include <string_view>

// X(name, value): columns and rows count from 0, rectangles include both edges.
#define TALVERIN_BOOT_SCREEN_LAYOUT(X)                                                     \
  X(ScreenColumns, 80)                                                                     \
  X(ScreenRows, 25)                                                                        \
  X(StatusRow, 24)                                                                         \
  /* the colour attributes, by their place among the 14 stored ones */                     \
  X(ColorBackground, 0)                                                                    \
  X(ColorStatusLine, 1)                                                                    \
  X(ColorMenuBorder, 2)                                                                    \
  X(ColorMenuSelection, 3)                                                                 \
  X(ColorTime, 4)                                                                          \
  X(ColorPassword, 5)                                                                      \
  X(ColorPasswordInput, 6)                                                                 \
  X(ColorText, 7)                                                                          \
  X(ColorMenu, 8)                                                                          \
  X(ColorHotKeys, 9)                                                                       \
  X(ColorUnused, 10)                                                                       \
  X(ColorMenuHeader, 11)                                                                   \
  X(ColorPasswordHeader, 12)                                                               \
  X(ColorTextBorder, 13)                                                                   \
  /* characters (code page 437) */                                                         \
  X(BackgroundCharacter, 0xB0)                                                             \
  X(FrameHorizontal, 0xCD)                                                                 \
  X(FrameVertical, 0xBA)                                                                   \
  X(FrameTopLeft, 0xC9)                                                                    \
  X(FrameTopRight, 0xBB)                                                                   \
  X(FrameBottomLeft, 0xC8)                                                                 \
  X(FrameBottomRight, 0xBC)                                                                \
  X(PasswordCharacter, 0x2A)                                                               \
  /* the menu box: its rows are centred on MenuCenterRow around the items */               \
  X(MenuLeft, 20)                                                                          \
  X(MenuRight, 59)                                                                         \
  X(MenuCenterRow, 11)                                                                     \
  X(MenuRowsBesideItems, 4) /* frame, blank line, the items, blank line, frame */          \
  X(MenuFirstItemRow, 2)    /* below the top of the box */                                 \
  X(MenuHeaderColumn, 34)                                                                  \
  X(SelectionLeft, 22)                                                                     \
  X(SelectionRight, 57)                                                                    \
  X(ItemColumn, 26)                                                                        \
  /* the status line */                                                                    \
  X(StatusTextColumn, 1)                                                                   \
  X(CountdownColumn, 60)                                                                   \
  /* the opening text's window, centred on these; its text starts two columns in */        \
  X(TextCenterRow, 11)                                                                     \
  X(TextCenterColumn, 37)                                                                  \
  X(TextMinimumLines, 9)                                                                   \
  X(TextMinimumWidth, 27)                                                                  \
  X(TextIndent, 2)                                                                         \
  /* the password box */                                                                   \
  X(PasswordLeft, 24)                                                                      \
  X(PasswordTop, 9)                                                                        \
  X(PasswordRight, 55)                                                                     \
  X(PasswordBottom, 14)                                                                    \
  X(PasswordHeaderColumn, 35)                                                              \
  X(PasswordPromptColumn, 27)                                                              \
  X(PasswordPromptRow, 11)                                                                 \
  X(PasswordFieldColumn, 33)                                                               \
  X(PasswordFieldRow, 12)                                                                  \
  /* the message box */                                                                    \
  X(MessageLeft, 12)                                                                       \
  X(MessageTop, 9)                                                                         \
  X(MessageRight, 67)                                                                      \
  X(MessageBottom, 15)                                                                     \
  X(MessageColumn, 15)                                                                     \
  X(MessageRow, 11)                                                                        \
  X(AnyKeyRow, 13)

// X(name, text): the texts of the screen (code page 437; 0x18 and 0x19 are the arrows).
#define TALVERIN_BOOT_SCREEN_TEXTS(X)                                                      \
  X(MenuHeaderText, " TALVERIN ")                                                          \
  X(StatusText, "\x18\x19 Select  Enter Boot  ")                                           \
  X(ShowAllText, "Show all")                                                               \
  X(AutobootText, "Autoboot in ")                                                          \
  X(SecondsText, " s")                                                                     \
  X(PasswordHeaderText, " Password ")                                                      \
  X(PasswordPromptText, "Password:")                                                       \
  X(AnyKeyText, "Press any key to continue.")

namespace talverin::screen {
#define TALVERIN_SCREEN_CONSTANT(name, value) inline constexpr int name = value;
TALVERIN_BOOT_SCREEN_LAYOUT(TALVERIN_SCREEN_CONSTANT)
#undef TALVERIN_SCREEN_CONSTANT
#define TALVERIN_SCREEN_TEXT(name, text) inline constexpr std::string_view name = text;
TALVERIN_BOOT_SCREEN_TEXTS(TALVERIN_SCREEN_TEXT)
#undef TALVERIN_SCREEN_TEXT
}  // namespace talverin::screen
