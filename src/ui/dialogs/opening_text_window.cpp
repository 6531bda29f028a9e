/*
 * Provides the child window that edits the boot manager's opening text, with a live picture of the
 * boot screen under the editor. TOpeningTextEdit refuses any typing, Enter, paste or input-method
 * text that would pass OpeningTextTypedLimit stored characters, where a line break counts two. On
 * every change TFOpenMsg cuts lines longer than OpeningTextColumns and redraws the preview.
 * StoredOpeningText and Load convert between the editor's text and the stored CR LF form. While
 * active, the window binds the main window's open, save and close commands and clears the
 * shortcuts of three edit commands, restoring them when deactivated.
 */
#include "ui/dialogs/opening_text_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStringDecoder>
#include <QTextBlock>
#include <QVBoxLayout>

#include "bootmgr/bootstrap.h"
#include "ui/boot_screen_view.h"
#include "ui/dialogs/editors.h"
#include "ui/file_chooser.h"
#include "ui/help_topics.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/message_dialog.h"
#include "ui/window_text.h"

namespace talverin {
namespace {

constexpr const char* TextFilter = "Textfile (*.txt)|*.txt";

// Stored characters of a piece of the editor's text: one per character, two per line break.
int StoredLengthOf(QString text) {
  // Paragraph separators from selectedText count as breaks too, and each break adds one for the CR
  // of CR LF; e.g. "AB\nC" counts 4 + 1 = 5.
  text.replace(QChar::ParagraphSeparator, u'\n');
  return static_cast<int>(OemText(text).size() + text.count(u'\n'));
}

// The longest start of `text` that takes at most `room` stored characters.
QString Fitting(const QString& text, int room) {
  QString fitting;
  for (const QChar c : text) {
    // A break costs 2, so it may not fit where a plain character would; e.g. "A\nB" in room 2
    // keeps only "A".
    const int length = c == u'\n' ? 2 : 1;
    if (length > room) break;
    room -= length;
    fitting += c;
  }
  return fitting;
}

// Line breaks of a file or of the stored text as the editor holds them.
QString EditorLines(QString text) {
  // CR LF is replaced before lone CR, so a pair becomes one break rather than two.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  return text;
}

}  // namespace

std::string StoredOpeningText(const QString& editorText) {
  QString windowsText = editorText;
  // Breaks are widened to CR LF before the cut, so the limit counts each break as two characters.
  windowsText.replace(u'\n', QStringLiteral("\r\n"));
  std::string text = OemText(windowsText.left(OpeningTextTypedLimit));
  // One trailing CR LF is dropped, matching the final break that Load adds back; a text of just
  // "\r\n" is left to the next step.
  if (text.size() > 2 && text.ends_with("\r\n")) text.resize(text.size() - 2);
  // A text of only blanks and breaks is stored as empty, which the preview treats as no opening
  // text.
  if (text.find_first_not_of(" \r\n") == std::string::npos) text.clear();
  return text;
}

// ---- TOpeningTextEdit ----

TOpeningTextEdit::TOpeningTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName("FMemo");
  // No soft wrapping: FMemoChange cuts long lines itself, so the lines shown are the lines stored.
  setLineWrapMode(NoWrap);
  // Tab moves the focus instead of inserting a tab character.
  setTabChangesFocus(true);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(13);
  setFont(font);
}

int TOpeningTextEdit::StoredLength() const { return StoredLengthOf(toPlainText()); }

int TOpeningTextEdit::Room() const {
  // The selection counts as free, since typing or pasting replaces it; e.g. limit 100, stored 98
  // and a 3-character selection leave room 5.
  return OpeningTextTypedLimit - StoredLength() + StoredLengthOf(textCursor().selectedText());
}

void TOpeningTextEdit::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const QString text = event->text();
  // Only printable characters without Ctrl, Alt or Meta are checked; Backspace, arrows and
  // shortcuts pass unchecked.
  const bool typing = !enter && !text.isEmpty() && text.front().isPrint() &&
                      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (enter && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    // A new line in every case (Shift+Enter too), as the stored text knows only CR LF.
    if (Room() < 2) {
      QApplication::beep();
    } else {
      insertPlainText(QStringLiteral("\n"));
    }
    return;
  }
  if (typing && StoredLengthOf(text) > Room()) {
    QApplication::beep();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TOpeningTextEdit::insertFromMimeData(const QMimeData* source) {
  if (!source->hasText()) return;
  const QString text = EditorLines(source->text());
  const QString fitting = Fitting(text, Room());
  // Only the part that fits is inserted; the beep tells that the rest was dropped.
  if (fitting.size() < text.size()) QApplication::beep();
  insertPlainText(fitting);
}

void TOpeningTextEdit::inputMethodEvent(QInputMethodEvent* event) {
  // Committed input-method text obeys the same limit.
  if (StoredLengthOf(event->commitString()) > Room()) {
    QApplication::beep();
    event->ignore();
    return;
  }
  QPlainTextEdit::inputMethodEvent(event);
}

// ---- TFOpenMsg ----

TFOpenMsg::TFOpenMsg(TFMain& main) : main_(main), document_(main.Document()) {
  setObjectName("FOpenMsg");
  setWindowTitle(WindowText("TALVERIN Opening Text"));
  // Deleted when closed; the destructor then clears main_.OpeningTextWindow.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setChildrenCollapsible(false);
  layout->addWidget(splitter);
  memo_ = new TOpeningTextEdit(splitter);
  preview_ = new TBootScreenPreview(splitter);
  splitter->addWidget(memo_);
  splitter->addWidget(preview_);
  splitter->setStretchFactor(0, 1);
  // Focus given to the window goes to the editor.
  setFocusProxy(memo_);

  // F1 opens the help only while the focus is inside this window.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
  connect(help, &QShortcut::activated, this, [] { ShowHelp(help_topic::OpeningText); });
  connect(memo_, &QPlainTextEdit::textChanged, this, &TFOpenMsg::FMemoChange);

  // Room for a whole line of the text, and for a third of its lines above the picture.
  const int lineWidth = memo_->fontMetrics().horizontalAdvance(QString(OpeningTextColumns + 2, u'W'));
  // The line spacing times OpeningTextLines / 3 + 1, plus the frame above and below.
  const int memoHeight = memo_->fontMetrics().lineSpacing() * (OpeningTextLines / 3 + 1) + 2 * memo_->frameWidth();
  splitter->setSizes({memoHeight, preview_->sizeHint().height()});
  resize(lineWidth + memo_->verticalScrollBar()->sizeHint().width() + 2 * memo_->frameWidth(),
         memoHeight + splitter->handleWidth() + preview_->sizeHint().height());

  // Taken once from the document's options; each change only replaces the text in a copy of it.
  previewConfig_ = PreviewConfig(document_, document_.GetOptions());
  Load();
  // Registers as the single window that OpenOpeningTextWindow looks for.
  main_.OpeningTextWindow = this;
}

TFOpenMsg::~TFOpenMsg() {
  // Hands back the bound commands and the taken shortcuts if the window is destroyed while active.
  FormDeactivate();
  if (main_.OpeningTextWindow == this) main_.OpeningTextWindow = nullptr;
}

void TFOpenMsg::Load() {
  const TBootOptions options = document_.GetOptions();
  QString text = EditorLines(WindowText(options.OpeningText));
  // The editor keeps a final break that StoredOpeningText drops again; an empty stored text loads
  // as one empty line.
  if (!text.endsWith(u'\n')) text += u'\n';
  memo_->setPlainText(text);
  memo_->moveCursor(QTextCursor::Start);
  // Loading is no edit, so the close question starts from an unmodified text.
  memo_->document()->setModified(false);
}

void TFOpenMsg::Store() {
  TBootOptions options = document_.GetOptions();
  options.OpeningText = StoredOpeningText(memo_->toPlainText());
  document_.SetOptions(options);
}

int TFOpenMsg::LineCount() const {
  const QTextDocument& text = *memo_->document();
  int lines = text.blockCount();
  // An empty last block follows the final break and is not a line; e.g. "A\nB\n" has three blocks
  // and counts 2.
  if (lines > 0 && text.lastBlock().text().isEmpty()) --lines;
  return lines;
}

void TFOpenMsg::FMemoChange() {
  // Inserting blocks below fires textChanged again; the flag keeps that from recursing.
  if (wrapping_) return;
  wrapping_ = true;
  QTextDocument& text = *memo_->document();
  QTextCursor caret = memo_->textCursor();
  int position = caret.position();
  int anchor = caret.anchor();
  bool cut = false;
  // Each cut's remainder is a line of its own, examined in turn.
  for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
    const QString line = block.text();
    if (line.size() <= OpeningTextColumns) continue;
    // Cuts after the last blank within the first OpeningTextColumns characters, so the blank stays
    // on the upper line, or hard at OpeningTextColumns without one; e.g. with 40 columns and a
    // blank at 30, the new line starts at 31.
    const int blank = line.lastIndexOf(u' ', OpeningTextColumns - 1);
    const int at = block.position() + (blank >= 0 ? blank + 1 : OpeningTextColumns);
    QTextCursor cursor(&text);
    cursor.setPosition(at);
    cursor.insertBlock();
    // The caret stays behind the character it was behind.
    if (at < position) ++position;
    if (at < anchor) ++anchor;
    cut = true;
  }
  if (cut) {
    // Anchor first, then the position with KeepAnchor, restores the selection with its direction.
    caret.setPosition(anchor);
    caret.setPosition(position, QTextCursor::KeepAnchor);
    memo_->setTextCursor(caret);
  }
  wrapping_ = false;
  // The preview is redrawn after every change, cut or not.
  UpdatePreview();
}

void TFOpenMsg::UpdatePreview() {
  BootScreenConfig config = previewConfig_;
  config.Options.OpeningText = StoredOpeningText(memo_->toPlainText());
  // With no text the boot manager goes straight to its menu, so the menu is previewed instead.
  if (config.Options.OpeningText.empty()) {
    preview_->Show(MenuScreen(config, InitialMenuState(config)),
                   WindowText("Without an opening text the boot manager shows its menu at once."));
    return;
  }
  QString note;
  // The line-limit note takes precedence over the hidden-menu note.
  if (LineCount() > OpeningTextLines) {
    note = WindowText("Only 21 lines are allowed!");
  } else if (config.Options.Hidden) {
    note = WindowText("The menu is hidden, and with it the opening text: neither appears unless a key is pressed "
                      "while the computer starts, and then the menu comes at once.");
  }
  preview_->Show(OpeningTextScreen(config), note);
}

void TFOpenMsg::Bind(const char* name, void (TFOpenMsg::*operation)()) {
  QAction* action = main_.Command(name);
  // The connection is kept so that FormDeactivate can drop it again.
  bindings_.push_back(connect(action, &QAction::triggered, this, [this, operation] { (this->*operation)(); }));
  action->setEnabled(true);
}

void TFOpenMsg::FormActivate() {
  // Repeated activation must not connect the commands twice.
  if (active_) return;
  active_ = true;
  Bind("MFOpen", &TFOpenMsg::OpenFile);
  Bind("TBOpen", &TFOpenMsg::OpenFile);
  Bind("MFSave", &TFOpenMsg::SaveFile);
  Bind("TBSave", &TFOpenMsg::SaveFile);
  Bind("MFClose", &TFOpenMsg::CloseWindow);
  // The shortcuts are saved and cleared, so these commands do not fire on their keys while this
  // window is active; FormDeactivate restores them.
  for (const char* name : {"MEEdit", "MEDelete", "MEActive"}) {
    QAction* action = main_.Command(name);
    takenShortcuts_[action] = action->shortcuts();
    action->setShortcuts({});
  }
  // The colours and choices may have changed in the other editors meanwhile.
  if (document_.AnyInstalled) {
    previewConfig_ = PreviewConfig(document_, document_.GetOptions());
    UpdatePreview();
  }
}

void TFOpenMsg::FormDeactivate() {
  if (!active_) return;
  active_ = false;
  for (const auto& binding : bindings_) disconnect(binding);
  bindings_.clear();
  // The commands bound in FormActivate are disabled on leaving.
  for (const char* name : {"MFOpen", "MFSave", "MFClose", "TBOpen", "TBSave"}) main_.Command(name)->setEnabled(false);
  for (const auto& [action, shortcuts] : takenShortcuts_) action->setShortcuts(shortcuts);
  takenShortcuts_.clear();
}

void TFOpenMsg::CloseWindow() { parentWidget() ? parentWidget()->close() : close(); }

void TFOpenMsg::OpenFile() {
  const auto file =
      ChooseFile(this, {false, WindowText("Open partition"), TextFilter, {}, "txt", help_topic::OpenFile});
  if (!file) return;
  QFile in(QString::fromStdString(file->string()));
  if (!in.open(QIODevice::ReadOnly)) {
    MessageDialog(WindowText("The file " + file->string() + " could not be read."), MessageKind::Error, ButtonOk);
    return;
  }
  const QByteArray bytes = in.readAll();
  // A file that is not UTF-8 was most likely written for the boot manager's own characters.
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder(bytes);
  // When the bytes are not valid UTF-8 they are converted again through WindowText.
  if (decoder.hasError()) text = WindowText(bytes.toStdString());
  text = EditorLines(text);
  // A final break is added as Load does, except for an empty file.
  if (!text.isEmpty() && !text.endsWith(u'\n')) text += u'\n';
  memo_->setPlainText(text);
  // A loaded file is an edit that the close question must not let go unnoticed.
  memo_->document()->setModified(true);
}

void TFOpenMsg::SaveFile() {
  const auto file = ChooseFile(this, {true, WindowText("Save partition"), TextFilter, "Normal.txt", "txt",
                                      help_topic::SaveFile});
  if (!file) return;
  QByteArray bytes;
  const QTextDocument& text = *memo_->document();
  QTextBlock block = text.begin();
  // Only the counted lines are written, each in UTF-8 followed by CR LF, so the empty block after
  // the final break is left out.
  for (int line = 0; line < LineCount(); ++line, block = block.next()) bytes += block.text().toUtf8() + "\r\n";
  QFile out(QString::fromStdString(file->string()));
  // A failed open, a short write or a failed flush are all reported.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush()) {
    ReportUnwritableFile(*file);
  }
}

void TFOpenMsg::closeEvent(QCloseEvent* event) {
  // Without the boot manager on any disk the text has nowhere to go.
  if (!declined_ && memo_->document()->isModified() && document_.AnyInstalled) {
    const int answer = MessageDialog(WindowText("The opening text has been modified. Save?"),
                                     MessageKind::Confirmation, ButtonsYesNoCancel);
    // The question is asked first; too many lines then keep the window open whatever the answer,
    // No included.
    if (LineCount() > OpeningTextLines) {
      MessageDialog(WindowText("Only 21 lines are allowed!"), MessageKind::Error, ButtonOk);
      event->ignore();
      return;
    }
    if (answer == ResultYes) {
      Store();
    } else if (answer == ResultNo) {
      // No reloads the stored text and sets declined_, so no later close asks again.
      Load();
      declined_ = true;
    } else {
      event->ignore();
      return;
    }
  }
  // Also reached when nothing changed or no disk has the boot manager; the text is then not
  // stored.
  FormDeactivate();
  if (main_.OpeningTextWindow == this) main_.OpeningTextWindow = nullptr;
  event->accept();
}

void OpenOpeningTextWindow(TFMain& main) {
  // At most one window: an existing one is brought to the front in its frame.
  if (main.OpeningTextWindow) {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(main.OpeningTextWindow->parentWidget())) {
      main.Area()->setActiveSubWindow(frame);
    }
    return;
  }
  auto* window = new TFOpenMsg(main);
  // The size chosen in the constructor, read before AddChildWindow places the window in a frame.
  const QSize wanted = window->size();
  main.AddChildWindow(window);
  // The frame around the window, within the main window's area.
  if (QWidget* frame = window->parentWidget()) {
    const QSize area = main.Area()->viewport()->size();
    // The wanted size plus the frame's own border, capped to the visible area; the position is
    // then clamped so the whole frame lies inside it.
    const QSize size = (wanted + frame->size() - window->size()).boundedTo(area);
    frame->setGeometry(QRect(QPoint(std::clamp(frame->x(), 0, area.width() - size.width()),
                                    std::clamp(frame->y(), 0, area.height() - size.height())),
                             size));
  }
}

}  // namespace talverin
