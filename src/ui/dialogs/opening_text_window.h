// The opening text: a child window of the main window (at most one) in which the text the
// boot manager shows before its menu is edited, loaded from and saved to text files, and
// written to the disks when the window closes and the user agrees.
#pragma once

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "model/boot_screen.h"

class QAction;

namespace talverin {

class TFMain;
class TBootstrap;
class TBootScreenPreview;

// The limits of the text: what may be typed (line breaks count two), the width a line is
// wrapped at, and the lines the boot manager's screen has room for.
inline constexpr int OpeningTextTypedLimit = 975;
inline constexpr int OpeningTextColumns = 75;
inline constexpr int OpeningTextLines = 21;

// The text as it is stored from the editor's text: cut to what may be typed, a final line
// break dropped, and nothing at all when it holds only blanks and line breaks.
std::string StoredOpeningText(const QString& editorText);

// A multi-line edit that refuses typing and pasting beyond the typed limit.
class TOpeningTextEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TOpeningTextEdit(QWidget* parent = nullptr);
  // Characters of the text as stored, line breaks counted as CR LF.
  int StoredLength() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  // How many characters may still be added when the selection is replaced.
  int Room() const;
};

class TFOpenMsg : public QWidget {
  Q_OBJECT

 public:
  // Loads the text from the document and registers itself as the main window's one
  // opening-text window.
  explicit TFOpenMsg(TFMain& main);
  ~TFOpenMsg() override;

  // The commands of the main window's File menu while this window is the active one.
  virtual void CloseWindow();
  virtual void OpenFile();
  virtual void SaveFile();

  // The main window binds its commands to the window that becomes active.
  void FormActivate();
  void FormDeactivate();

  TOpeningTextEdit& Memo() const { return *memo_; }
  TBootScreenPreview& Preview() const { return *preview_; }
  // Lines of the text; an empty last line after the final line break does not count.
  int LineCount() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Load();
  void Store();
  void FMemoChange();
  void UpdatePreview();
  void Bind(const char* name, void (TFOpenMsg::*operation)());

  TFMain& main_;
  TBootstrap& document_;
  TOpeningTextEdit* memo_;
  TBootScreenPreview* preview_;
  // The configuration the preview draws the text with.
  BootScreenConfig previewConfig_;
  bool declined_ = false;  // the user answered No to the save question
  bool active_ = false;
  bool wrapping_ = false;
  std::vector<QMetaObject::Connection> bindings_;
  // Enter, Del and Space belong to the text while the window is active.
  std::map<QAction*, QList<QKeySequence>> takenShortcuts_;
};

}  // namespace talverin
