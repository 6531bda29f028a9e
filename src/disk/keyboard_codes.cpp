/*
 * Converts between 16-bit BIOS keyboard codes, scan code in the high byte and character in the low
 * byte, and their printable names, using one fixed table that is checked at compile time. KeyName
 * and KeyCode fall back to a single character or a "<#XXXX>" hex form for codes outside the table,
 * and KeyBufferText and ParseKeyBuffer apply them to a whole KeyBuffer. KeyMessageToCode turns a
 * key press and its modifier flags into the code the table uses for that combination.
 */
#include "disk/keyboard_codes.h"

#include <utility>

namespace talverin {

// clang-format off
constexpr std::array<TKeyName, KeyNameCount> KeyNameTable = {{
    // Lower-case letters
    {0x1E61, "a"}, {0x3062, "b"}, {0x2E63, "c"}, {0x2064, "d"},
    {0x1265, "e"}, {0x2166, "f"}, {0x2267, "g"}, {0x2368, "h"},
    {0x1769, "i"}, {0x246A, "j"}, {0x256B, "k"}, {0x266C, "l"},
    {0x326D, "m"}, {0x316E, "n"}, {0x186F, "o"}, {0x1970, "p"},
    {0x1071, "q"}, {0x1372, "r"}, {0x1F73, "s"}, {0x1474, "t"},
    {0x1675, "u"}, {0x2F76, "v"}, {0x1177, "w"}, {0x2D78, "x"},
    {0x2C79, "y"}, {0x157A, "z"},
    // Upper-case letters
    {0x1E41, "A"}, {0x3042, "B"}, {0x2E43, "C"}, {0x2044, "D"},
    {0x1245, "E"}, {0x2146, "F"}, {0x2247, "G"}, {0x2348, "H"},
    {0x1749, "I"}, {0x244A, "J"}, {0x254B, "K"}, {0x264C, "L"},
    {0x324D, "M"}, {0x314E, "N"}, {0x184F, "O"}, {0x1950, "P"},
    {0x1051, "Q"}, {0x1352, "R"}, {0x1F53, "S"}, {0x1454, "T"},
    {0x1655, "U"}, {0x2F56, "V"}, {0x1157, "W"}, {0x2D58, "X"},
    {0x2C59, "Y"}, {0x155A, "Z"},
    // Ctrl with a letter
    {0x1E01, "<Ctrl-A>"}, {0x3002, "<Ctrl-B>"}, {0x2E03, "<Ctrl-C>"}, {0x2004, "<Ctrl-D>"},
    {0x1205, "<Ctrl-E>"}, {0x2106, "<Ctrl-F>"}, {0x2207, "<Ctrl-G>"}, {0x2308, "<Ctrl-H>"},
    {0x1709, "<Ctrl-I>"}, {0x240A, "<Ctrl-J>"}, {0x250B, "<Ctrl-K>"}, {0x260C, "<Ctrl-L>"},
    {0x320D, "<Ctrl-M>"}, {0x310E, "<Ctrl-N>"}, {0x180F, "<Ctrl-O>"}, {0x1910, "<Ctrl-P>"},
    {0x1011, "<Ctrl-Q>"}, {0x1312, "<Ctrl-R>"}, {0x1F13, "<Ctrl-S>"}, {0x1414, "<Ctrl-T>"},
    {0x1615, "<Ctrl-U>"}, {0x2F16, "<Ctrl-V>"}, {0x1117, "<Ctrl-W>"}, {0x2D18, "<Ctrl-X>"},
    {0x2C19, "<Ctrl-Y>"}, {0x151A, "<Ctrl-Z>"},
    // Alt with a letter (the Y and Z rows of the letters are swapped, these are not)
    {0x1E00, "<Alt-A>"}, {0x3000, "<Alt-B>"}, {0x2E00, "<Alt-C>"}, {0x2000, "<Alt-D>"},
    {0x1200, "<Alt-E>"}, {0x2100, "<Alt-F>"}, {0x2200, "<Alt-G>"}, {0x2300, "<Alt-H>"},
    {0x1700, "<Alt-I>"}, {0x2400, "<Alt-J>"}, {0x2500, "<Alt-K>"}, {0x2600, "<Alt-L>"},
    {0x3200, "<Alt-M>"}, {0x3100, "<Alt-N>"}, {0x1800, "<Alt-O>"}, {0x1900, "<Alt-P>"},
    {0x1000, "<Alt-Q>"}, {0x1300, "<Alt-R>"}, {0x1F00, "<Alt-S>"}, {0x1400, "<Alt-T>"},
    {0x1600, "<Alt-U>"}, {0x2F00, "<Alt-V>"}, {0x1100, "<Alt-W>"}, {0x2D00, "<Alt-X>"},
    {0x1500, "<Alt-Y>"}, {0x2C00, "<Alt-Z>"},
    // Digits
    {0x0231, "1"}, {0x0332, "2"}, {0x0433, "3"}, {0x0534, "4"},
    {0x0635, "5"}, {0x0736, "6"}, {0x0837, "7"}, {0x0938, "8"},
    {0x0A39, "9"}, {0x0B30, "0"},
    // Ctrl and Alt with digits, numeric pad
    {0x0300, "<Ctrl-2>"}, {0x071E, "<Ctrl-6>"}, {0x7800, "<Alt-1>"}, {0x7900, "<Alt-2>"},
    {0x7A00, "<Alt-3>"}, {0x7B00, "<Alt-4>"}, {0x7C00, "<Alt-5>"}, {0x7D00, "<Alt-6>"},
    {0x7E00, "<Alt-7>"}, {0x7F00, "<Alt-8>"}, {0x8000, "<Alt-9>"}, {0x8100, "<Alt-0>"},
    {0x4F31, "<Num-1>"}, {0x5032, "<Num-2>"}, {0x5133, "<Num-3>"}, {0x4B34, "<Num-4>"},
    {0x4C35, "<Num-5>"}, {0x4D36, "<Num-6>"}, {0x4737, "<Num-7>"}, {0x4838, "<Num-8>"},
    {0x4939, "<Num-9>"}, {0x5230, "<Num-0>"},
    // Function keys
    {0x3B00, "<F1>"}, {0x3C00, "<F2>"}, {0x3D00, "<F3>"}, {0x3E00, "<F4>"},
    {0x3F00, "<F5>"}, {0x4000, "<F6>"}, {0x4100, "<F7>"}, {0x4200, "<F8>"},
    {0x4300, "<F9>"}, {0x4400, "<F10>"}, {0x5400, "<Shift-F1>"}, {0x5500, "<Shift-F2>"},
    {0x5600, "<Shift-F3>"}, {0x5700, "<Shift-F4>"}, {0x5800, "<Shift-F5>"}, {0x5900, "<Shift-F6>"},
    {0x5A00, "<Shift-F7>"}, {0x5B00, "<Shift-F8>"}, {0x5C00, "<Shift-F9>"}, {0x5D00, "<Shift-F10>"},
    {0x5E00, "<Ctrl-F1>"}, {0x5F00, "<Ctrl-F2>"}, {0x6000, "<Ctrl-F3>"}, {0x6100, "<Ctrl-F4>"},
    {0x6200, "<Ctrl-F5>"}, {0x6300, "<Ctrl-F6>"}, {0x6400, "<Ctrl-F7>"}, {0x6500, "<Ctrl-F8>"},
    {0x6600, "<Ctrl-F9>"}, {0x6700, "<Ctrl-F10>"}, {0x6800, "<Alt-F1>"}, {0x6900, "<Alt-F2>"},
    {0x6A00, "<Alt-F3>"}, {0x6B00, "<Alt-F4>"}, {0x6C00, "<Alt-F5>"}, {0x6D00, "<Alt-F6>"},
    {0x6E00, "<Alt-F7>"}, {0x6F00, "<Alt-F8>"}, {0x7000, "<Alt-F9>"}, {0x7100, "<Alt-F10>"},
    // Editing and cursor keys
    {0x0E08, "<Back>"}, {0x5300, "<Del>"}, {0x5200, "<Ins>"}, {0x4700, "<Home>"},
    {0x4F00, "<End>"}, {0x5100, "<PgDn>"}, {0x4900, "<PgUp>"}, {0x4800, "<Up>"},
    {0x5000, "<Down>"}, {0x4B00, "<Left>"}, {0x4D00, "<Right>"}, {0x1C0D, "<Enter>"},
    {0x011B, "<Esc>"}, {0x0F09, "<Tab>"}, {0x48E0, "<Shift-Up>"}, {0x50E0, "<Shift-Down>"},
    {0x0E7F, "<Ctrl-Back>"}, {0x0600, "<Ctrl-Del>"}, {0x0400, "<Ctrl-Ins>"}, {0x7700, "<Ctrl-Home>"},
    {0x7500, "<Ctrl-End>"}, {0x7600, "<Ctrl-PgDn>"}, {0x8400, "<Ctrl-PgUp>"}, {0x8DE0, "<Ctrl-Up>"},
    {0x91E0, "<Ctrl-Down>"}, {0x7300, "<Ctrl-Left>"}, {0x7400, "<Ctrl-Right>"}, {0x1C0A, "<Ctrl-Enter>"},
    {0x0700, "<Shift-Del>"}, {0x0500, "<Shift-Ins>"}, {0x0F00, "<Shift-Tab>"}, {0x7200, "<Ctrl-PrtSc>"},
    {0x4E2B, "<Num-+>"}, {0x4A2D, "<Num-->"}, {0x0200, "<Alt-Space>"},
}};
// clang-format on

namespace {

// 0 marks an empty slot: it is never a table code, and KeyCode returns it for names it cannot
// read.
constexpr KeyboardCode NoKey = 0;

// The stored buffers and table files depend on every code and name being unique.
consteval bool TableIsSound() {
  for (std::size_t i = 0; i < KeyNameTable.size(); ++i) {
    const std::string_view name = KeyNameTable[i].Name;
    if (name.empty() || name.size() > KeyNameMaxLength || KeyNameTable[i].Code == NoKey) return false;
    if (name.size() > 1 && (name.front() != '<' || name.back() != '>')) return false;
    for (std::size_t j = i + 1; j < KeyNameTable.size(); ++j) {
      if (KeyNameTable[j].Code == KeyNameTable[i].Code || KeyNameTable[j].Name == name) return false;
    }
  }
  return true;
}
static_assert(TableIsSound());

// Scan codes of the PC keyboard BIOS for the printable characters that have no row of their
// own (the letters and digits all have one).
constexpr std::uint8_t BiosScanCode(char character) {
  // Shifted and unshifted characters of one key share its scan code; letters, digits and anything
  // else give 0.
  switch (character) {
    case ' ': return 0x39;
    case '!': return 0x02;
    case '@': return 0x03;
    case '#': return 0x04;
    case '$': return 0x05;
    case '%': return 0x06;
    case '^': return 0x07;
    case '&': return 0x08;
    case '*': return 0x09;
    case '(': return 0x0A;
    case ')': return 0x0B;
    case '-': case '_': return 0x0C;
    case '=': case '+': return 0x0D;
    case '[': case '{': return 0x1A;
    case ']': case '}': return 0x1B;
    case ';': case ':': return 0x27;
    case '\'': case '"': return 0x28;
    case '`': case '~': return 0x29;
    case '\\': case '|': return 0x2B;
    case ',': case '<': return 0x33;
    case '.': case '>': return 0x34;
    case '/': case '?': return 0x35;
    default: return 0;
  }
}

// A linear search returning the first match; the uniqueness check makes it the only one.
const TKeyName* FindCode(KeyboardCode code) {
  for (const TKeyName& row : KeyNameTable) {
    if (row.Code == code) return &row;
  }
  return nullptr;
}

const TKeyName* FindName(std::string_view name) {
  for (const TKeyName& row : KeyNameTable) {
    if (row.Name == name) return &row;
  }
  return nullptr;
}

// "<#XXXX>": a code written by its number.
bool IsNumericName(std::string_view name) {
  // Checks only the shape: "<#", four characters, ">"; the digits themselves go to ParseHexWord,
  // which reads non-hex characters as 0.
  return name.size() == 7 && name.starts_with("<#") && name.ends_with('>');
}

// MakeCode(0x3B) is 0x3B00; MakeCode(0x2B, '\\') is 0x2B5C.
constexpr KeyboardCode MakeCode(std::uint8_t scanCode, std::uint8_t character = 0) {
  return static_cast<KeyboardCode>(scanCode << 8 | character);
}

}  // namespace

std::string KeyName(KeyboardCode code) {
  if (const TKeyName* row = FindCode(code)) return std::string(row->Name);
  // A code outside the table with a non-zero low byte is named by that character alone, so 0x2B5C
  // becomes "\\".
  const auto character = static_cast<char>(code & 0xFF);
  if (character != 0) return std::string(1, character);
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string hex;
  // Four hex digits from 0x100 up, e.g. 0x8500 gives "<#8500>"; below 0x100 only 0 reaches this
  // line, written as two digits.
  for (int shift = code >= 0x100 ? 12 : 4; shift >= 0; shift -= 4) hex += digits[(code >> shift) & 0xF];
  return "<#" + hex + ">";
}

KeyboardCode KeyCode(std::string_view name) {
  if (const TKeyName* row = FindName(name)) return row->Code;
  if (IsNumericName(name)) return ParseHexWord(name.substr(2, 4));
  // A single character not in the table gets BiosScanCode as its scan code: "\\" gives
  // MakeCode(0x2B, '\\') = 0x2B5C, which KeyName turns back into "\\". Longer unknown names give
  // NoKey.
  if (name.size() == 1) {
    const char character = name.front();
    return MakeCode(BiosScanCode(character), static_cast<std::uint8_t>(character));
  }
  return NoKey;
}

std::string KeyBufferText(std::span<const KeyboardCode> codes) {
  std::string text;
  for (const KeyboardCode code : codes) {
    // Empty slots add nothing; the names are joined without a separator, the form ParseKeyBuffer
    // reads back.
    if (code != NoKey) text += KeyName(code);
  }
  return text;
}

// Fills at most codes.size() codes; text past a full buffer is ignored and unused slots stay
// NoKey. "<F1>a" gives 0x3B00, then 0x1E61.
KeyBuffer ParseKeyBuffer(std::string_view text) {
  KeyBuffer codes{};
  std::size_t taken = 0;
  while (!text.empty() && taken < codes.size()) {
    std::string_view token = text.substr(0, 1);
    // A '<' starts a bracketed name only when the text up to the first '>' names a key; otherwise
    // the '<' is taken alone as a character. With no '>' at all, the rest of the text is tried as
    // one name.
    if (text.front() == '<') {
      const std::size_t close = text.find('>');
      const std::string_view bracket = close == std::string_view::npos ? text : text.substr(0, close + 1);
      if (KeyCode(bracket) != NoKey) token = bracket;
    }
    // A token that yields NoKey, such as a zero byte, is dropped but still consumed, so the loop
    // always moves on.
    if (const KeyboardCode code = KeyCode(token); code != NoKey) codes[taken++] = code;
    text.remove_prefix(token.size());
  }
  return codes;
}

// Single-character fallbacks count as named; only codes shown in the "<#" hex form do not.
bool HasKeyName(KeyboardCode code) { return !KeyName(code).starts_with("<#"); }

std::uint16_t ParseHexWord(std::string_view text) {
  // Only the last four characters count, so "12345" reads as 0x2345; characters that are not hex
  // digits count as 0.
  const std::string_view lastFour = text.size() > 4 ? text.substr(text.size() - 4) : text;
  std::uint16_t value = 0;
  for (const char character : lastFour) {
    int digit = 0;
    if (character >= '0' && character <= '9') digit = character - '0';
    else if (character >= 'A' && character <= 'F') digit = character - 'A' + 10;
    else if (character >= 'a' && character <= 'f') digit = character - 'a' + 10;
    value = static_cast<std::uint16_t>(value << 4 | digit);
  }
  return value;
}

KeyboardCode KeyMessageToCode(const KeyPress& key) {
  const std::uint8_t scan = key.ScanCode;
  // With Alt the character is dropped, leaving the scan code alone.
  KeyboardCode code = key.Alt ? MakeCode(scan) : MakeCode(scan, key.Character);

  // Function keys: the BIOS moves F1..F10 by a fixed step for each modifier.
  if (code >= MakeCode(0x3B) && code <= MakeCode(0x44)) {
    if (key.Shift) code += 0x1900;
    if (key.Ctrl) code += 0x2300;
    if (key.Alt) code += 0x2D00;
  }
  // Up and Down with Shift get their own codes; because this runs before the Ctrl table,
  // Shift-Ctrl-Up stays 0x48E0.
  if (key.Shift) {
    if (code == MakeCode(0x48)) code = 0x48E0;
    else if (code == MakeCode(0x50)) code = 0x50E0;
  }
  if (key.Ctrl) {
    // On the digit row only scans 0x03 and 0x07 have Ctrl codes; Ctrl with any other key from 0x02
    // to 0x0B gives no key.
    if (scan == 0x03) code = 0x0300;
    else if (scan == 0x07) code = 0x071E;
    else if (scan >= 0x02 && scan <= 0x0B) code = NoKey;
  }
  // Alt with a digit-row key: scan 0x02 gives 0x7800 <Alt-1> and scan 0x0B gives 0x8100 <Alt-0>;
  // running after the Ctrl step, it wins when both are held.
  if (key.Alt && scan >= 0x02 && scan <= 0x0B) code = static_cast<KeyboardCode>(0x7800 + (scan - 2) * 0x100);
  if (key.Shift) {
    // Shift-Tab is matched as 0x0F09, so it needs the tab character in the low byte.
    if (code == 0x5300) code = 0x0700;
    else if (code == 0x5200) code = 0x0500;
    else if (code == 0x0F09) code = 0x0F00;
  }
  if (key.Ctrl) {
    static constexpr std::array<std::pair<KeyboardCode, KeyboardCode>, 12> ctrlCodes = {{
        {0x0E08, 0x0E7F}, {0x5300, 0x0600}, {0x5200, 0x0400}, {0x4700, 0x7700},
        {0x4F00, 0x7500}, {0x5100, 0x7600}, {0x4900, 0x8400}, {0x4800, 0x8DE0},
        {0x5000, 0x91E0}, {0x4B00, 0x7300}, {0x4D00, 0x7400}, {0x1C0D, 0x1C0A},
    }};
    // Only the first matching pair is applied.
    for (const auto& [plain, withCtrl] : ctrlCodes) {
      if (code == plain) {
        code = withCtrl;
        break;
      }
    }
  }
  // Alt-Space replaces whatever the steps above produced.
  if (key.Alt && scan == 0x39) code = 0x0200;
  return code;
}

}  // namespace talverin
