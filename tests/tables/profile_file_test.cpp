// The INI layer of the table files: private-profile behaviour over SimpleIni (names without
// case, trimmed values, defaults, numbers, edits that keep the rest of the file, CR LF).
#include <gtest/gtest.h>

#include <fstream>

#include "support/test_support.h"
#include "tables/profile_file.h"

namespace talverin {
namespace {

using testing::TempDir;

// Reads the saved file as raw bytes, so the assertions see CR LF pairs and bytes above 0x7F
// exactly as they were written.
std::string Text(const std::filesystem::path& file) {
  const auto bytes = testing::ReadFileBytes(file);
  return {bytes.begin(), bytes.end()};
}

// Binary mode keeps LF-only inputs free of any newline translation before they reach the loader.
// Truncation keeps an earlier, longer content from lingering past the new text.
void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// Each test gets a fresh temporary folder and a ProfileFile that has loaded nothing. file_ is only
// a path until a test writes to it.
class ProfileFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // dir_ must stay declared above file_, because members are initialised in declaration order and
  // file_ is built from dir_.
  std::filesystem::path file_ = dir_ / "table.ini";
  ProfileFile profile_;
};

// Section and key names match whatever their letter case, and bytes above 0x7F in them are
// compared as they are. A value loses the spaces and tabs around it but keeps inner runs. An empty
// value is still present, so it beats the fallback, while a missing key or section gives the
// fallback.
TEST_F(ProfileFileTest, NamesWithoutCaseValuesTrimmedBytesAsTheyAre) {
  WriteText(file_, "[Sec\x81tion One]\r\n  Key \xF9 = \t value with  inner  spaces \t\r\nEmpty=\r\n");
  ASSERT_TRUE(profile_.Load(file_));
  EXPECT_EQ(profile_.GetString("sec\x81TION one", "KEY \xF9"), "value with  inner  spaces");
  EXPECT_EQ(profile_.GetString("Sec\x81tion One", "Empty", "fallback"), "");
  EXPECT_EQ(profile_.GetString("Sec\x81tion One", "Missing", "fallback"), "fallback");
  EXPECT_EQ(profile_.GetString("Missing", "Key \xF9", "fallback"), "fallback");
}

TEST_F(ProfileFileTest, RepeatedKeysReadAsTheFirstAndQuotesAreDropped) {
  WriteText(file_,
            "[S]\r\nKey=first\r\nkey=second\r\nN=3\r\nN=4\r\n"
            "Double=\"  spaced  \"\r\nSingle='x'\r\nOpen=\"x\r\nMixed=\"x'\r\nLone=\"\r\nInner=a\"b\"\r\n"
            "Number=\"12\"\r\n[s]\r\nKEY=third\r\nOnly=later section\r\n");
  ASSERT_TRUE(profile_.Load(file_));
  // Key=first, key=second and KEY=third in the later [s] all name one key, and reading returns the
  // first of them.
  EXPECT_EQ(profile_.GetString("S", "Key"), "first");
  EXPECT_EQ(profile_.GetInteger("S", "N", -1), 3);
  // Only a matching pair of quotes standing at both ends is removed, keeping the spaces inside. An
  // unmatched, mixed, lone or inner quote stays part of the text.
  EXPECT_EQ(profile_.GetString("S", "Double"), "  spaced  ");
  EXPECT_EQ(profile_.GetString("S", "Single"), "x");
  EXPECT_EQ(profile_.GetString("S", "Open"), "\"x");
  EXPECT_EQ(profile_.GetString("S", "Mixed"), "\"x'");
  EXPECT_EQ(profile_.GetString("S", "Lone"), "\"");
  EXPECT_EQ(profile_.GetString("S", "Inner"), "a\"b\"");
  // Quotes are removed before parsing, so "12" reads as the number 12.
  EXPECT_EQ(profile_.GetInteger("S", "Number", -1), 12);
  // Writing a repeated key leaves one line, where the first stood.
  profile_.SetString("S", "KEY", "new");
  EXPECT_EQ(profile_.GetString("S", "Key"), "new");
  profile_.SetString("S", "N", "5");
  profile_.DeleteKey("S", "Double");
  ASSERT_TRUE(profile_.Save(file_));
  const std::string text = Text(file_);
  // "[S]\r\n" is five bytes, so the section must start directly with Key=new, then N=5. Single='x'
  // follows at once because Double, which stood between N and Single, was deleted.
  EXPECT_EQ(text.find("Key=new\r\nN=5\r\nSingle='x'\r\n"), text.find("[S]\r\n") + 5) << text;
  EXPECT_EQ(text.find("second"), std::string::npos) << text;
  // The missing "third" shows that [s] counts as the same section as [S], so its KEY line is one
  // of the repeats the write removed.
  EXPECT_EQ(text.find("third"), std::string::npos) << text;
  EXPECT_EQ(text.find("Double"), std::string::npos) << text;
}

// A value that loading would trim or unquote is saved inside double quotes. The second ProfileFile
// proves that every value reads back unchanged.
TEST_F(ProfileFileTest, ValuesThatWouldNotReadBackAreWrittenInQuotes) {
  const std::string values[] = {" leading", "trailing ", "\ttab", "\"quoted\"", "'single'", "\"", "'", "a\"b\"",
                                "\"x'", "plain", "", "in ner"};
  for (std::size_t i = 0; i < std::size(values); ++i) profile_.SetString("S", "K" + std::to_string(i), values[i]);
  ASSERT_TRUE(profile_.Save(file_));
  const std::string text = Text(file_);
  EXPECT_NE(text.find("K0=\" leading\"\r\n"), std::string::npos) << text;
  // A value that already has quotes gets one more pair outside them, so loading strips only the
  // outer pair.
  EXPECT_NE(text.find("K3=\"\"quoted\"\"\r\n"), std::string::npos) << text;
  // Plain text, the empty value and a value with only inner spaces are written without quotes.
  EXPECT_NE(text.find("K9=plain\r\nK10=\r\nK11=in ner\r\n"), std::string::npos) << text;
  ProfileFile again;
  ASSERT_TRUE(again.Load(file_));
  for (std::size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(again.GetString("S", "K" + std::to_string(i)), values[i]);
}

// Numbers are decimal, with an optional sign, surrounding spaces and leading zeros, and they must
// fit a 32-bit signed integer. 2147483647 reads, but 2147483648 gives the fallback. Trailing text,
// a hex prefix, a lone sign, an empty value or a missing key also give the fallback.
TEST_F(ProfileFileTest, NumbersAreWholeDecimalValuesElseTheFallback) {
  WriteText(file_,
            "[N]\nplain=42\nsigned=-17\nplus=+5\nspaced=  8  \nempty=\nword=abc\ntrailing=12abc\nhex=0x10\n"
            "big=2147483647\ntoobig=2147483648\nhuge=99999999999999999999999\nminus=-\nzeros=007\n");
  ASSERT_TRUE(profile_.Load(file_));
  EXPECT_EQ(profile_.GetInteger("N", "plain", -1), 42);
  EXPECT_EQ(profile_.GetInteger("N", "signed", -1), -17);
  EXPECT_EQ(profile_.GetInteger("N", "plus", -1), 5);
  EXPECT_EQ(profile_.GetInteger("N", "spaced", -1), 8);
  EXPECT_EQ(profile_.GetInteger("N", "zeros", -1), 7);
  EXPECT_EQ(profile_.GetInteger("N", "big", -1), 2147483647);
  for (const char* key : {"empty", "word", "trailing", "hex", "toobig", "huge", "minus", "missing"}) {
    EXPECT_EQ(profile_.GetInteger("N", key, -1), -1) << key;
  }
}

// The input uses LF only and the output uses CR LF throughout, with a blank line written before
// each section after the first. The comment above C comes back with a blank line before it. The
// [Second] section disappears together with its lines.
TEST_F(ProfileFileTest, EditsKeepTheRestOfTheFileAndSaveWithCrLf) {
  WriteText(file_,
            "; a comment\n\n[First]\nA=1\nB=2\n; about C\nC=3\n[Second]\nX=y\n[Third]\nZ=z\n");
  ASSERT_TRUE(profile_.Load(file_));
  profile_.SetString("first", "b", "two");   // existing key: updated where it is
  profile_.SetString("First", "D", "4");     // new key: at the end of its section
  profile_.DeleteKey("FIRST", "A");
  profile_.DeleteSection("second");
  profile_.SetString("Fourth", "New", "v");  // new section: at the end of the file
  ASSERT_TRUE(profile_.Save(file_));
  EXPECT_EQ(Text(file_),
            "; a comment\r\n\r\n[First]\r\nB=two\r\n\r\n; about C\r\nC=3\r\nD=4\r\n\r\n"
            "[Third]\r\nZ=z\r\n\r\n[Fourth]\r\nNew=v\r\n");
  // Deleting what is not there changes nothing.
  ProfileFile again;
  ASSERT_TRUE(again.Load(file_));
  again.DeleteKey("Nothing", "here");
  again.DeleteSection("Nothing");
  ASSERT_TRUE(again.Save(dir_ / "copy.ini"));
  EXPECT_EQ(Text(dir_ / "copy.ini"), Text(file_));
}

// A failed load leaves nothing readable, so the lookups fall back.
TEST_F(ProfileFileTest, MissingOversizedAndBinaryFilesReadAsEmpty) {
  EXPECT_FALSE(profile_.Load(dir_ / "missing.ini"));
  EXPECT_EQ(profile_.GetString("A", "B", "d"), "d");

  {
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out << "[A]\nB=x\n";
    // The header comes on top of exactly ProfileFileSizeLimit spaces, so the file is surely past
    // the limit.
    out << std::string(ProfileFileSizeLimit, ' ');
  }
  EXPECT_FALSE(profile_.Load(file_));
  EXPECT_EQ(profile_.GetString("A", "B", "d"), "d");

  // Loading replaces what an earlier load read.
  WriteText(file_, "[A]\nB=x\n");
  ASSERT_TRUE(profile_.Load(file_));
  EXPECT_EQ(profile_.GetString("A", "B", "d"), "x");
  std::string binary = "[A]\nC=y\n";
  // Multiplying by 7 and casting to char cycles through byte values, zero and control bytes
  // included. The result of Load is not checked. The test only checks that B from the earlier load
  // is gone, that C=y before the binary tail still reads, and that saving still succeeds.
  for (int i = 0; i < 2048; ++i) binary += static_cast<char>(i * 7);
  WriteText(file_, binary);
  profile_.Load(file_);
  EXPECT_EQ(profile_.GetString("A", "B", "d"), "d");
  EXPECT_EQ(profile_.GetString("A", "C", "d"), "y");
  ASSERT_TRUE(profile_.Save(dir_ / "binary.ini"));

  // A folder cannot be saved over.
  EXPECT_FALSE(profile_.Save(dir_.path()));
}

}  // namespace
}  // namespace talverin
