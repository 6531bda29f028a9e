// The entry chooses the mode: a command-line run never loads the window system, and without
// switches and without a display the program says why and shows the usage text.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace talverin {
namespace {

using testing::Quote;
using testing::RunCommand;
using testing::TempDir;

std::string Start(const TempDir& dir, const std::filesystem::path& image) {
  return "env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=" + Quote(dir.path().string()) +
         " TALVERIN_DISKS=" + Quote(image.string()) + " TALVERIN_FLOPPIES= ";
}

TEST(ProgramEntry, WithoutSwitchesOrDisplaySaysWhyAndShowsTheUsage) {
  TempDir dir;
  const auto image = dir / "disk.img";
  testing::MakeImage(image, 32 << 20);
  // Standard error alone, then both: the reason is one line there, the usage text follows.
  const auto reason = RunCommand("(" + Start(dir, image) + TALVERIN_PROGRAM " 2>&1 >/dev/null)");
  EXPECT_EQ(reason.exitCode, 0);
  EXPECT_EQ(reason.output, "talverin: the window mode needs a display (DISPLAY or WAYLAND_DISPLAY)\n");
  const auto result = RunCommand(Start(dir, image) + TALVERIN_PROGRAM);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.output.find(" [/Install[,HDDn]]"), std::string::npos) << result.output;
}

// The dynamic loader's own record of what it mapped: no Qt library in a command-line run,
// with or without a display.
TEST(ProgramEntry, CommandLineRunMapsNoQtLibrary) {
  TempDir dir;
  const auto image = dir / "disk.img";
  testing::MakeImage(image, 32 << 20);
  for (const std::string display : {"", "DISPLAY=:99 "}) {
    const auto result =
        RunCommand(Start(dir, image) + display + "LD_DEBUG=files " TALVERIN_PROGRAM " /Status 2>&1 | grep -c 'libQt'");
    EXPECT_EQ(result.output, "0\n") << display;
  }
}

}  // namespace
}  // namespace talverin
