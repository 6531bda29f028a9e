// The online help: the manual has a page for every topic the program opens, the help window
// opens at it, and the menu, the tool bar, the dialogs' Help buttons and the file dialogs ask
// for the right one.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "ui/dialogs/install_dialog.h"
#include "ui/file_chooser.h"
#include "ui/help_topics.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/modal_dialog.h"
#include "ui/table_window.h"
#include "ui_test_support.h"

namespace talverin::testing {
namespace {

const std::filesystem::path ManualFile = std::filesystem::path(TALVERIN_SOURCE_DIR) / "help/manual.html";

QString ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return QString::fromStdString(text.str());
}

std::set<QString> Captures(const QString& text, const QString& pattern) {
  std::set<QString> found;
  auto matches = QRegularExpression(pattern).globalMatch(text);
  while (matches.hasNext()) found.insert(matches.next().captured(1));
  return found;
}

std::set<int> ListedTopics() { return {std::begin(help_topic::All), std::end(help_topic::All)}; }

TEST(HelpManual, HasAPageForEveryTopicAndNoBrokenLinks) {
  const QString manual = ReadText(ManualFile);
  const std::set<QString> anchors = Captures(manual, R"re(<a name="([^"]+)">)re");
  EXPECT_TRUE(anchors.count("contents"));
  std::set<int> pages;
  for (const QString& anchor : anchors) {
    if (anchor.startsWith("topic-")) pages.insert(anchor.mid(6).toInt());
  }
  EXPECT_EQ(pages, ListedTopics());
  for (const QString& target : Captures(manual, R"re(href="#([^"]+)")re")) {
    EXPECT_TRUE(anchors.count(target)) << "link to a missing anchor: " << target.toStdString();
  }
}

// The topics the window code opens: names from the topic list (every one of them with a page,
// so none may be left out of the list) or, should one slip in, a number written in place
// (a help field, ShowHelp's argument, the last field of a FileRequest).
TEST(HelpManual, EveryTopicTheWindowCodeOpensIsListed) {
  const QString topicList = ReadText(std::filesystem::path(TALVERIN_SOURCE_DIR) / "src/ui/help_topics.h");
  std::set<int> defined;
  for (const QString& value : Captures(topicList, R"re(inline constexpr int \w+ = (\d+);)re")) {
    defined.insert(value.toInt());
  }
  EXPECT_EQ(defined, ListedTopics()) << "a topic defined in help_topics.h is missing from help_topic::All";

  const QString patterns[] = {
      R"re([Hh]elp\w*\s*(?:=|\()([^;{}]*))re",
      R"re("(?:tls|tlt|tli|txt|par)"\s*,\s*([^}]*)\})re",
  };
  std::set<QString> names;
  std::map<int, std::string> numbers;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(TALVERIN_SOURCE_DIR) / "src/ui")) {
    const auto extension = entry.path().extension();
    if (extension != ".cpp" && extension != ".h") continue;
    const QString code = ReadText(entry.path());
    for (const QString& name : Captures(code, R"re(help_topic::(\w+))re")) names.insert(name);
    for (const QString& pattern : patterns) {
      for (const QString& expression : Captures(code, pattern)) {
        for (const QString& number : Captures(expression, R"re(\b(\d{3})\b)re")) {
          numbers.emplace(number.toInt(), entry.path().filename().string());
        }
      }
    }
  }
  // The scan sees the main window's and the install dialog's topics.
  for (const char* known : {"OpenMbr", "SaveMbr", "Install", "Uninstall", "CommandLine"}) {
    EXPECT_TRUE(names.count(known)) << "the scan missed help_topic::" << known;
  }
  const std::set<int> listed = ListedTopics();
  for (const auto& [topic, file] : numbers) {
    EXPECT_TRUE(listed.count(topic)) << file << " opens help topic " << topic << ", which the manual lacks";
  }
}

class HelpWindowTest : public ::testing::Test {
 protected:
  ~HelpWindowTest() override {
    if (QWidget* window = HelpWindow()) delete window;
  }
};

// True when the anchor's line lies in the visible part of the help window.
bool AnchorInView(QTextBrowser& browser, const QString& anchor) {
  QTextDocument& document = *browser.document();
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      if (!fragment.fragment().charFormat().anchorNames().contains(anchor)) continue;
      QTextCursor cursor(&document);
      cursor.setPosition(fragment.fragment().position());
      const QRect place = browser.cursorRect(cursor);
      return place.top() >= 0 && place.bottom() <= browser.viewport()->height();
    }
  }
  ADD_FAILURE() << "no anchor " << anchor.toStdString();
  return false;
}

TEST_F(HelpWindowTest, OpensAtEveryTopicAndClosesWithEsc) {
  std::vector<int> topics = {HelpContents};
  topics.insert(topics.end(), std::begin(help_topic::All), std::end(help_topic::All));
  // From the end backwards, so that each topic has to scroll away from the one before.
  std::reverse(topics.begin(), topics.end());
  for (int topic : topics) {
    SCOPED_TRACE(topic);
    ShowHelp(topic);
    auto* browser = qobject_cast<QTextBrowser*>(HelpWindow());
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(browser->windowTitle(), "TALVERIN Help");
    EXPECT_TRUE(AnchorInView(*browser, topic == HelpContents ? QString("contents") : QString("topic-%1").arg(topic)));
  }
  QPointer<QWidget> window = HelpWindow();
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_TRUE(window.isNull() || !window->isVisible());
}

// Help from a modal dialog must not be a window that the dialog blocks.
TEST_F(HelpWindowTest, HelpFromAModalDialogBelongsToIt) {
  QDialog dialog;
  bool owned = false;
  QTimer::singleShot(0, [&] {
    ShowHelp(help_topic::Password);
    owned = HelpWindow() && HelpWindow()->parentWidget() == &dialog && HelpWindow()->isWindow();
    dialog.reject();
  });
  dialog.exec();
  EXPECT_TRUE(owned);
  ShowHelp(HelpContents);
  EXPECT_EQ(HelpWindow()->parentWidget(), nullptr);
}

class HelpCommandsTest : public ::testing::Test {
 protected:
  TempDir dir;
  ScriptedUi ui;
};

TEST_F(HelpCommandsTest, MenuToolBarAndShiftF1OpenTheContents) {
  StartOn({MakeDisk(dir / "a.img", 16)}, dir.path());
  TFMain main;
  main.show();
  QApplication::setActiveWindow(&main);
  QTest::keyClick(&main, Qt::Key_F1, Qt::ShiftModifier);
  main.Command("MHContents")->trigger();
  main.Command("TBHelp")->trigger();
  EXPECT_EQ(ui.HelpTopics, (std::vector<int>{HelpContents, HelpContents, HelpContents}));
}

TEST_F(HelpCommandsTest, EveryHelpButtonOfTheDialogsOpensATopicOfTheManual) {
  StartOn({MakeDisk(dir / "a.img", 16), MakeDisk(dir / "b.img", 16)}, dir.path());
  TFMain main;
  // Dialogs whose page is known; any other dialog's Help must at least reach a page.
  const std::map<QString, int> expected = {
      {"FPasswordDialog", help_topic::Password},
      {"FNewPasswordDialog", help_topic::Password},
  };
  int checked = 0;
  for (QDialog* dialog : main.findChildren<QDialog*>()) {
    auto* help = dialog->findChild<QPushButton*>("FBHelp");
    if (!help) continue;
    SCOPED_TRACE(dialog->objectName().toStdString());
    ui.HelpTopics.clear();
    dialog->show();
    QTest::mouseClick(help, Qt::LeftButton);
    dialog->hide();
    ASSERT_EQ(ui.HelpTopics.size(), 1u);
    if (const auto known = expected.find(dialog->objectName()); known != expected.end()) {
      EXPECT_EQ(ui.HelpTopics[0], known->second);
    }
    EXPECT_TRUE(ListedTopics().count(ui.HelpTopics[0])) << ui.HelpTopics[0];
    ++checked;
  }
  EXPECT_GE(checked, 3);

  // The install dialog's page follows its mode.
  TFInstall& install = main.InstallDialog();
  for (const auto& [mode, topic] : {std::pair{true, help_topic::Install}, std::pair{false, help_topic::Uninstall}}) {
    ui.HelpTopics.clear();
    install.InstallMode = mode;
    install.show();
    Click(install, "FBHelp");
    install.hide();
    EXPECT_EQ(ui.HelpTopics, std::vector<int>{topic});
  }
}

TEST_F(HelpCommandsTest, TableWindowsHaveThePageOfTheirTable) {
  const auto disk = MakeDisk(dir / "a.img", 64, "label: dos\nstart=2048, size=20M, type=6\n");
  StartOn({disk}, dir.path());
  ASSERT_EQ(RunProgram({disk}, "/Install").exitCode, 1);
  StartOn({disk}, dir.path());
  TFMain main;
  const struct {
    TableKind Kind;
    DriveNumber Disk;
    int Topic;
  } windows[] = {{TableKind::Mbr, FirstHarddisk, help_topic::MbrTable},
                 {TableKind::BootManager, FirstHarddisk, help_topic::BootManagerTable},
                 {TableKind::Bootimage, NoDisk, help_topic::BootimageTable}};
  for (const auto& window : windows) {
    main.OpenTableWindow(window.Kind, window.Disk);
    TFTable* table = main.FindTableWindow(window.Kind, window.Disk);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->HelpTopic, window.Topic);
  }
}

// The file dialog's Help button opens the page of the file asked for.
TEST_F(HelpCommandsTest, FileDialogsHelpButtonOpensTheirPage) {
  ScriptedUi* scripted = &ui;
  SetFileChooserHandler({});  // the real dialog, driven below
  bool sawHelp = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    if (auto* help = dialog->findChild<QPushButton*>("FBHelp")) {
      QTest::mouseClick(help, Qt::LeftButton);
      sawHelp = true;
    }
    dialog->reject();
  });
  const auto chosen = ChooseFile(nullptr, {true, "Save Master Boot Record", "Master Boot Record (*.tls)|*.tls",
                                           "Normal.tls", "tls", help_topic::SaveMbr});
  EXPECT_FALSE(chosen.has_value());
  EXPECT_TRUE(sawHelp);
  EXPECT_EQ(scripted->HelpTopics, std::vector<int>{help_topic::SaveMbr});
}

}  // namespace
}  // namespace talverin::testing
