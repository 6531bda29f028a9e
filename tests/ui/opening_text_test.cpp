// The opening-text window over an image with the boot manager, in a shown main window:
// loading, the wrap at 75 columns and the caret, the typing limit, the close question with
// its 21-line rule, text files, one window at most, and the keys it takes from the Edit
// menu while it is active. What closing stored is read back from the disk.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTextBlock>
#include <fstream>

#include "model/data_sectors.h"
#include "ui/boot_screen_view.h"
#include "ui/dialogs/editors.h"
#include "ui/dialogs/opening_text_window.h"
#include "ui/main_window.h"
#include "ui/table_window.h"
#include "ui_test_support.h"

namespace talverin::testing {
namespace {

// Lines of `count` lines of `width` characters, each ended by a line break.
QString Lines(int count, int width, QChar fill = u'x') {
  QString text;
  for (int i = 0; i < count; ++i) text += QString(width, fill) + u'\n';
  return text;
}

// Types a text key by key, a line break as the Enter key.
void Type(QWidget& widget, const QString& text) {
  const QStringList lines = text.split(u'\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) QTest::keyClick(&widget, Qt::Key_Return);
    QTest::keyClicks(&widget, lines[i]);
  }
}

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class OpeningTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image = MakeDisk(dir / "disk.img", 32, "label: dos\nstart=2048, size=20M, type=6, bootable\n");
    const auto result = RunProgram({image}, "/Install");
    ASSERT_NE(result.output.find("installed"), std::string::npos) << result.output;
    StartOn({image}, dir.path());
    SetStoredText("Welcome");
    main = std::make_unique<TFMain>();
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
  }

  void TearDown() override {
    // The window's close question must not stop the main window from going.
    if (Window()) Window()->Memo().document()->setModified(false);
  }

  static void SetStoredText(const std::string& text) {
    TBootOptions options = ReadOptions(FirstHarddisk);
    options.OpeningText = text;
    WriteOptions(FirstHarddisk, options);
  }
  static std::string StoredText() { return ReadOptions(FirstHarddisk).OpeningText; }

  TFOpenMsg* Window() const { return qobject_cast<TFOpenMsg*>(main->OpeningTextWindow.data()); }
  TOpeningTextEdit& Open() {
    main->Command("MBOpenMsg")->trigger();
    EXPECT_NE(Window(), nullptr);
    Window()->Memo().setFocus();
    return Window()->Memo();
  }
  // Closes through the File menu's Close, bound to the window while it is active.
  void Close() { main->Command("MFClose")->trigger(); }
  bool IsOpen() const { return Window() != nullptr; }

  static QStringList MemoLines(const TOpeningTextEdit& memo) { return memo.toPlainText().split(u'\n'); }
  static std::pair<int, int> Caret(const TOpeningTextEdit& memo) {
    const QTextCursor caret = memo.textCursor();
    return {caret.blockNumber(), caret.positionInBlock()};
  }

  TempDir dir;
  ScriptedUi ui;
  std::filesystem::path image;
  std::unique_ptr<TFMain> main;
};

TEST_F(OpeningTextTest, LoadingShowsTheStoredTextEndingWithALineBreak) {
  struct Case {
    std::string stored;
    QString shown;
  };
  const std::vector<Case> cases = {
      {"", "\n"},
      {"AB\r\nCDE", "AB\nCDE\n"},
      {"\x81" "ber ~a~ & 100%", "\u00FCber ~a~ & 100%\n"},  // the characters as they are, no mnemonics
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    SetStoredText(c.stored);
    TOpeningTextEdit& memo = Open();
    EXPECT_EQ(Window()->windowTitle(), "TALVERIN Opening Text");
    EXPECT_EQ(memo.toPlainText(), c.shown);
    EXPECT_EQ(memo.textCursor().position(), 0);
    EXPECT_FALSE(memo.document()->isModified());
    Close();
    EXPECT_FALSE(IsOpen());
    EXPECT_TRUE(ui.Messages.empty()) << "an unchanged text closes without a question";
    EXPECT_EQ(StoredText(), c.stored);
  }
}

TEST_F(OpeningTextTest, LongLinesWrapAt75ColumnsAndTheCaretStaysBehindItsCharacter) {
  struct Case {
    const char* what;
    QString typedFirst;
    std::vector<Qt::Key> moves;
    QString typedThen;
    QStringList lines;
    std::pair<int, int> caret;  // line, column
  };
  const std::vector<Case> cases = {
      {"80 characters without a blank", QString(80, u'a'), {}, "", {QString(75, u'a'), QString(5, u'a'), ""}, {1, 5}},
      {"a blank at column 60", QString(59, u'x') + u' ' + QString(20, u'y'), {}, "",
       {QString(59, u'x') + u' ', QString(20, u'y'), ""}, {1, 20}},
      {"a character typed at the start of a full line", QString(75, u'a'), {Qt::Key_Home}, "b",
       {u'b' + QString(74, u'a'), "a", ""}, {0, 1}},
      {"a line that is cut twice", QString(160, u'z'), {}, "",
       {QString(75, u'z'), QString(75, u'z'), QString(10, u'z'), ""}, {2, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetStoredText("");
    TOpeningTextEdit& memo = Open();
    QTest::keyClicks(&memo, c.typedFirst);
    for (const Qt::Key key : c.moves) QTest::keyClick(&memo, key);
    QTest::keyClicks(&memo, c.typedThen);
    EXPECT_EQ(MemoLines(memo), c.lines);
    EXPECT_EQ(Caret(memo), c.caret);
    memo.document()->setModified(false);
    Close();
  }
}

// Typing stops at 975 characters of the stored text, a line break counting two; a text
// loaded beyond it stays as it is.
TEST_F(OpeningTextTest, TypingStopsAtTheLimit) {
  struct Case {
    const char* what;
    QString text;
    std::function<void(TOpeningTextEdit&)> type;
    int length;
    QString end;
  };
  const QString full = Lines(13, 73);  // 13 x (73 + 2) = 975
  const QString almost = Lines(12, 73) + QString(73, u'x');  // 973, no final break
  const std::vector<Case> cases = {
      {"a full text takes nothing more", full, [](TOpeningTextEdit& memo) { QTest::keyClicks(&memo, "b"); }, 975,
       QString(73, u'x') + u'\n'},
      {"two places left", almost, [](TOpeningTextEdit& memo) { QTest::keyClicks(&memo, "bcd"); }, 975,
       QString(73, u'x') + "bc"},
      {"a line break needs two", almost + u'y',
       [](TOpeningTextEdit& memo) { QTest::keyClick(&memo, Qt::Key_Return); }, 974, QString("xy")},
      {"a selection typed over frees its places", full,
       [](TOpeningTextEdit& memo) {
         QTest::keyClick(&memo, Qt::Key_Left);
         QTest::keyClick(&memo, Qt::Key_Left, Qt::ShiftModifier);
         QTest::keyClick(&memo, Qt::Key_Left, Qt::ShiftModifier);
         QTest::keyClicks(&memo, "ab");
       },
       975, QString(71, u'x') + "ab\n"},
      {"a loaded text beyond the limit stays", full + "12345",
       [](TOpeningTextEdit& memo) { QTest::keyClicks(&memo, "b"); }, 980, "12345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TOpeningTextEdit& memo = Open();
    memo.setPlainText(c.text);
    memo.moveCursor(QTextCursor::End);
    c.type(memo);
    EXPECT_EQ(memo.StoredLength(), c.length);
    EXPECT_TRUE(memo.toPlainText().endsWith(c.end)) << memo.toPlainText().right(10).toStdString();
    memo.document()->setModified(false);
    Close();
  }
}

TEST_F(OpeningTextTest, ClosingAsksToSaveAndAllowsOnly21Lines) {
  const QString OnlyLines = "Only 21 lines are allowed!";
  const QString Question = "The opening text has been modified. Save?";
  struct Case {
    const char* what;
    QString typed;
    std::vector<int> answers;
    std::vector<QString> messages;
    bool closes;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {"Yes stores the text without its final line break", "Hello\nWorld\n", {ResultYes}, {Question}, true,
       "Hello\r\nWorld"},
      {"blanks and empty lines are stored as nothing", "   \n\n  \n", {ResultYes}, {Question}, true, ""},
      {"No leaves the disk alone", "Other\n", {ResultNo}, {Question}, true, "Welcome"},
      {"Cancel keeps the window", "Other\n", {ResultCancel}, {Question}, false, "Welcome"},
      {"21 lines and a final line break are 21 lines", Lines(21, 3), {ResultYes}, {Question}, true,
       Lines(21, 3).replace(u'\n', QStringLiteral("\r\n")).chopped(2).toStdString()},
      {"22 lines are refused after Yes", Lines(22, 3), {ResultYes}, {Question, OnlyLines}, false, "Welcome"},
      {"22 lines are refused after No as well", Lines(22, 3), {ResultNo}, {Question, OnlyLines}, false, "Welcome"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetStoredText("Welcome");
    ui.Messages.clear();
    TOpeningTextEdit& memo = Open();
    QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    Type(memo, c.typed);
    for (const int answer : c.answers) ui.Answer({answer});
    Close();
    EXPECT_EQ(MessageTexts(ui), c.messages);
    if (!ui.Messages.empty()) {
      EXPECT_EQ(ui.Messages[0].Kind, MessageKind::Confirmation);
      EXPECT_EQ(ui.Messages[0].Buttons, ButtonsYesNoCancel);
    }
    if (ui.Messages.size() > 1) {
      EXPECT_EQ(ui.Messages[1].Kind, MessageKind::Error);
    }
    EXPECT_EQ(IsOpen(), !c.closes);
    EXPECT_EQ(StoredText(), c.stored);
    if (IsOpen()) {
      Window()->Memo().document()->setModified(false);
      Close();
    }
    ASSERT_FALSE(IsOpen());
  }

  // Stored without its final line break, the text comes back ending with one.
  SetStoredText("");
  TOpeningTextEdit& memo = Open();
  QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
  Type(memo, "Once\n");
  ui.Answer({ResultYes});
  Close();
  EXPECT_EQ(StoredText(), "Once");
  EXPECT_EQ(Open().toPlainText(), "Once\n");
  Close();
}

TEST_F(OpeningTextTest, TextFilesOpenAndSave) {
  TOpeningTextEdit& memo = Open();
  const auto input = dir / "in.txt";
  {
    std::ofstream out(input, std::ios::binary);
    out << "one\r\ntwo\n" << std::string(80, 'w');  // the last line without a break
  }
  ui.ChooseFiles({input});
  main->Command("MFOpen")->trigger();
  ASSERT_EQ(ui.FileRequests.size(), 1u);
  const FileRequest& open = ui.FileRequests[0];
  EXPECT_FALSE(open.Save);
  EXPECT_EQ(open.Title, "Open partition");
  EXPECT_EQ(open.Filter, "Textfile (*.txt)|*.txt");
  EXPECT_EQ(open.FileName, "");
  EXPECT_EQ(open.DefaultExtension, "txt");
  EXPECT_EQ(open.HelpTopic, 360);
  EXPECT_EQ(MemoLines(memo), (QStringList{"one", "two", QString(75, u'w'), QString(5, u'w'), ""}));
  EXPECT_TRUE(memo.document()->isModified()) << "closing must ask before the loaded text is lost";

  const auto output = dir / "out.txt";
  ui.ChooseFiles({output});
  main->Command("TBSave")->trigger();
  ASSERT_EQ(ui.FileRequests.size(), 2u);
  const FileRequest& save = ui.FileRequests[1];
  EXPECT_TRUE(save.Save);
  EXPECT_EQ(save.Title, "Save partition");
  EXPECT_EQ(save.FileName, "Normal.txt");
  EXPECT_EQ(save.DefaultExtension, "txt");
  EXPECT_EQ(save.HelpTopic, 370);
  EXPECT_EQ(ReadText(output), "one\r\ntwo\r\n" + std::string(75, 'w') + "\r\n" + std::string(5, 'w') + "\r\n");

  // More than 975 characters load whole; the first 975 are stored. A file that is not
  // UTF-8 is read in the boot manager's own characters.
  {
    std::ofstream out(input, std::ios::binary);
    for (int line = 0; line < 14; ++line) out << std::string(70, static_cast<char>('a' + line)) << "\r\n";
    out << "\x81\r\n";
  }
  ui.ChooseFiles({input});
  main->Command("TBOpen")->trigger();
  EXPECT_EQ(memo.StoredLength(), 14 * 72 + 3);
  EXPECT_EQ(MemoLines(memo)[14], QString(QChar(0xFC)));
  ui.Answer({ResultYes});
  Close();
  std::string expected;
  for (int line = 0; line < 14; ++line) expected += std::string(70, static_cast<char>('a' + line)) + "\r\n";
  EXPECT_EQ(StoredText(), expected.substr(0, 975));
}

// One window at most; while it is active it owns the File commands and the keys Enter,
// Del and Space, and gives them back to the table window that becomes active after it.
TEST_F(OpeningTextTest, OneWindowThatTakesTheKeysOfTheEditMenuWhileActive) {
  main->OpenTableWindow(TableKind::Bootimage, NoDisk);
  TFTable* table = main->FindTableWindow(TableKind::Bootimage, NoDisk);
  ASSERT_NE(table, nullptr);
  const auto shortcuts = [&](const char* name) { return main->Command(name)->shortcuts(); };
  const QList<QKeySequence> edit = shortcuts("MEEdit");
  ASSERT_FALSE(edit.isEmpty());
  ASSERT_EQ(shortcuts("MEDelete"), QList<QKeySequence>{QKeySequence(Qt::Key_Delete)});
  ASSERT_EQ(shortcuts("MEActive"), QList<QKeySequence>{QKeySequence(Qt::Key_Space)});

  TOpeningTextEdit& memo = Open();
  TFOpenMsg* window = Window();
  main->Command("TBOpenMsg")->trigger();
  EXPECT_EQ(Window(), window);
  EXPECT_EQ(main->Area()->subWindowList().size(), 2);
  EXPECT_EQ(main->Area()->activeSubWindow()->widget(), window);
  QTest::keyClick(&memo, Qt::Key_F1);
  EXPECT_EQ(ui.HelpTopics, std::vector<int>{530});
  for (const char* name : {"MEEdit", "MEDelete", "MEActive"}) EXPECT_TRUE(shortcuts(name).isEmpty()) << name;
  for (const char* name : {"MFOpen", "MFSave", "MFClose", "TBOpen", "TBSave"}) {
    EXPECT_TRUE(main->Command(name)->isEnabled()) << name;
  }

  // The keys reach the text and no command of the table.
  memo.setFocus();
  QTest::keyClicks(&memo, "ab");  // at the start of "Welcome"
  QTest::keyClick(&memo, Qt::Key_Space);
  QTest::keyClick(&memo, Qt::Key_Return);
  QTest::keyClick(&memo, Qt::Key_Home);
  QTest::keyClick(&memo, Qt::Key_Delete);
  EXPECT_EQ(memo.toPlainText(), "ab \nelcome\n");
  EXPECT_TRUE(ui.DialogsShown.empty());
  EXPECT_TRUE(ui.Messages.empty());

  // The table window active again: its keys and its File commands.
  main->Area()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(table->parentWidget()));
  EXPECT_EQ(shortcuts("MEEdit"), edit);
  EXPECT_EQ(shortcuts("MEDelete"), QList<QKeySequence>{QKeySequence(Qt::Key_Delete)});
  EXPECT_EQ(shortcuts("MEActive"), QList<QKeySequence>{QKeySequence(Qt::Key_Space)});
  main->Command("MFOpen")->trigger();
  ASSERT_EQ(ui.FileRequests.size(), 1u);
  EXPECT_NE(ui.FileRequests[0].Title, "Open partition") << "the text window still answered MFOpen";

  // Closed while active, it gives everything back.
  main->Area()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window->parentWidget()));
  EXPECT_TRUE(shortcuts("MEDelete").isEmpty());
  ui.Answer({ResultNo});
  Close();
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(shortcuts("MEDelete"), QList<QKeySequence>{QKeySequence(Qt::Key_Delete)});
  EXPECT_EQ(StoredText(), "Welcome");
}

// The picture below the text shows the opening-text screen with the text being typed, and
// says when the boot manager will not show it.
TEST_F(OpeningTextTest, PreviewFollowsTheText) {
  TOpeningTextEdit& memo = Open();
  TBootScreenPreview& preview = Window()->Preview();
  QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
  Type(memo, "First\nSecond");
  BootScreenConfig config = PreviewConfig(main->Document(), main->Document().GetOptions());
  config.Options.OpeningText = "First\r\nSecond";
  EXPECT_EQ(preview.View().Screen(), OpeningTextScreen(config));
  EXPECT_TRUE(preview.Note().isEmpty());

  QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
  Type(memo, "  \n");
  EXPECT_EQ(preview.View().Screen(), MenuScreen(config, InitialMenuState(config)));
  EXPECT_FALSE(preview.Note().isEmpty());
  memo.document()->setModified(false);
}

}  // namespace
}  // namespace talverin::testing
