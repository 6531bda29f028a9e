// Key capture: Qt key events as the platforms deliver them (with the evdev-based native scan
// code of X11 and Wayland, and without one) become the keyboard codes and names the boot
// manager stores; the editing keys, the capacity, Scroll Lock mode, the mouse rule and the
// keyboard-buffer dialog, driven by real key and mouse events.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ui/dialogs/key_capture.h"
#include "ui/key_events.h"
#include "ui_test_support.h"

namespace talverin::testing {
namespace {

constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers Alt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers Keypad = Qt::KeypadModifier;

// An X11 or Wayland key code: the evdev code + 8; 0 stands for a platform without one.
constexpr quint32 Evdev(quint32 code) { return code + 8; }

struct KeyCase {
  const char* what;
  int key;
  Qt::KeyboardModifiers modifiers;
  quint32 nativeScanCode;
  QString text;
  KeyboardCode code;  // 0: refused with a beep
  QString shown;
};

void Press(QWidget& widget, int key, Qt::KeyboardModifiers modifiers, quint32 native = 0, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, native, 0, 0, text);
  QApplication::sendEvent(&widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, native, 0, 0, text);
  QApplication::sendEvent(&widget, &release);
}

class KeyCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { SetScrollLockMode(false); }
  void TearDown() override { SetScrollLockMode(false); }
  ScriptedUi ui;
};

TEST_F(KeyCaptureTest, KeyEventsBecomeTheBootManagersCodesAndNames) {
  const std::vector<KeyCase> cases = {
      {"letter", Qt::Key_A, None, Evdev(30), "a", 0x1E61, "a"},
      {"letter without native code", Qt::Key_A, None, 0, "a", 0x1E61, "a"},
      // The native code is the key's place: Z on a German keyboard sits where Y is on a US one.
      {"German Z", Qt::Key_Z, None, Evdev(21), "z", 0x157A, "z"},
      {"shifted letter", Qt::Key_A, Shift, Evdev(30), "A", 0x1E41, "A"},
      {"Ctrl+letter", Qt::Key_A, Ctrl, Evdev(30), "\x01", 0x1E01, "<Ctrl-A>"},
      {"Ctrl+letter without text", Qt::Key_C, Ctrl, 0, "", 0x2E03, "<Ctrl-C>"},
      {"Alt+letter", Qt::Key_Q, Alt, Evdev(16), "q", 0x1000, "<Alt-Q>"},
      {"Shift+1", Qt::Key_Exclam, Shift, Evdev(2), "!", 0x0221, "!"},
      {"Shift+1 without native code", Qt::Key_Exclam, Shift, 0, "!", 0x0221, "!"},
      {"Ctrl+2", Qt::Key_2, Ctrl, Evdev(3), "", 0x0300, "<Ctrl-2>"},
      {"Ctrl+2 without native code", Qt::Key_2, Ctrl, 0, "2", 0x0300, "<Ctrl-2>"},
      {"Ctrl+6", Qt::Key_6, Ctrl, Evdev(7), "", 0x071E, "<Ctrl-6>"},
      {"Ctrl+1 has no code", Qt::Key_1, Ctrl, Evdev(2), "", 0, ""},
      {"Ctrl+Alt+1", Qt::Key_1, Ctrl | Alt, Evdev(2), "", 0x7800, "<Alt-1>"},
      {"Alt+0", Qt::Key_0, Alt, 0, "0", 0x8100, "<Alt-0>"},
      {"F11", Qt::Key_F11, None, Evdev(87), "", 0x5700, "<Shift-F4>"},
      {"F11 without native code", Qt::Key_F11, None, 0, "", 0x5700, "<Shift-F4>"},
      {"Print Screen has no name", Qt::Key_Print, None, Evdev(99), "", 0, ""},
      {"Shift+F1", Qt::Key_F1, Shift, Evdev(59), "", 0x5400, "<Shift-F1>"},
      {"Ctrl+F10", Qt::Key_F10, Ctrl, 0, "", 0x6700, "<Ctrl-F10>"},
      {"Alt+F1", Qt::Key_F1, Alt, Evdev(59), "", 0x6800, "<Alt-F1>"},
      {"Delete types no character", Qt::Key_Delete, None, Evdev(111), "\x7f", 0x5300, "<Del>"},
      {"Shift+Ctrl+Del", Qt::Key_Delete, Shift | Ctrl, Evdev(111), "", 0x0700, "<Shift-Del>"},
      {"Ctrl+Home", Qt::Key_Home, Ctrl, 0, "", 0x7700, "<Ctrl-Home>"},
      {"Shift+Up", Qt::Key_Up, Shift, Evdev(103), "", 0x48E0, "<Shift-Up>"},
      {"Ctrl+Down", Qt::Key_Down, Ctrl, 0, "", 0x91E0, "<Ctrl-Down>"},
      {"pad 7 with Num Lock", Qt::Key_7, Keypad, Evdev(71), "7", 0x4737, "<Num-7>"},
      {"pad 7 without native code", Qt::Key_7, Keypad, 0, "7", 0x4737, "<Num-7>"},
      {"pad 7 without Num Lock", Qt::Key_Home, Keypad, Evdev(71), "", 0x4700, "<Home>"},
      {"pad +", Qt::Key_Plus, Keypad, 0, "+", 0x4E2B, "<Num-+>"},
      {"Alt+Space", Qt::Key_Space, Alt, Evdev(57), " ", 0x0200, "<Alt-Space>"},
      {"Enter", Qt::Key_Return, None, Evdev(28), "\r", 0x1C0D, "<Enter>"},
      {"pad Enter", Qt::Key_Enter, Keypad, Evdev(96), "\r", 0x1C0D, "<Enter>"},
      {"Ctrl+Enter", Qt::Key_Return, Ctrl, 0, "", 0x1C0A, "<Ctrl-Enter>"},
      {"Esc", Qt::Key_Escape, None, Evdev(1), "\x1b", 0x011B, "<Esc>"},
      {"Tab", Qt::Key_Tab, None, Evdev(15), "\t", 0x0F09, "<Tab>"},
      {"Shift+Tab", Qt::Key_Backtab, Shift, Evdev(15), "", 0x0F00, "<Shift-Tab>"},
      {"Backspace", Qt::Key_Backspace, None, Evdev(14), "\b", 0x0E08, "<Back>"},
      {"Ctrl+Backspace", Qt::Key_Backspace, Ctrl, 0, "", 0x0E7F, "<Ctrl-Back>"},
      {"Insert", Qt::Key_Insert, None, Evdev(110), "", 0x5200, "<Ins>"},
      {"a character of the code page", Qt::Key_Eacute, None, 0, "\u00e9", 0x0082, "\u00e9"},
      {"a character the code page lacks", Qt::Key_unknown, None, 0, "\u20ac", 0, ""},
      {"Caps Lock has no code", Qt::Key_CapsLock, None, Evdev(58), "", 0, ""},
  };
  // In Scroll Lock mode every key is taken as it is, the editing keys included.
  SetScrollLockMode(true);
  for (const auto& c : cases) {
    TFKeyBufEdit edit;
    QSignalSpy beeps(&edit, &TFKeyBufEdit::KeyRefused);
    Press(edit, c.key, c.modifiers, c.nativeScanCode, c.text);
    EXPECT_EQ(edit.Keys[0], c.code) << c.what;
    EXPECT_EQ(edit.text(), c.shown) << c.what;
    EXPECT_EQ(beeps.count(), c.code == 0 ? 1 : 0) << c.what;
    EXPECT_EQ(edit.Cursor, c.code == 0 ? 0 : 1) << c.what;
  }
}

TEST_F(KeyCaptureTest, ModifiersAloneAndScrollLockAreNotKeys) {
  TFKeyBufEdit edit;
  QSignalSpy beeps(&edit, &TFKeyBufEdit::KeyRefused);
  for (int key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_AltGr, Qt::Key_Meta}) Press(edit, key, None);
  EXPECT_EQ(edit.Keys, KeyBuffer{});
  EXPECT_EQ(beeps.count(), 0);

  // Scroll Lock switches the mode for the keys that follow; a held key repeats without
  // switching again.
  Press(edit, Qt::Key_ScrollLock, None, Evdev(70));
  EXPECT_TRUE(ScrollLockMode());
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_ScrollLock, None, Evdev(70), 0, 0, {}, true);
  QApplication::sendEvent(&edit, &repeat);
  EXPECT_TRUE(ScrollLockMode());
  Press(edit, Qt::Key_Backspace, None, Evdev(14), "\b");
  EXPECT_EQ(edit.text(), "<Back>");
  Press(edit, Qt::Key_ScrollLock, None, Evdev(70));
  EXPECT_FALSE(ScrollLockMode());
  Press(edit, Qt::Key_Backspace, None, Evdev(14), "\b");
  EXPECT_EQ(edit.text(), "");
  EXPECT_EQ(edit.Keys, KeyBuffer{});
}

// Keys outside Scroll Lock mode: the editing keys edit, the others are inserted at the cursor.
TEST_F(KeyCaptureTest, EditingKeysMoveAndDeleteOutsideScrollLockMode) {
  struct Step {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
  };
  struct Case {
    const char* what;
    KeyBuffer keys;
    int cursor;
    std::vector<Step> steps;
    KeyBuffer expectedKeys;
    int expectedCursor;
    QString expectedText;
    int expectedCaret;
  };
  const KeyboardCode a = 0x1E61, b = 0x3062, c = 0x2E63, x = 0x2D78, enter = 0x1C0D;
  const std::vector<Case> cases = {
      {"Backspace removes the key before the cursor", {a, b, c}, 2, {{Qt::Key_Backspace, None, "\b"}}, {a, c}, 1, "ac",
       1},
      {"Backspace at the start does nothing", {a, b}, 0, {{Qt::Key_Backspace, None, "\b"}}, {a, b}, 0, "ab", 0},
      {"Del removes the key at the cursor", {a, b, c}, 1, {{Qt::Key_Delete, None, ""}}, {a, c}, 1, "ac", 1},
      {"Del at the end does nothing", {a, b}, 2, {{Qt::Key_Delete, None, ""}}, {a, b}, 2, "ab", 2},
      {"a key is inserted at the cursor", {a, b}, 1, {{Qt::Key_X, None, "x"}}, {a, x, b}, 2, "axb", 2},
      {"End goes behind the last key", {a, enter, b}, 0, {{Qt::Key_End, None, ""}}, {a, enter, b}, 3, "a<Enter>b", 9},
      {"Left steps over a whole name", {a, enter, b}, 3, {{Qt::Key_Left, None, ""}, {Qt::Key_Left, None, ""}},
       {a, enter, b}, 1, "a<Enter>b", 1},
      {"Home goes to the start", {a, enter, b}, 3, {{Qt::Key_Home, None, ""}}, {a, enter, b}, 0, "a<Enter>b", 0},
      {"Right stops behind the last key", {a, enter}, 0,
       {{Qt::Key_Right, None, ""}, {Qt::Key_Right, None, ""}, {Qt::Key_Right, None, ""}}, {a, enter}, 2, "a<Enter>", 8},
      {"Left stops at the start", {a}, 0, {{Qt::Key_Left, None, ""}}, {a}, 0, "a", 0},
      {"Ctrl+Left is a key, not a move", {a}, 1, {{Qt::Key_Left, Ctrl, ""}}, {a, 0x7300}, 2, "a<Ctrl-Left>", 12},
  };
  for (const auto& test : cases) {
    TFKeyBufEdit edit;
    edit.Keys = test.keys;
    edit.Cursor = test.cursor;
    edit.Redisplay();
    for (const auto& step : test.steps) Press(edit, step.key, step.modifiers, 0, step.text);
    EXPECT_EQ(edit.Keys, test.expectedKeys) << test.what;
    EXPECT_EQ(edit.Cursor, test.expectedCursor) << test.what;
    EXPECT_EQ(edit.text(), test.expectedText) << test.what;
    EXPECT_EQ(edit.cursorPosition(), test.expectedCaret) << test.what;
  }
}

TEST_F(KeyCaptureTest, TheCapacityLimitsTheKeysWithABeep) {
  for (const int capacity : {KeyBufferCapacity, HotKeyCapacity}) {
    TFKeyBufEdit edit(nullptr, capacity);
    QSignalSpy beeps(&edit, &TFKeyBufEdit::KeyRefused);
    for (int i = 0; i < capacity; ++i) QTest::keyClick(&edit, Qt::Key_Z);
    EXPECT_EQ(beeps.count(), 0);
    EXPECT_EQ(edit.text(), QString(capacity, 'z'));
    // Full, wherever the cursor stands.
    QTest::keyClick(&edit, Qt::Key_Home);
    QTest::keyClick(&edit, Qt::Key_Y);
    EXPECT_EQ(beeps.count(), 1) << capacity;
    EXPECT_EQ(edit.text(), QString(capacity, 'z')) << capacity;
    EXPECT_EQ(edit.Keys[capacity], 0) << capacity;
    // A deleted key makes room again.
    QTest::keyClick(&edit, Qt::Key_Delete);
    QTest::keyClick(&edit, Qt::Key_Y);
    EXPECT_EQ(edit.text(), "y" + QString(capacity - 1, 'z')) << capacity;
    EXPECT_EQ(beeps.count(), 1) << capacity;
  }
}

// A click puts the cursor behind the key whose name holds the click (at least behind the
// first), or behind the last key.
TEST_F(KeyCaptureTest, AClickPutsTheCaretBehindTheNameClicked) {
  TFKeyBufEdit edit;
  edit.resize(400, edit.sizeHint().height());
  edit.show();
  const KeyboardCode a = 0x1E61, b = 0x3062, enter = 0x1C0D;
  struct Case {
    int textPosition;
    int cursor;
    int caret;
  };
  for (const auto& c : std::vector<Case>{{0, 1, 1}, {1, 1, 1}, {3, 2, 8}, {8, 2, 8}, {9, 3, 9}}) {
    edit.Keys = {a, enter, b};
    edit.Cursor = 0;
    edit.Redisplay();
    edit.setCursorPosition(c.textPosition);
    const QPoint at = edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    edit.Redisplay();
    QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(edit.Cursor, c.cursor) << "clicked at " << c.textPosition;
    EXPECT_EQ(edit.cursorPosition(), c.caret) << "clicked at " << c.textPosition;
    EXPECT_EQ(edit.selectedText(), "");
  }
  edit.Keys = {};
  edit.Cursor = 0;
  edit.Redisplay();
  QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit.width() / 2, edit.height() / 2));
  EXPECT_EQ(edit.Cursor, 0);
}

TEST_F(KeyCaptureTest, TheDialogEditsACopyAndLeavesTabEnterAndEscToTheDialogOutsideScrollLockMode) {
  TFKeyBuffer dialog;
  const KeyboardCode a = 0x1E61, b = 0x3062;
  dialog.Keys = {a};
  dialog.show();
  auto* edit = Find<TFKeyBufEdit>(dialog, "FKeyBufEdit");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Edit Keyboard Buffer");
  EXPECT_EQ(dialog.focusWidget(), edit);
  EXPECT_EQ(edit->text(), "a");
  EXPECT_EQ(edit->cursorPosition(), 0);

  // Typed keys go in front of the loaded ones; Alt+H is a key here, not the Help button.
  QTest::keyClick(edit, Qt::Key_B);
  QTest::keyClick(edit, Qt::Key_H, Alt);
  EXPECT_EQ(edit->text(), "b<Alt-H>a");
  EXPECT_TRUE(ui.HelpTopics.empty());

  // In Scroll Lock mode Tab, Enter and Esc are keys as well.
  QTest::keyClick(edit, Qt::Key_ScrollLock);
  QTest::keyClick(edit, Qt::Key_Tab);
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.focusWidget(), edit);
  EXPECT_EQ(edit->text(), "b<Alt-H><Tab><Enter><Esc>a");
  QTest::keyClick(edit, Qt::Key_ScrollLock);

  // Outside it Tab moves on and Enter presses OK.
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_NE(dialog.focusWidget(), edit);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Keys, (KeyBuffer{b, 0x2300, 0x0F09, 0x1C0D, 0x011B, a}));

  // Shown again it starts from its keys with the cursor in front; Esc cancels and the
  // dialog still hands back what the control held.
  dialog.Keys = {a};
  dialog.show();
  EXPECT_EQ(edit->text(), "a");
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClick(edit, Qt::Key_B);
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(dialog.Keys, (KeyBuffer{a, b}));
}

TEST_F(KeyCaptureTest, HelpButtonOpensTheKeyboardBufferTopic) {
  TFKeyBuffer dialog;
  dialog.show();
  Click(dialog, "FBHelp");
  EXPECT_EQ(ui.HelpTopics, std::vector<int>{460});
}

}  // namespace
}  // namespace talverin::testing
