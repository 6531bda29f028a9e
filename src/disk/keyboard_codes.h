// BIOS keyboard codes (scan code in the high byte, character in the low byte, 0 = no key),
// their names, the text form of a keyboard buffer, and the code of a key pressed on the PC.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace talverin {

using KeyboardCode = std::uint16_t;

inline constexpr int KeyBufferLength = 16;
using KeyBuffer = std::array<KeyboardCode, KeyBufferLength>;

struct TKeyName {
  KeyboardCode Code;
  std::string_view Name;  // at most 13 characters; "<...>" unless it is one character
};

inline constexpr int KeyNameCount = 211;
inline constexpr std::size_t KeyNameMaxLength = 13;

// Every named key, in the order the key pickers list them. Codes and names are unique.
extern const std::array<TKeyName, KeyNameCount> KeyNameTable;

// The table's name; else the character itself when the code has one; else "<#XXXX>" (at least
// two hexadecimal digits, four from 0x100 on).
std::string KeyName(KeyboardCode code);

// The code of a table name or of the "<#XXXX>" form, 0 for no key. A single character that
// is not in the table gives the code the PC keyboard BIOS reports for it (space 0x3920,
// "!" 0x0221, "<" 0x333C, ...), or that character with scan code 0 when no key of the PC
// keyboard types it, so that such a key survives the text form of a keyboard buffer.
KeyboardCode KeyCode(std::string_view name);

// The names of the non-zero codes in order, without separator.
std::string KeyBufferText(std::span<const KeyboardCode> codes);

// Reads up to 16 keys from a text as KeyBufferText writes it; the unused places stay 0. A
// "<" that does not open the name of a key ("<Enter>", "<#8500>") up to the next ">" is the
// "<" key itself, so a typed "<" never swallows the keys that follow it.
KeyBuffer ParseKeyBuffer(std::string_view text);

// False for codes whose name is only the "<#XXXX>" form.
bool HasKeyName(KeyboardCode code);

// The value of the last four characters of the text, read as hexadecimal digits after padding
// on the left with "0"; any other character counts as 0.
std::uint16_t ParseHexWord(std::string_view text);

// A key pressed on the PC keyboard, as the window side reports it.
struct KeyPress {
  std::uint8_t ScanCode = 0;   // PC set-1 make code (without an 0xE0 prefix)
  std::uint8_t Character = 0;  // OEM character the key gives with its modifiers (Ctrl+A: 1), 0 for none
  bool Shift = false;
  bool Ctrl = false;
  bool Alt = false;
};

// The keyboard code the boot manager stores for a key press, including its own codes for
// combinations that the BIOS does not report; 0 for combinations it cannot store.
KeyboardCode KeyMessageToCode(const KeyPress& key);

}  // namespace talverin
