// What `cmake --install` puts down: a bin/talverin that runs (it finds its disk library through
// the link) and a manual page that renders without warnings.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace talverin {
namespace {

using testing::Quote;
using testing::RunCommand;

TEST(Install, ProgramLinkAndManualPage) {
  testing::TempDir prefix;
  // The build tree is the parent of TALVERIN_GENERATED_DIR, so the install copies whatever tree
  // built these tests into a fresh temporary prefix.
  const std::filesystem::path build = std::filesystem::path(TALVERIN_GENERATED_DIR).parent_path();
  const auto installed = RunCommand("cmake --install " + Quote(build.string()) + " --prefix " + Quote(prefix.path().string()));
  ASSERT_EQ(installed.exitCode, 0) << installed.output;

  EXPECT_TRUE(std::filesystem::is_symlink(prefix / "bin/talverin"));
  EXPECT_TRUE(std::filesystem::exists(prefix / "libexec/talverin/VEZev.dll"));
  const auto image = prefix / "disk.img";
  // 16 << 20 is 16 MiB, 16,777,216 bytes.
  testing::MakeImage(image, std::uint64_t{16} << 20);
  // TALVERIN_FLOPPIES is set empty and TALVERIN_DISKS names only the image, so /Status sees one
  // blank hard disk and no floppy, and its output is fixed.
  const auto run = RunCommand("TALVERIN_FLOPPIES= TALVERIN_DISKS=" + Quote(image.string()) + " " +
                              Quote((prefix / "bin/talverin").string()) + " /Status");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "TALVERIN Setup for Linux, version 1.0\n\nTALVERIN is not installed.\n");

  // talverin-undo beside it, found through its own link.
  EXPECT_TRUE(std::filesystem::is_symlink(prefix / "bin/talverin-undo"));
  const auto listing = RunCommand("XDG_STATE_HOME=" + Quote((prefix / "state").string()) + " " +
                                  Quote((prefix / "bin/talverin-undo").string()));
  EXPECT_EQ(listing.exitCode, 0);
  // XDG_STATE_HOME points inside the prefix, so the undo directory is looked for at
  // state/talverin/undo, which the test never creates.
  EXPECT_EQ(listing.output, "No undo files in " + (prefix / "state/talverin/undo").string() + ".\n");

  for (const char* name : {"talverin.1", "talverin-undo.1"}) {
    const auto page = prefix / "share/man/man1" / name;
    ASSERT_TRUE(std::filesystem::exists(page)) << name;
    // The rendered page goes to /dev/null and -ww turns on every warning, so anything left in the
    // output is a groff warning.
    const auto rendered = RunCommand("LC_ALL=C.UTF-8 groff -man -Tutf8 -ww " + Quote(page.string()) + " >/dev/null");
    EXPECT_EQ(rendered.exitCode, 0) << name;
    EXPECT_EQ(rendered.output, "") << "groff warnings in " << name;
  }
}

}  // namespace
}  // namespace talverin
