// Keyboard codes: the key table, names and the text form of a keyboard buffer, and the
// translation of key presses into the codes the boot manager pushes at boot.
#include "disk/keyboard_codes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <vector>

namespace talverin {
namespace {

// Codes are compared as "0x%04X" strings so that a mismatch prints both values in hex; the 8-byte
// array holds the six characters and the terminator.
std::string Hex(KeyboardCode code) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", code);
  return text;
}

// Drops zero slots, which mark unused places in a buffer, so only the keys themselves are
// compared.
std::vector<KeyboardCode> Keys(const KeyBuffer& buffer) {
  std::vector<KeyboardCode> keys;
  for (const KeyboardCode code : buffer) {
    if (code != 0) keys.push_back(code);
  }
  return keys;
}

// The codes fill the buffer from the front, and the remaining slots stay 0, the empty value.
KeyBuffer Buffer(std::initializer_list<KeyboardCode> codes) {
  KeyBuffer buffer{};
  std::copy(codes.begin(), codes.end(), buffer.begin());
  return buffer;
}

// The high byte of each code is the scan code and the low byte the character (0x1E61 is scan 0x1E
// with 'a'). Rows y and z carry scan codes 0x2C and 0x15 in the letter, capital and Ctrl groups,
// while the Alt group gives Alt-Y 0x1500 and Alt-Z 0x2C00.
TEST(KeyNameTable, RowsAtTheBordersOfEachGroupAndTheSwappedLetters) {
  struct Row {
    int index;
    KeyboardCode code;
    const char* name;
  };
  const Row rows[] = {
      {0, 0x1E61, "a"},          {24, 0x2C79, "y"},          {25, 0x157A, "z"},
      {26, 0x1E41, "A"},         {50, 0x2C59, "Y"},          {51, 0x155A, "Z"},
      {52, 0x1E01, "<Ctrl-A>"},  {76, 0x2C19, "<Ctrl-Y>"},   {77, 0x151A, "<Ctrl-Z>"},
      {78, 0x1E00, "<Alt-A>"},   {102, 0x1500, "<Alt-Y>"},   {103, 0x2C00, "<Alt-Z>"},
      {104, 0x0231, "1"},        {113, 0x0B30, "0"},         {114, 0x0300, "<Ctrl-2>"},
      {115, 0x071E, "<Ctrl-6>"}, {116, 0x7800, "<Alt-1>"},   {125, 0x8100, "<Alt-0>"},
      {126, 0x4F31, "<Num-1>"},  {135, 0x5230, "<Num-0>"},   {136, 0x3B00, "<F1>"},
      {145, 0x4400, "<F10>"},    {146, 0x5400, "<Shift-F1>"}, {155, 0x5D00, "<Shift-F10>"},
      {165, 0x6700, "<Ctrl-F10>"}, {175, 0x7100, "<Alt-F10>"}, {176, 0x0E08, "<Back>"},
      {187, 0x1C0D, "<Enter>"},  {190, 0x48E0, "<Shift-Up>"}, {191, 0x50E0, "<Shift-Down>"},
      {199, 0x8DE0, "<Ctrl-Up>"}, {203, 0x1C0A, "<Ctrl-Enter>"}, {207, 0x7200, "<Ctrl-PrtSc>"},
      {208, 0x4E2B, "<Num-+>"},  {209, 0x4A2D, "<Num-->"},    {210, 0x0200, "<Alt-Space>"},
  };
  ASSERT_EQ(KeyNameTable.size(), 211u);
  for (const Row& row : rows) {
    EXPECT_EQ(Hex(KeyNameTable[row.index].Code), Hex(row.code)) << "row " << row.index;
    EXPECT_EQ(KeyNameTable[row.index].Name, row.name) << "row " << row.index;
  }
}

// The sets catch duplicates: a repeated code or name would leave fewer than 211 entries, and a
// lookup could then return another row's value.
TEST(KeyNameTable, EveryRowConvertsBothWays) {
  std::set<KeyboardCode> codes;
  std::set<std::string_view> names;
  for (const TKeyName& row : KeyNameTable) {
    codes.insert(row.Code);
    names.insert(row.Name);
    EXPECT_EQ(KeyName(row.Code), row.Name);
    EXPECT_EQ(Hex(KeyCode(row.Name)), Hex(row.Code)) << row.Name;
    EXPECT_TRUE(HasKeyName(row.Code)) << row.Name;
  }
  EXPECT_EQ(codes.size(), 211u);
  EXPECT_EQ(names.size(), 211u);
}

TEST(KeyName, CodesOutsideTheTable) {
  // A code outside the table with a nonzero low byte is named by that character alone, so its scan
  // code is lost; a zero low byte gives the <#hhhh> form, except that 0 itself prints as <#00>.
  // HasKeyName is false for the numeric forms.
  EXPECT_EQ(KeyName(0x3B00), "<F1>");
  EXPECT_EQ(KeyName(0x0221), "!");         // the character itself
  EXPECT_EQ(KeyName(0x1579), "y");         // same character, another scan code
  EXPECT_EQ(KeyName(0x00E1), "\xE1");      // an OEM character
  EXPECT_EQ(KeyName(0x8500), "<#8500>");   // F11 as the BIOS reports it
  EXPECT_EQ(KeyName(0x0100), "<#0100>");
  EXPECT_EQ(KeyName(0x0000), "<#00>");
  EXPECT_TRUE(HasKeyName(0x0221));
  EXPECT_FALSE(HasKeyName(0x8500));
  EXPECT_FALSE(HasKeyName(0x0000));
}

TEST(KeyCode, NamesNumbersAndSingleCharacters) {
  struct Case {
    std::string name;
    KeyboardCode code;
  };
  // Bracketed text must match a table name exactly or be <#hhhh>; any other bracketed text, the
  // empty string and NUL give 0. A single character without a row maps to the code of the key that
  // types it on a PC keyboard, with scan code 0 where no key does.
  const Case cases[] = {
      {"<Ctrl-C>", 0x2E03},
      {"<ctrl-c>", 0},  // names are case-sensitive
      {"<F11>", 0},     // bracketed, not in the table
      {"<Enter", 0},
      {"", 0},
      {"<#8500>", 0x8500},
      {"<#85ab>", 0x85AB},
      {"<#85>", 0},      // the numeric form has four digits
      {"<#8500 >", 0},
      {"<#zz12>", 0x0012},  // other characters count as 0
      // Characters without a row give the code of the PC keyboard, so they survive files.
      {" ", 0x3920},
      {"!", 0x0221},
      {":", 0x273A},
      {"\\", 0x2B5C},
      {"<", 0x333C},
      {">", 0x343E},
      {"~", 0x297E},
      {"\x84", 0x0084},  // no key of the PC keyboard types it: scan code 0
      {"\t", 0x0009},
      {std::string(1, '\0'), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(KeyCode(c.name)), Hex(c.code)) << "\"" << c.name << "\"";
}

TEST(ParseHexWord, LastFourCharacters) {
  // Only the last four characters count, each worth its hex digit or 0 if it is not one: "12345"
  // keeps "2345", while "G1" reads as 0,1 and "1G" as 1,0, giving 0x0001 and 0x0010.
  EXPECT_EQ(ParseHexWord(""), 0);
  EXPECT_EQ(ParseHexWord("1"), 0x0001);
  EXPECT_EQ(ParseHexWord("abCD"), 0xABCD);
  EXPECT_EQ(ParseHexWord("12345"), 0x2345);
  EXPECT_EQ(ParseHexWord("G1"), 0x0001);
  EXPECT_EQ(ParseHexWord("1G"), 0x0010);
  EXPECT_EQ(ParseHexWord("\xFF\xFF"), 0x0000);
}

TEST(KeyBufferText, NamesJoinedAndZerosSkipped) {
  // Each nonzero slot becomes its KeyName, and the names are joined with no separator, so a zero
  // between keys leaves no trace.
  EXPECT_EQ(KeyBufferText(Buffer({0x1E61, 0, 0x1C0D})), "a<Enter>");
  EXPECT_EQ(KeyBufferText(Buffer({0, 0, 0x8500, 0, 0x0221})), "<#8500>!");
  EXPECT_EQ(KeyBufferText(Buffer({})), "");
}

TEST(ParseKeyBuffer, TokensAndLimits) {
  // Each token is a bracketed name or a single character and fills the next slot; "x" becomes
  // 0x2D78.
  EXPECT_EQ(ParseKeyBuffer("<Ctrl-C>x<Esc>"), Buffer({0x2E03, 0x2D78, 0x011B}));
  KeyBuffer sixteen;
  sixteen.fill(0x1E61);
  // Tokens beyond the buffer's length are dropped, so twenty "a" give 0x1E61 in every slot.
  EXPECT_EQ(ParseKeyBuffer(std::string(20, 'a')), sixteen);
  EXPECT_EQ(ParseKeyBuffer(""), Buffer({}));
  EXPECT_EQ(ParseKeyBuffer("<#8500>a"), Buffer({0x8500, 0x1E61}));
  // The embedded NUL takes no slot, so "b" lands right after "a".
  EXPECT_EQ(ParseKeyBuffer(std::string("a\0b", 3)), Buffer({0x1E61, 0x3062}));
}

// A "<" that opens no key name is the "<" key: a typed "<" must not take the keys after it
// down with it, as in a command pushed into the booted system.
TEST(ParseKeyBuffer, LessThanSignThatOpensNoName) {
  EXPECT_EQ(ParseKeyBuffer("<"), Buffer({0x333C}));
  // The first '<' is a key of its own, and the following "<Enter>" is read as a name.
  EXPECT_EQ(ParseKeyBuffer("<<Enter>"), Buffer({0x333C, 0x1C0D}));
  // With no closing '>' the '<' is a single key, and y and z keep their own slots.
  EXPECT_EQ(ParseKeyBuffer("x<yz"), Buffer({0x2D78, 0x333C, 0x2C79, 0x157A}));
  // Bracketed text that KeyCode rejects is typed out as its characters: "<F11>" becomes '<', 'F',
  // '1', '1', '>', and "<#0000>" is handled the same way because its value, 0, is the empty slot.
  EXPECT_EQ(ParseKeyBuffer("<F11>"), Buffer({0x333C, 0x2146, 0x0231, 0x0231, 0x343E}));
  EXPECT_EQ(ParseKeyBuffer("<#0000>"), Buffer({0x333C, 0x0423, 0x0B30, 0x0B30, 0x0B30, 0x0B30, 0x343E}));
  EXPECT_EQ(ParseKeyBuffer("sort <a<Enter>"),
            Buffer({0x1F73, 0x186F, 0x1372, 0x1474, 0x3920, 0x333C, 0x1E61, 0x1C0D}));
}

TEST(KeyBufferRoundTrip, EveryTableKeyAndTheCharactersOfACommandLine) {
  // Rows go in chunks of KeyBufferLength; the last chunk is partly empty, and those slots are
  // skipped by KeyBufferText and left as zeros by ParseKeyBuffer.
  for (std::size_t first = 0; first < KeyNameTable.size(); first += KeyBufferLength) {
    KeyBuffer buffer{};
    for (std::size_t i = 0; i < KeyBufferLength && first + i < KeyNameTable.size(); ++i) {
      buffer[i] = KeyNameTable[first + i].Code;
    }
    EXPECT_EQ(ParseKeyBuffer(KeyBufferText(buffer)), buffer) << KeyBufferText(buffer);
  }
  // What the capture field stores for "dir c:\ /p <" and Enter on a PC keyboard.
  const KeyBuffer command = Buffer({0x2064, 0x1769, 0x1372, 0x3920, 0x2E63, 0x273A, 0x2B5C, 0x3920, 0x352F,
                                    0x1970, 0x3920, 0x333C, 0x1C0D, 0x8500, 0x0084, 0x4E2B});
  // The '<' key followed by Enter reads as "<<Enter>", the case the previous test checks; 0x8500
  // becomes its numeric form and 0x0084 the raw character.
  EXPECT_EQ(KeyBufferText(command), "dir c:\\ /p <<Enter><#8500>\x84<Num-+>");
  EXPECT_EQ(ParseKeyBuffer(KeyBufferText(command)), command);
}

TEST(KeyBufferRoundTrip, CharacterFromAnotherLayoutKeepsItsCharacter) {
  // "/" as Shift+7 of a German layout: the text holds only the character, which comes back
  // with the scan code of the PC keyboard.
  EXPECT_EQ(Keys(ParseKeyBuffer(KeyBufferText(Buffer({0x082F})))), std::vector<KeyboardCode>{0x352F});
}

TEST(KeyMessageToCode, KeysAndModifiers) {
  struct Case {
    const char* what;
    KeyPress key;
    KeyboardCode code;
  };
  // Where modifiers combine, one of them wins: Shift+Ctrl+Up and Shift+Ctrl+Del match their Shift
  // forms, Ctrl+Alt+1 matches Alt+1, and Ctrl+1 and Ctrl+0 give 0, no code at all.
  const Case cases[] = {
      {"a", {.ScanCode = 0x1E, .Character = 'a'}, 0x1E61},
      {"Shift+1", {.ScanCode = 0x02, .Character = '!', .Shift = true}, 0x0221},
      {"Ctrl+A", {.ScanCode = 0x1E, .Character = 0x01, .Ctrl = true}, 0x1E01},
      {"Alt+A", {.ScanCode = 0x1E, .Character = 'a', .Alt = true}, 0x1E00},
      {"F1", {.ScanCode = 0x3B}, 0x3B00},
      {"Shift+F1", {.ScanCode = 0x3B, .Shift = true}, 0x5400},
      {"Ctrl+F10", {.ScanCode = 0x44, .Ctrl = true}, 0x6700},
      {"Alt+F1", {.ScanCode = 0x3B, .Alt = true}, 0x6800},
      {"Shift+Ctrl+Alt+F10", {.ScanCode = 0x44, .Shift = true, .Ctrl = true, .Alt = true}, 0xAD00},
      {"F11", {.ScanCode = 0x57}, 0x5700},
      {"Shift+Up", {.ScanCode = 0x48, .Shift = true}, 0x48E0},
      {"Shift+Down", {.ScanCode = 0x50, .Shift = true}, 0x50E0},
      {"Ctrl+Up", {.ScanCode = 0x48, .Ctrl = true}, 0x8DE0},
      {"Shift+Ctrl+Up", {.ScanCode = 0x48, .Shift = true, .Ctrl = true}, 0x48E0},
      {"Ctrl+1", {.ScanCode = 0x02, .Character = '1', .Ctrl = true}, 0x0000},
      {"Ctrl+2", {.ScanCode = 0x03, .Ctrl = true}, 0x0300},
      {"Ctrl+6", {.ScanCode = 0x07, .Character = 0x1E, .Ctrl = true}, 0x071E},
      {"Ctrl+0", {.ScanCode = 0x0B, .Ctrl = true}, 0x0000},
      {"Alt+1", {.ScanCode = 0x02, .Character = '1', .Alt = true}, 0x7800},
      {"Alt+0", {.ScanCode = 0x0B, .Alt = true}, 0x8100},
      {"Ctrl+Alt+1", {.ScanCode = 0x02, .Ctrl = true, .Alt = true}, 0x7800},
      {"Shift+Del", {.ScanCode = 0x53, .Shift = true}, 0x0700},
      {"Shift+Ctrl+Del", {.ScanCode = 0x53, .Shift = true, .Ctrl = true}, 0x0700},
      {"Shift+Ins", {.ScanCode = 0x52, .Shift = true}, 0x0500},
      {"Shift+Tab", {.ScanCode = 0x0F, .Character = 0x09, .Shift = true}, 0x0F00},
      {"Ctrl+Back", {.ScanCode = 0x0E, .Character = 0x08, .Ctrl = true}, 0x0E7F},
      {"Ctrl+Del", {.ScanCode = 0x53, .Ctrl = true}, 0x0600},
      {"Ctrl+Ins", {.ScanCode = 0x52, .Ctrl = true}, 0x0400},
      {"Ctrl+Home", {.ScanCode = 0x47, .Ctrl = true}, 0x7700},
      {"Ctrl+End", {.ScanCode = 0x4F, .Ctrl = true}, 0x7500},
      {"Ctrl+PgDn", {.ScanCode = 0x51, .Ctrl = true}, 0x7600},
      {"Ctrl+PgUp", {.ScanCode = 0x49, .Ctrl = true}, 0x8400},
      {"Ctrl+Down", {.ScanCode = 0x50, .Ctrl = true}, 0x91E0},
      {"Ctrl+Left", {.ScanCode = 0x4B, .Ctrl = true}, 0x7300},
      {"Ctrl+Right", {.ScanCode = 0x4D, .Ctrl = true}, 0x7400},
      {"Ctrl+Enter", {.ScanCode = 0x1C, .Character = 0x0D, .Ctrl = true}, 0x1C0A},
      {"Alt+Space", {.ScanCode = 0x39, .Character = ' ', .Alt = true}, 0x0200},
      {"Space", {.ScanCode = 0x39, .Character = ' '}, 0x3920},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(KeyMessageToCode(c.key)), Hex(c.code)) << c.what;
  // F11 gives 0x5700, which is also the table's Shift-F4: Shift-F1 is 0x5400 and 0x5700 is three
  // steps further, so the name reports Shift-F4.
  EXPECT_EQ(KeyName(KeyMessageToCode({.ScanCode = 0x57})), "<Shift-F4>");
}

}  // namespace
}  // namespace talverin
