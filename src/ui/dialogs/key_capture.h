// Key capture: an edit-like control that takes keys instead of text (TFKeyBufEdit), used for
// a bootimage's keyboard buffer and for the two hot keys, and the dialog that edits a
// keyboard buffer (TFKeyBuffer).
#pragma once

#include <QDialog>
#include <QLineEdit>

#include "disk/keyboard_codes.h"
#include "ui/help_topics.h"

namespace talverin {

inline constexpr int KeyBufferCapacity = 15;
inline constexpr int HotKeyCapacity = 2;

class TFKeyBufEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TFKeyBufEdit(QWidget* parent = nullptr, int capacity = KeyBufferCapacity);

  // The captured keys (0 = none) and the insertion point: the number of entries before it.
  // The owner sets them and calls Redisplay.
  KeyBuffer Keys{};
  int Cursor = 0;
  // How many keys can be entered: the list is full when the entry at Capacity - 1 is taken.
  int Capacity;

  // Shows the names of the keys and puts the caret after the first Cursor entries.
  void Redisplay();

 Q_SIGNALS:
  // A key was refused (no name and no character, or the list is full); the control beeps.
  void KeyRefused();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // Outside Scroll Lock mode Tab, Enter and Esc belong to the dialog around the control.
  bool IsDialogKey(const QKeyEvent& event) const;
  void Capture(const QKeyEvent& event, bool scrollLock);
  bool Insert(KeyboardCode code);
  void Refuse();
  void PlaceCursorAt(int textPosition);
};

class TFKeyBuffer : public QDialog {
  Q_OBJECT

 public:
  explicit TFKeyBuffer(QWidget* parent = nullptr);
  void done(int result) override;

  // Loaded into the capture control when shown; its entries when closed (OK and Cancel
  // alike: the caller copies them only after OK).
  KeyBuffer Keys{};

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TFKeyBufEdit* edit_;
  int helpTopic_ = help_topic::KeyboardBuffer;
};

}  // namespace talverin
