// Qt key events as the PC keyboard would report them: the set-1 scan code, the character
// and the Shift, Ctrl and Alt states that KeyMessageToCode turns into a keyboard code.
#pragma once

#include <cstdint>

#include "disk/keyboard_codes.h"

class QKeyEvent;

namespace talverin {

// The set-1 make code of the key (without an 0xE0 prefix), 0 when the key has none. Linux
// platforms (X11, Wayland, libinput) report the evdev code + 8 as the native scan code, and
// evdev codes 1..88 are the set-1 codes; without a native code the Qt key is looked up on
// a US layout.
std::uint8_t ScanCodeOf(const QKeyEvent& event);

// What the PC keyboard reports for the event: scan code, the OEM character the key types
// with its modifiers (Ctrl+A gives 1, cursor and function keys none) and the modifiers.
KeyPress KeyPressOf(const QKeyEvent& event);

// Shift, Ctrl, Alt, AltGr and the system keys pressed alone: the capture ignores them.
bool IsModifierKey(int qtKey);

// Scroll Lock mode of the key capture. Qt tells no lock-key state on any platform the
// program runs on, so the program keeps its own, toggled by each press of Scroll Lock in a
// capture control; it belongs to the keyboard, not to one control.
bool ScrollLockMode();
void SetScrollLockMode(bool on);

}  // namespace talverin
