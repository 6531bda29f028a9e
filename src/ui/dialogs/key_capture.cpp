/*
 * Captures key presses as keyboard codes into a fixed KeyBuffer instead of text. keyPressEvent
 * lets dialog keys pass and skips lone modifiers, and Capture turns each press into a code.
 * Outside Scroll Lock mode, editing codes move the cursor or delete entries; otherwise every key
 * is inserted. Redisplay then rebuilds the shown names with the caret after Cursor entries.
 * TFKeyBuffer copies its Keys into the control when shown and back out when closed.
 */
#include "ui/dialogs/key_capture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/dialogs/dialog_parts.h"
#include "ui/key_events.h"
#include "ui/window_text.h"

namespace talverin {
namespace {

constexpr KeyboardCode BackspaceCode = 0x0E08;
constexpr KeyboardCode DelCode = 0x5300;
constexpr KeyboardCode LeftCode = 0x4B00;
constexpr KeyboardCode RightCode = 0x4D00;
constexpr KeyboardCode HomeCode = 0x4700;
constexpr KeyboardCode EndCode = 0x4F00;
constexpr int LastEntry = KeyBufferLength - 1;

// Redisplay and PlaceCursorAt add up these lengths to translate between entry counts and caret
// positions.
int NameLength(KeyboardCode code) { return static_cast<int>(WindowText(KeyName(code)).size()); }

// Shifts the entries after `index` one place left and clears the last one, so the length stays
// fixed; e.g. removing index 1 from A B C 0 gives A C 0 0.
void RemoveEntry(KeyBuffer& keys, int index) {
  std::copy(keys.begin() + index + 1, keys.end(), keys.begin() + index);
  keys[LastEntry] = 0;
}

}  // namespace

TFKeyBufEdit::TFKeyBufEdit(QWidget* parent, int capacity) : QLineEdit(parent), Capacity(capacity) {
  setObjectName("FKeyBufEdit");
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setContextMenuPolicy(Qt::NoContextMenu);
  setAcceptDrops(false);
  // Room for a few long key names.
  setMinimumWidth(fontMetrics().horizontalAdvance(QString(40, 'x')));
}

void TFKeyBufEdit::Redisplay() {
  setText(WindowText(KeyBufferText(Keys)));
  int caret = 0;
  // Zero entries add nothing, and std::min keeps a Cursor past the end within the array.
  for (int i = 0; i < std::min(Cursor, KeyBufferLength); ++i) {
    if (Keys[i] != 0) caret += NameLength(Keys[i]);
  }
  setCursorPosition(caret);
}

bool TFKeyBufEdit::IsDialogKey(const QKeyEvent& event) const {
  // The keypad modifier is masked out so that the keypad Enter counts as a plain Enter.
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  switch (event.key()) {
    case Qt::Key_Tab:
    // Shift+Tab (Backtab) still moves the focus; with Ctrl or Alt, Tab becomes a key to capture.
    case Qt::Key_Backtab: return !(modifiers & (Qt::ControlModifier | Qt::AltModifier));
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Enter and Esc go to the window only when that window is a QDialog, which accepts or rejects
    // with them.
    case Qt::Key_Escape: return modifiers == Qt::NoModifier && qobject_cast<QDialog*>(window()) != nullptr;
    default: return false;
  }
}

bool TFKeyBufEdit::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // Every key the control captures reaches it, mnemonics and Alt combinations included.
    auto* key = static_cast<QKeyEvent*>(event);
    // Accepting the override stops shortcuts and mnemonics from taking the key, so it arrives as a
    // KeyPress; dialog keys outside Scroll Lock mode get the default handling.
    if (ScrollLockMode() || !IsDialogKey(*key)) {
      key->accept();
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress && ScrollLockMode()) {
    // Tab included: in Scroll Lock mode no key moves the focus.
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return true;
  }
  return QLineEdit::event(event);
}

void TFKeyBufEdit::keyPressEvent(QKeyEvent* event) {
  const bool scrollLock = ScrollLockMode();
  if (!scrollLock && IsDialogKey(*event)) {
    // Ignored keys go on to the parent dialog, which moves the focus, accepts or rejects.
    event->ignore();
    return;
  }
  event->accept();
  if (event->key() == Qt::Key_ScrollLock) {
    // A held Scroll Lock repeats; only the first press toggles, so the mode does not flip back and
    // forth.
    if (!event->isAutoRepeat()) SetScrollLockMode(!scrollLock);
    return;
  }
  // A lone modifier press is accepted but not captured.
  if (IsModifierKey(event->key())) return;
  Capture(*event, scrollLock);
}

void TFKeyBufEdit::Capture(const QKeyEvent& event, bool scrollLock) {
  const KeyboardCode code = KeyMessageToCode(KeyPressOf(event));
  // A code without a name could not be shown, so it is refused with a beep and KeyRefused.
  if (!HasKeyName(code)) {
    Refuse();
    return;
  }
  // In Scroll Lock mode Backspace, Del, the arrows, Home and End are stored as keys like any
  // other.
  if (scrollLock) {
    Insert(code);
  } else {
    switch (code) {
      case BackspaceCode:
        if (Cursor > 0) {
          // Removes the entry before the caret; at Cursor 0 nothing happens.
          RemoveEntry(Keys, Cursor - 1);
          --Cursor;
        }
        break;
      case DelCode:
        // Removes the entry at the caret, except when Cursor is LastEntry or beyond.
        if (Cursor < LastEntry) RemoveEntry(Keys, Cursor);
        break;
      case LeftCode:
        if (Cursor > 0) --Cursor;
        break;
      case RightCode:
        // Stops at the first empty entry, so the caret never moves past the last key.
        if (Cursor < LastEntry && Keys[Cursor] != 0) ++Cursor;
        break;
      case HomeCode: Cursor = 0; break;
      case EndCode:
        // Puts the caret after the last nonzero entry; on an empty list no entry is found and
        // Cursor stays unchanged.
        for (int i = LastEntry; i >= 0; --i) {
          if (Keys[i] != 0) {
            Cursor = i + 1;
            break;
          }
        }
        break;
      default: Insert(code); break;
    }
  }
  Redisplay();
}

bool TFKeyBufEdit::Insert(KeyboardCode code) {
  // Refused when Capacity lies outside 1..KeyBufferLength, when Cursor is out of range, or when
  // the entry at Capacity - 1 is taken; e.g. with Capacity 2 for a hot key, a third key is refused
  // once entry 1 holds a key.
  if (Capacity < 1 || Capacity > KeyBufferLength || Keys[Capacity - 1] != 0 || Cursor < 0 || Cursor > LastEntry) {
    Refuse();
    return false;
  }
  // Entries from Cursor on move one place right and the last entry is dropped, freeing the slot at
  // Cursor.
  std::copy_backward(Keys.begin() + Cursor, Keys.end() - 1, Keys.end());
  Keys[Cursor] = code;
  ++Cursor;
  return true;
}

void TFKeyBufEdit::Refuse() {
  QApplication::beep();
  Q_EMIT KeyRefused();
}

void TFKeyBufEdit::PlaceCursorAt(int textPosition) {
  // The caret lands at the end of the key name it was put into.
  int sum = 0;
  int last = -1;
  for (int i = 0; i < KeyBufferLength; ++i) {
    if (Keys[i] == 0) continue;
    last = i;
    sum += NameLength(Keys[i]);
    // E.g. names of lengths 3 and 5 and a click at position 4: the sum is 3 after the first key
    // and 8 after the second, so Cursor becomes 2.
    if (sum >= textPosition) {
      Cursor = i + 1;
      Redisplay();
      return;
    }
  }
  // A click beyond all names puts the caret after the last key; with no keys `last` stays -1 and
  // Cursor becomes 0.
  Cursor = last + 1;
  Redisplay();
}

// Releases are accepted too, so they do not travel on to the dialog.
void TFKeyBufEdit::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

// Composed text is ignored; the constructor also turns input methods off for this control.
void TFKeyBufEdit::inputMethodEvent(QInputMethodEvent* event) { event->ignore(); }

void TFKeyBufEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Entering by Tab selects the whole text in an edit; here the caret stays where it was.
  Redisplay();
}

void TFKeyBufEdit::mousePressEvent(QMouseEvent* event) {
  // Only the left button moves the caret, and the event is accepted so QLineEdit never starts a
  // selection.
  if (event->button() == Qt::LeftButton) PlaceCursorAt(cursorPositionAt(event->position().toPoint()));
  event->accept();
}

// No selection by dragging and no pasting with the middle button: the text is only ever
// the names of the keys.
void TFKeyBufEdit::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void TFKeyBufEdit::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
// A double click counts as a single press, so no word gets selected.
void TFKeyBufEdit::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

TFKeyBuffer::TFKeyBuffer(QWidget* parent) : QDialog(parent) {
  setObjectName("FKeyBuffer");
  setWindowTitle(WindowText("Edit Keyboard Buffer"));
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  auto* top = new QLabel(
      WindowText("Here you can indicate up to 16 keys, which would have to be pushed during booting:"), this);
  top->setObjectName("FTop");
  top->setWordWrap(true);
  layout->addWidget(top);

  auto* label = new QLabel(Caption("Keyboard Buffer:"), this);
  label->setObjectName("FLKeyBufEdit");
  // Capacity limits how many keys this buffer takes.
  edit_ = new TFKeyBufEdit(this, KeyBufferCapacity);
  label->setBuddy(edit_);
  layout->addSpacing(label->fontMetrics().height() / 2);
  layout->addWidget(label);
  layout->addWidget(edit_);

  auto* bottom = new QLabel(
      WindowText("Push the Scroll Lock Key to be able to enter all special keys After the Scroll Lock Key has been "
                 "pushed a second time you can finish entry with the the \"Enter\" key. "),
      this);
  bottom->setObjectName("FBottom");
  bottom->setWordWrap(true);
  layout->addWidget(bottom);
  layout->addWidget(AddDialogButtons(*this, helpTopic_).Box);

  // Word-wrapped labels take the width of the capture control.
  top->setFixedWidth(edit_->minimumWidth());
  bottom->setFixedWidth(edit_->minimumWidth());
}

void TFKeyBuffer::showEvent(QShowEvent* event) {
  // Each showing starts with the caret before the first key.
  edit_->Keys = Keys;
  edit_->Cursor = 0;
  edit_->Redisplay();
  edit_->setFocus();
  QDialog::showEvent(event);
}

void TFKeyBuffer::done(int result) {
  Keys = edit_->Keys;
  QDialog::done(result);
}

}  // namespace talverin
