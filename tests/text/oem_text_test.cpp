// Conversion of OEM texts (code page 437, "~" accelerators) to window and terminal text and
// back.
#include "text/oem_text.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace talverin {
namespace {

std::string AllBytes() {
  std::string bytes;
  for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
  return bytes;
}

struct Conversion {
  std::string from;
  std::string to;
};

TEST(ToWindowText, AcceleratorAndCharacters) {
  const Conversion cases[] = {
      {"~H~elp", "&Help"},
      {"Keyboard Bu~f~fer", "Keyboard Bu&ffer"},
      {"~~Help", "~~Help"},    // the second tilde is the first character after the first
      {"~~~", "~~~"},
      {"~He~lp", "~He~lp"},    // two characters between the tildes
      {"a~", "a~"},
      {"~", "~"},
      {"~H~e~l~p", "&He~l~p"}, // only the first pair
      {"Save & Exit", "Save & Exit"},
      {"\x84\x94\x81\xE1", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},  // äöüß
      {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},  // ╔═╗
      {"\xF9", "\xC2\xB7"},                                      // the partition map's dot: ·
      {"\xFA", "\xE2\x88\x99"},                                  // ∙, so that 0xFA stays 0xFA
      // The dot's position is taken after the tilde went.
      {"~A~\xF9", "&A\xC2\xB7"},
      {"\xF9~A~\xF9X", "\xC2\xB7&A\xC2\xB7X"},
      {"~\xF9~", "&\xC2\xB7"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Conversion& c : cases) EXPECT_EQ(ToWindowText(c.from), c.to) << c.from;
}

TEST(ToOemText, AcceleratorAndCharacters) {
  const Conversion cases[] = {
      {"&Help", "~H~elp"},
      {"A&", "A&"},
      {"& B", "& B"},
      {"&&", "~&~"},
      {"a & b &c", "a & b &c"},       // only the first "&" is looked at
      {"&\xC3\x84pfel", "~\x8E~pfel"}, // the accelerator is a whole character: Äpfel
      {"\xC2\xB7", "\xF9"},
      {"\xE2\x88\x99", "\xFA"},
      {"\xE2\x95\x94", "\xC9"},
      {"\xE2\x82\xAC 5", "? 5"},       // € has no place in the code page
      {"\xF0\x9F\x98\x80", "?"},       // nor has an emoji
      // Broken UTF-8: one "?" for each broken piece, the rest of the text kept.
      {"a\xFFz", "a?z"},
      {"a\xC3", "a?"},
      {"\xE2\x82z", "?z"},
      {"\xC0\xAF", "??"},              // overlong "/"
      {"\xED\xA0\x80", "???"},         // a surrogate
      {"\xF4\x90\x80\x80", "????"},    // above U+10FFFF
      {"&\xFF", "~?~"},
      {"&\xE2\x82", "~?~"},
  };
  for (const Conversion& c : cases) EXPECT_EQ(ToOemText(c.from), c.to) << c.from;
}

TEST(OemText, EveryByteComesBack) {
  const std::string bytes = AllBytes();
  EXPECT_EQ(FromConsoleText(ToConsoleText(bytes)), bytes);
  for (const char byte : bytes) {
    const std::string one(1, byte);
    EXPECT_EQ(ToOemText(ToWindowText(one)), one) << static_cast<int>(static_cast<unsigned char>(byte));
  }
  EXPECT_EQ(ToOemText(ToWindowText("~O~pening \xF9\xFA\xB0")), "~O~pening \xF9\xFA\xB0");
}

TEST(OemText, ConsoleTextAgreesWithIconv) {
  testing::TempDir folder;
  const std::string bytes = AllBytes();
  testing::WriteFileBytes(folder / "cp437", std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  const testing::CommandResult iconv =
      testing::RunCommand("iconv -f CP437 -t UTF-8 " + testing::Quote((folder / "cp437").string()));
  ASSERT_EQ(iconv.exitCode, 0) << iconv.output;
  // The same apart from the two dots, which trade places.
  std::string expected = iconv.output;
  const std::string bulletOperator = "\xE2\x88\x99", middleDot = "\xC2\xB7";
  const std::size_t bullet = expected.find(bulletOperator);
  ASSERT_NE(bullet, std::string::npos);
  expected.replace(bullet, bulletOperator.size(), middleDot);
  const std::size_t dot = expected.find(middleDot, bullet + middleDot.size());
  ASSERT_NE(dot, std::string::npos);
  expected.replace(dot, middleDot.size(), bulletOperator);
  EXPECT_EQ(ToConsoleText(bytes), expected);
}

TEST(OemText, ConsoleHasNoAccelerators) {
  EXPECT_EQ(ToConsoleText("~H~elp \xF9"), "~H~elp \xC2\xB7");
  EXPECT_EQ(FromConsoleText("&Help \xC2\xB7 \xC3\xBC"), "&Help \xF9 \x81");
}

}  // namespace
}  // namespace talverin
