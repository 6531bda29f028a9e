// The command line with its output window over real images: the lines the switches write,
// "Cancel" becoming "Close", the /ClearMBR question in a box, /Hidden and /Reboot not waiting
// for the user, and the exit code.
#include <QApplication>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "cli/command_line.h"
#include "ui/command_line_window.h"
#include "ui_test_support.h"

namespace talverin::testing {
namespace {

// An sfdisk script: a DOS label, a bootable 20 MiB partition of type 6 at sector 2048, then a 10
// MiB partition of type 0x0B.
constexpr const char* TwoPartitions = "label: dos\nstart=2048, size=20M, type=6, bootable\nsize=10M, type=b\n";

// Every output window that was shown during the test.
class ShownWindows : public QObject {
 public:
  // Counts every Show event of an output window across the application. Returning false lets each
  // event go on to its target.
  ShownWindows() { qApp->installEventFilter(this); }
  ~ShownWindows() override { qApp->removeEventFilter(this); }
  int Count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<TFCommandLine*>(watched)) ++Count;
    return false;
  }
};

// Returns the first visible output window, or nullptr when none is open.
TFCommandLine* OpenOutputWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<TFCommandLine*>(widget); window && window->isVisible()) return window;
  }
  return nullptr;
}

// What the user saw once every switch had run, then closes the window with FBClose as a
// user would.
struct SeenWindow {
  bool Shown = false;
  QString Title;
  QStringList Lines;
  QString ButtonText;
  bool StillOpenAfterClick = false;
};

int RunAndClose(std::vector<std::string> switches, SeenWindow& seen) {
  // A zero-delay timer fires only once an event loop runs. Here that is inside
  // RunCommandLineWindow, while the window waits for the user.
  QTimer::singleShot(0, [&seen] {
    TFCommandLine* window = OpenOutputWindow();
    if (!window) return;
    seen.Shown = true;
    seen.Title = window->windowTitle();
    seen.Lines = Find<QPlainTextEdit>(*window, "FOutput")->toPlainText().split('\n');
    seen.ButtonText = Find<QPushButton>(*window, "FBClose")->text();
    Click(*window, "FBClose");
    // Records whether the click closed the window before reject() makes sure the run can return.
    seen.StillOpenAfterClick = window->isVisible();
    // Never leave the test waiting on a window that would not close.
    if (window->isVisible()) window->reject();
  });
  return RunCommandLineWindow(std::move(switches));
}

class CommandLineWindowTest : public ::testing::Test {
 protected:
  // The exit code is seeded with 42 so that a case can tell whether a run set it or left it alone.
  void SetUp() override { SetExitCode(42); }
  TempDir dir;
  ScriptedUi ui;
};

TEST_F(CommandLineWindowTest, ShowsTheLinesOfEverySwitchAndWaitsForClose) {
  struct Case {
    std::vector<std::string> Switches;
    std::vector<QString> Lines;
    int ExitCode;
  };
  const Case cases[] = {
      {{"/Status", "/Partition"},
       {"TALVERIN is not installed.", "Master Boot Record Partitiontable:",
        "    Start - End    Type                             Size",
        " A      0 -     2  06: BIGDOS (FAT, VFAT)          20 MB",
        "        2 -     3  0B: FAT 32 bit                  10 MB"},
       2},
      // Errors found while the interpreter is built still reach the window.
      {{"Status"}, {"Error: Invalid Option!"}, 0},
      {{"/Partition,HDD2"}, {"Error: Disk drive does not exist!"}, 0},
      {{"/Status", "/X", "/Partition"}, {"TALVERIN is not installed.", "Error: Invalid Option!"}, 0},
  };
  // Every case runs against the same image and the same start.
  const auto disk = MakeDisk(dir / "a.img", 64, TwoPartitions);
  StartOn({disk}, dir.path());
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Switches.front());
    SeenWindow seen;
    const int exitCode = RunAndClose(test.Switches, seen);
    ASSERT_TRUE(seen.Shown);
    EXPECT_EQ(seen.Title, "Bootmanager TALVERIN Setup");
    // QStringList is turned into a vector so that it compares with the expected lines.
    EXPECT_EQ(std::vector<QString>(seen.Lines.begin(), seen.Lines.end()), test.Lines);
    EXPECT_EQ(seen.ButtonText, "Close");
    EXPECT_FALSE(seen.StillOpenAfterClick);
    EXPECT_EQ(exitCode, test.ExitCode);
  }
}

TEST_F(CommandLineWindowTest, OutputIsAReadOnlyUnwrappedFixedPitchListAndCancelBeforeTheEnd) {
  TFCommandLine window;
  auto* output = Find<QPlainTextEdit>(window, "FOutput");
  auto* button = Find<QPushButton>(window, "FBClose");
  EXPECT_TRUE(output->isReadOnly());
  EXPECT_EQ(output->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_TRUE(QFontInfo(output->font()).fixedPitch());
  EXPECT_EQ(button->text(), "Cancel");
  window.show();
  Click(window, "FBClose");
  EXPECT_FALSE(window.isVisible());
}

TEST_F(CommandLineWindowTest, ClearMbrAsksInABoxAndClearsOnlyForYes) {
  struct Case {
    int Answer;
    bool Cleared;
    int ExitCode;
  };
  // Only Yes clears the disk and sets exit code 1. No and Cancel leave the disk as it was and the
  // code at 42.
  const Case cases[] = {{ResultYes, true, 1}, {ResultNo, false, 42}, {ResultCancel, false, 42}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Answer);
    SetExitCode(42);
    ui.Messages.clear();
    const auto disk = MakeDisk(dir / "a.img", 64, TwoPartitions);
    StartOn({disk}, dir.path());
    const std::string before = SfdiskDump(disk);
    ui.Answer({test.Answer});
    SeenWindow seen;
    const int exitCode = RunAndClose({"/ClearMBR"}, seen);
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, "Should the entire harddisk be deleted? (Y/N) ");
    EXPECT_EQ(ui.Messages[0].Kind, MessageKind::Confirmation);
    EXPECT_EQ(ui.Messages[0].Buttons, ButtonsYesNoCancel);
    EXPECT_EQ(exitCode, test.ExitCode);
    const std::string after = SfdiskDump(disk);
    if (test.Cleared) {
      // No "start=" left in the dump means that no partition entry remains.
      EXPECT_EQ(after.find("start="), std::string::npos) << after;
      EXPECT_EQ(std::vector<QString>(seen.Lines.begin(), seen.Lines.end()),
                std::vector<QString>{"The harddisk has been deleted."});
    } else {
      EXPECT_EQ(after, before);
      // Splitting empty output gives one empty line.
      EXPECT_EQ(seen.Lines, QStringList{""});
    }
  }
}

TEST_F(CommandLineWindowTest, HiddenAndRebootEndWithoutWaitingForTheUser) {
  const auto disk = MakeDisk(dir / "a.img", 64, TwoPartitions);
  StartOn({disk}, dir.path());
  // The boot manager has to be installed for /Time to be stored and read back.
  ASSERT_EQ(RunProgram({disk}, "/Install").exitCode, 1);
  StartOn({disk}, dir.path());
  const auto restarted = dir / "restarted";
  // The reboot command only creates a file, so a restart can be seen without one.
  setenv("TALVERIN_REBOOT", ("touch " + Quote(restarted.string())).c_str(), 1);
  struct Case {
    std::vector<std::string> Switches;
    int WindowsShown;
    bool Restarted;
    int ExitCode;
  };
  const Case cases[] = {
      {{"/Hidden", "/Status"}, 0, false, 1},
      {{"/Status", "/H"}, 0, false, 1},
      {{"/Time:7", "/Reboot"}, 1, true, 1},
      {{"/Hidden", "/Reboot", "/Time:9"}, 0, true, 9},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Switches.front() + " " + test.Switches.back());
    std::filesystem::remove(restarted);
    ShownWindows shown;
    // Only a run that waited for the user would find a window to close here.
    bool waited = false;
    // Finding a window here would mean the run waited for the user.
    QTimer::singleShot(0, [&waited] {
      if (TFCommandLine* window = OpenOutputWindow()) {
        waited = true;
        window->reject();
      }
    });
    EXPECT_EQ(RunCommandLineWindow(test.Switches), test.ExitCode);
    // Runs the timer when the run never entered an event loop, so waited is still checked.
    QApplication::processEvents();
    EXPECT_FALSE(waited);
    EXPECT_EQ(shown.Count, test.WindowsShown);
    EXPECT_EQ(std::filesystem::exists(restarted), test.Restarted);
  }
  unsetenv("TALVERIN_REBOOT");
  // /Time:9 from the last case was written to the disk and is read back by a fresh run.
  EXPECT_NE(RunProgram({disk}, "/Time").output.find("Automatic booting has been set to 9 seconds."), std::string::npos);
}

TEST_F(CommandLineWindowTest, HelpSwitchOpensTheManualAtTheCommandLineTopicAndKeepsTheExitCode) {
  const auto disk = MakeDisk(dir / "a.img", 64, TwoPartitions);
  StartOn({disk}, dir.path());
  SeenWindow seen;
  // /? opens help topic 230. The line from /Status, which ran first, is still shown.
  EXPECT_EQ(RunAndClose({"/Status", "/?"}, seen), 0);
  EXPECT_EQ(ui.HelpTopics, std::vector<int>{230});
  EXPECT_EQ(std::vector<QString>(seen.Lines.begin(), seen.Lines.end()),
            std::vector<QString>{"TALVERIN is not installed."});
}

}  // namespace
}  // namespace talverin::testing
