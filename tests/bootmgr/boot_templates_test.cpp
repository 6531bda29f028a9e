// The embedded boot-code images and the failures of loading them.
#include <gtest/gtest.h>

#include <vector>

#include "bootmgr/boot_templates.h"
#include "disk/byte_order.h"
#include "model/track0.h"
#include "support/test_support.h"

namespace talverin {
namespace {

// Reads an image that the build assembled into the folder named by TALVERIN_GENERATED_DIR, so the
// tests compare LoadTemplate against the build's own output.
std::vector<std::uint8_t> AssembledImage(const char* name) {
  return testing::ReadFileBytes(std::filesystem::path(TALVERIN_GENERATED_DIR) / name);
}

// A resource in the embedded format: optional tag, byte count, one word per byte.
std::vector<std::uint8_t> MakeResource(std::optional<std::uint16_t> tag, std::size_t bytes, std::uint8_t fill = 0x90) {
  std::vector<std::uint8_t> resource;
  // Writes each value low byte first. For example, tag 12 becomes 0x0C 0x00 and a count of 513
  // becomes 0x01 0x02. Each content byte takes a whole word, so a 100-byte resource with a tag is
  // 4 + 200 bytes long.
  auto word = [&](std::uint16_t value) {
    resource.push_back(static_cast<std::uint8_t>(value));
    resource.push_back(static_cast<std::uint8_t>(value >> 8));
  };
  if (tag) word(*tag);
  word(static_cast<std::uint16_t>(bytes));
  for (std::size_t i = 0; i < bytes; ++i) word(fill);
  return resource;
}

class TemplateSeam : public ::testing::Test {
 protected:
  // An empty function restores the default source, so that later tests load the embedded resources
  // again.
  void TearDown() override { SetTemplateResourceSource({}); }
  // Replaces one resource; the others stay the embedded ones. nullopt: the resource is missing.
  void Replace(int id, std::optional<std::vector<std::uint8_t>> resource) {
    // The span that the lambda returns points into this member, so the member must outlive every
    // load made through the source. A later Replace overwrites it.
    replacement_ = std::move(resource);
    SetTemplateResourceSource([this, id](int wanted) -> std::optional<std::span<const std::uint8_t>> {
      // Every other id still comes from the embedded resources, so only the replaced template
      // differs.
      if (wanted != id) return EmbeddedTemplateResource(wanted);
      if (!replacement_) return std::nullopt;
      return std::span<const std::uint8_t>(*replacement_);
    });
  }
  std::optional<std::vector<std::uint8_t>> replacement_;
};

TEST(BootTemplates, LoadTheAssembledImagesWithinTheirLimits) {
  struct Case {
    BootTemplate which;
    const char* file;
    std::size_t limit;
  };
  for (const Case& c : {Case{BootTemplate::NeutralCode, "neutral_code.bin", 432},
                        Case{BootTemplate::Loader, "loader.bin", 432},
                        Case{BootTemplate::MainCode, "main_code.bin", 5117}}) {
    const auto image = AssembledImage(c.file);
    ASSERT_FALSE(image.empty()) << c.file;
    EXPECT_LE(image.size(), c.limit) << c.file;
    // The 0xEE fill marks bytes that LoadTemplate never wrote. This buffer has room for the
    // largest limit, 5117.
    std::vector<std::uint8_t> buffer(5120, 0xEE);
    EXPECT_EQ(LoadTemplate(c.which, buffer), image.size()) << c.file;
    EXPECT_TRUE(std::equal(image.begin(), image.end(), buffer.begin())) << c.file;
    EXPECT_EQ(buffer[image.size()], 0xEE) << "nothing copied past the image";

    // One byte short of the image: nothing is copied.
    std::vector<std::uint8_t> tight(image.size() - 1, 0xEE);
    // Loading is all-or-nothing: a buffer that is too small gives 0, and every byte keeps its
    // fill.
    EXPECT_EQ(LoadTemplate(c.which, tight), 0u) << c.file;
    EXPECT_TRUE(std::all_of(tight.begin(), tight.end(), [](std::uint8_t b) { return b == 0xEE; }));
  }
  const auto loader = AssembledImage("loader.bin");
  // Offset 5 of the current loader holds 12, the value LoaderVersion reports after an install in
  // the bootstrap tests.
  EXPECT_EQ(loader[3], 'C');
  EXPECT_EQ(loader[4], 'e');
  EXPECT_EQ(loader[5], 12);
}

TEST_F(TemplateSeam, WrongTagOrMissingResourceEndsTheProcessWith216) {
  // Template 2 takes tag 12 and template 3 takes tag 20, as the cases below show. Tag 13 is
  // therefore wrong for template 2, and at 362 tag 12 is wrong for template 3.
  Replace(2, MakeResource(13, 100));
  // EXPECT_EXIT runs the check in a child process and matches the message as a regular expression
  // against what the child wrote to stderr.
  EXPECT_EXIT(CheckTemplates(), ::testing::ExitedWithCode(216), "Runtime error 216\nboot-code template 2 has the wrong format");
  Replace(3, std::nullopt);
  EXPECT_EXIT(CheckTemplates(), ::testing::ExitedWithCode(216), "Runtime error 216\nboot-code template 3 is missing");
  Replace(3, MakeResource(12, 100));
  EXPECT_EXIT(CheckTemplates(), ::testing::ExitedWithCode(216), "template 3 has the wrong format");
}

TEST_F(TemplateSeam, ImagesOverTheirBufferEndTheWriterWith204AndWriteNothing) {
  testing::TempDir dir;
  const auto image = dir / "disk.img";
  testing::MakeImage(image, 8 * 1024 * 1024);
  testing::UseDisks({image.string()});
  // Each of these resources has its right tag, or none for template 1, but is one byte over its
  // buffer: 513 > 512, and 5121 > 5120.
  Replace(2, MakeResource(12, 513));
  EXPECT_EXIT(WriteLoader(0x80), ::testing::ExitedWithCode(204), "Runtime error 204");
  Replace(3, MakeResource(20, 5121));
  EXPECT_EXIT(WriteMainCode(0x80), ::testing::ExitedWithCode(204), "Runtime error 204");
  Replace(1, MakeResource(std::nullopt, 513));
  EXPECT_EXIT(WriteStandardCode(0x80, 0), ::testing::ExitedWithCode(204), "Runtime error 204");
  // The child shares the image file, so any write before the exit would show up here. Sectors 0
  // and 7 are still all zero.
  EXPECT_EQ(testing::ReadImageSector(image, 0), SectorBuffer{});
  EXPECT_EQ(testing::ReadImageSector(image, 7), SectorBuffer{});
}

TEST_F(TemplateSeam, ProgramStartUpChecksTheTemplates) {
  // The program's own start-up reaches the same check: a good build starts and ends with 0.
  const auto result = testing::RunCommand("TALVERIN_DISKS= " TALVERIN_PROGRAM);
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
}  // namespace talverin
