// The real program on a real X server (Xvfb on a display of its own), driven only by keys with
// xdotool as a user would: install from the start-up offer, delete a partition in TALVERIN's
// table opened with F8 and save it on closing with Esc, a second start while the window is
// open, File/Exit. The disk is checked afterwards with the command line.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <chrono>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "ui_test_support.h"

namespace talverin::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* TwoPartitions = "label: dos\nstart=2048, size=20M, type=6, bootable\nsize=10M, type=b\n";
// How long a window may take to appear or go; only a hang comes near it.
constexpr auto WindowTimeout = 30s;

// An X server of the test's own; Xvfb picks a free display and tells it.
class XServer {
 public:
  XServer() {
    process_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    if (process_.waitForStarted(10000) && process_.waitForReadyRead(20000)) {
      const QString number = QString::fromLatin1(process_.readAllStandardOutput()).trimmed();
      if (!number.isEmpty()) Display = ":" + number;
    }
  }
  ~XServer() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(5000);
  }
  QString Display;

 private:
  QProcess process_;
};

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(x.Display.isEmpty()) << "Xvfb did not start";
    disk = MakeDisk(dir / "disk.img", 64, TwoPartitions);
    StartOn({disk}, dir.path());
    environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("DISPLAY", x.Display);
    environment.insert("TALVERIN_REBOOT", "true");
    // A sanitizer build: leaks in the system's libraries are not the program's.
    const QString suppressions = "suppressions=" TALVERIN_SOURCE_DIR "/tests/ui/lsan_suppressions.txt";
    const QString leakOptions = environment.value("LSAN_OPTIONS");
    environment.insert("LSAN_OPTIONS", leakOptions.isEmpty() ? suppressions : leakOptions + ":" + suppressions);
  }
  void TearDown() override {
    for (QProcess* process : {&program, &second}) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000);
      }
    }
  }

  void Start(QProcess& process) {
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(TALVERIN_PROGRAM, {});
    ASSERT_TRUE(process.waitForStarted(10000));
  }

  CommandResult X(const std::string& command) {
    return RunCommand("DISPLAY=" + x.Display.toStdString() + " timeout 20 xdotool " + command);
  }

  std::set<std::string> Windows(const std::string& title) {
    std::set<std::string> ids;
    std::istringstream lines(X("search --onlyvisible --name " + Quote("^" + title + "$")).output);
    for (std::string id; std::getline(lines, id);) {
      if (!id.empty()) ids.insert(id);
    }
    return ids;
  }

  // A visible window of that title that is not one of `old`; empty after the time-out.
  std::string WaitForWindow(const std::string& title, const std::set<std::string>& old = {}) {
    const auto end = std::chrono::steady_clock::now() + WindowTimeout;
    while (std::chrono::steady_clock::now() < end && program.state() == QProcess::Running) {
      for (const std::string& id : Windows(title)) {
        if (!old.count(id)) return id;
      }
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "no window \"" << title << "\" appeared; the program said: " << program.readAll().toStdString();
    return {};
  }

  void WaitUntilGone(const std::string& title, const std::string& id) {
    const auto end = std::chrono::steady_clock::now() + WindowTimeout;
    while (std::chrono::steady_clock::now() < end && Windows(title).count(id)) std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(Windows(title).count(id)) << "\"" << title << "\" stayed open";
  }

  // Gives the window the keyboard and types `keys` there.
  void Press(const std::string& id, const std::string& keys) {
    ASSERT_FALSE(id.empty());
    const auto typed = X("windowfocus --sync " + id + " key --delay 60 " + keys);
    ASSERT_EQ(typed.exitCode, 0) << typed.output;
  }

  // Answers the box of that title that comes up next, and waits until it has gone.
  void Answer(const std::string& title, const std::string& keys) {
    const std::string box = WaitForWindow(title);
    ASSERT_FALSE(box.empty());
    Press(box, keys);
    WaitUntilGone(title, box);
  }

  XServer x;
  TempDir dir;
  std::filesystem::path disk;
  QProcessEnvironment environment;
  QProcess program;
  QProcess second;
};

TEST_F(EndToEndTest, InstallFromTheStartOfferEditTalverinsTableAndExit) {
  Start(program);
  Answer("Info", "Return");
  Answer("Confirmation", "y");  // install TALVERIN now?
  Answer("Confirmation", "n");  // back up the master boot record first? No
  Answer("Confirmation", "Return");  // no other partitioning program while it is installed
  const std::string main = WaitForWindow("Bootmanager TALVERIN Setup");
  ASSERT_FALSE(main.empty());

  // TALVERIN's table of the 1st disk to the front; its first partition deleted, and the
  // change saved when the window closes.
  Press(main, "F8");
  Press(main, "Delete");
  Answer("Warning", "y");
  Press(main, "Escape");
  Answer("Confirmation", "y");

  // A second start brings the window forward and ends at once.
  Start(second);
  ASSERT_TRUE(second.waitForFinished(30000)) << "the second start did not end";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
  EXPECT_EQ(Windows("Bootmanager TALVERIN Setup").size(), 1u);

  Press(main, "alt+f e");
  Answer("Information", "Return");  // the changes count after a restart
  ASSERT_TRUE(program.waitForFinished(30000)) << "the program did not end";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();

  const auto status = RunProgram({disk}, "/Status");
  EXPECT_EQ(status.exitCode, 1) << status.output;
  EXPECT_NE(status.output.find("TALVERIN is installed."), std::string::npos) << status.output;
  const auto table = RunProgram({disk}, "/Partition");
  EXPECT_EQ(table.exitCode, 1) << table.output;  // one partition left in TALVERIN's table
  EXPECT_EQ(table.output.find("06: BIGDOS"), std::string::npos) << table.output;
  EXPECT_NE(table.output.find("0B: FAT 32 bit"), std::string::npos) << table.output;
}

}  // namespace
}  // namespace talverin::testing
