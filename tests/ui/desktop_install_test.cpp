// What `cmake --install` puts down for the desktop: the menu entry and the script files'
// entry run the installed programs through pkexec, the polkit actions allow exactly those
// programs, the script type claims *.scr, the icon looks like the program's own, and the
// script runner hands a script to /File. Checked with the desktop's own tools.
#include <sys/stat.h>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <fstream>
#include <sstream>

#include "ui/tool_icons.h"
#include "ui_test_support.h"

namespace talverin::testing {
namespace {

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of a desktop entry's group, key=value.
std::string EntryValue(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return {};
}

class DesktopInstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    destination = new TempDir;
    const std::filesystem::path build = std::filesystem::path(TALVERIN_GENERATED_DIR).parent_path();
    installed = new CommandResult(RunCommand("DESTDIR=" + Quote(destination->path().string()) + " cmake --install " +
                                             Quote(build.string()) + " --prefix " + Prefix));
  }
  static void TearDownTestSuite() {
    delete installed;
    delete destination;
  }
  void SetUp() override { ASSERT_EQ(installed->exitCode, 0) << installed->output; }

  static std::filesystem::path Root() { return destination->path() / std::string(Prefix).substr(1); }

  static constexpr const char* Prefix = "/opt/talverin-desktop";
  static inline TempDir* destination = nullptr;
  static inline CommandResult* installed = nullptr;
  const std::string program = std::string(Prefix) + "/libexec/talverin/talverin";
  const std::string runner = std::string(Prefix) + "/libexec/talverin/talverin-run-script";
};

TEST_F(DesktopInstallTest, EntriesRunTheInstalledProgramsThroughPkexecAndValidate) {
  const auto applications = Root() / "share/applications";
  const std::string entry = ReadText(applications / "talverin.desktop");
  EXPECT_EQ(EntryValue(entry, "Name"), "TALVERIN Setup");
  EXPECT_EQ(EntryValue(entry, "Exec"), "pkexec " + program);
  EXPECT_EQ(EntryValue(entry, "Icon"), "talverin");
  EXPECT_EQ(EntryValue(entry, "Categories"), "System;");
  const std::string scripts = ReadText(applications / "talverin-script.desktop");
  EXPECT_EQ(EntryValue(scripts, "Exec"), "pkexec " + runner + " %f");
  EXPECT_EQ(EntryValue(scripts, "MimeType"), "application/x-talverin-script;");
  // The programs named there are the ones installed (DESTDIR aside).
  for (const std::string& file : {program, runner, std::string(Prefix) + "/libexec/talverin/talverin-window",
                                  std::string(Prefix) + "/libexec/talverin/VEZev.hlp"}) {
    EXPECT_TRUE(std::filesystem::exists(destination->path() / file.substr(1))) << file;
  }
  struct stat status {};
  ASSERT_EQ(stat((destination->path() / runner.substr(1)).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0755u);

  const auto validated = RunCommand("desktop-file-validate " + Quote((applications / "talverin.desktop").string()) +
                                    " " + Quote((applications / "talverin-script.desktop").string()));
  EXPECT_EQ(validated.exitCode, 0) << validated.output;
  EXPECT_EQ(validated.output, "");
}

TEST_F(DesktopInstallTest, PolicyAllowsExactlyTheInstalledProgramsForAdministrators) {
  const auto policy = Root() / "share/polkit-1/actions/org.bootmanager.talverin.policy";
  const auto wellFormed = RunCommand("xmllint --noout --nonet " + Quote(policy.string()));
  EXPECT_EQ(wellFormed.exitCode, 0) << wellFormed.output;
  // Each action with its program, in order, read back by XPath.
  const auto paths = RunCommand("xmllint --nonet --xpath "
                                "'//action/annotate[@key=\"org.freedesktop.policykit.exec.path\"]/text()' " +
                                Quote(policy.string()));
  EXPECT_EQ(paths.output, program + "\n" + runner + "\n");
  const auto gui = RunCommand("xmllint --nonet --xpath "
                              "'count(//action/annotate[@key=\"org.freedesktop.policykit.exec.allow_gui\"][.=\"true\"])' " +
                              Quote(policy.string()));
  EXPECT_EQ(gui.output, "2\n");
  const auto defaults = RunCommand("xmllint --nonet --xpath '//action/defaults/*/text()' " + Quote(policy.string()));
  EXPECT_EQ(defaults.output, "auth_admin\nauth_admin\nauth_admin\nauth_admin\nauth_admin\nauth_admin\n");
}

TEST_F(DesktopInstallTest, ScriptFilesGetTheirTypeAndTheRunnerHandsThemToFile) {
  const auto mime = Root() / "share/mime";
  const auto updated = RunCommand("update-mime-database " + Quote(mime.string()));
  ASSERT_EQ(updated.exitCode, 0) << updated.output;
  EXPECT_NE(ReadText(mime / "globs2").find("application/x-talverin-script:*.scr"), std::string::npos);

  // The runner as the desktop starts it (without a display the output comes to the terminal),
  // on a script whose folder name has a space.
  TempDir work;
  const auto disk = MakeDisk(work / "disk.img", 16, "label: dos\nstart=2048, size=8M, type=6\n");
  std::filesystem::create_directories(work / "my scripts");
  std::ofstream(work / "my scripts/status.scr") << "/Status ; where are we?\n/Partition\n";
  const auto run = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY TALVERIN_DISKS=" + Quote(disk.string()) +
                              " TALVERIN_FLOPPIES= XDG_RUNTIME_DIR=" + Quote(work.path().string()) +
                              " XDG_STATE_HOME=" + Quote(work.path().string()) + " " +
                              Quote((destination->path() / runner.substr(1)).string()) + " " +
                              Quote((work / "my scripts/status.scr").string()));
  EXPECT_EQ(run.exitCode, 1) << run.output;  // one partition listed
  EXPECT_NE(run.output.find("TALVERIN is not installed."), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Master Boot Record Partitiontable:"), std::string::npos) << run.output;
}

// The icon file draws what the program draws for itself: the disk, the badge and the "T".
TEST_F(DesktopInstallTest, IconLooksLikeTheProgramsOwn) {
  TempDir work;
  const auto svg = Root() / "share/icons/hicolor/scalable/apps/talverin.svg";
  const auto png = work / "icon.png";
  const auto rendered = RunCommand("rsvg-convert -w 64 -h 64 -o " + Quote(png.string()) + " " + Quote(svg.string()));
  ASSERT_EQ(rendered.exitCode, 0) << rendered.output;
  const QImage file(QString::fromStdString(png.string()));
  const QImage own = ProgramIcon().pixmap(64, 64).toImage();
  ASSERT_EQ(file.size(), QSize(64, 64));
  ASSERT_EQ(own.size(), QSize(64, 64));
  // Points in the 32-unit drawing: corner, disk body, badge, the T's stem.
  const QPoint points[] = {{1, 1}, {6, 16}, {12, 22}, {19, 26}, {28, 22}, {23, 24}};
  for (const QPoint& point : points) {
    const QColor a = file.pixelColor(point * 2);
    const QColor b = own.pixelColor(point * 2);
    SCOPED_TRACE(QString("(%1,%2): %3 against %4")
                     .arg(point.x())
                     .arg(point.y())
                     .arg(a.name(QColor::HexArgb), b.name(QColor::HexArgb))
                     .toStdString());
    EXPECT_NEAR(a.alpha(), b.alpha(), 24);
    if (b.alpha() > 200) {
      EXPECT_NEAR(a.red(), b.red(), 24);
      EXPECT_NEAR(a.green(), b.green(), 24);
      EXPECT_NEAR(a.blue(), b.blue(), 24);
    }
  }
}

}  // namespace
}  // namespace talverin::testing
