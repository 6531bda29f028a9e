/*
 * Shows the command line's output in a dialog instead of a terminal. TWinCommandLine is the
 * interpreter: it routes every line it writes into a TFCommandLine, a read-only, unwrapped,
 * fixed-pitch text dialog. Lines written before a window is attached wait in earlyLines_.
 * RunCommandLineWindow builds the interpreter, then the window (unless /Hidden), attaches it so
 * the waiting lines come out first, runs the switches, and then keeps the window and any help
 * window open until the user closes them.
 */
#include "ui/command_line_window.h"

#include <QEventLoop>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <memory>

#include "text/messages.h"
#include "ui/help_topics.h"
#include "ui/help_window.h"
#include "ui/message_dialog.h"
#include "ui/window_text.h"

namespace talverin {
namespace {

// Room for the widest lines the switches write (a bootimage table row) and a screenful of them.
constexpr int VisibleColumns = 80;
constexpr int VisibleLines = 24;

// Runs the window system's loop until the user closes the dialog.
void WaitUntilClosed(QDialog& dialog) {
  // A dialog that is already closed has sent its finished signal, so a loop started now would
  // never be quit.
  if (!dialog.isVisible()) return;
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

TFCommandLine::TFCommandLine(QWidget* parent) : QDialog(parent) {
  setObjectName("FCommandLine");
  setWindowTitle(WindowText("Bootmanager TALVERIN Setup"));
  auto* layout = new QVBoxLayout(this);

  output_ = new QPlainTextEdit(this);
  output_->setObjectName("FOutput");
  output_->setReadOnly(true);
  output_->setLineWrapMode(QPlainTextEdit::NoWrap);
  output_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  const QFontMetrics metrics(output_->font());
  // The text area never shrinks below half the 80 columns and six lines.
  output_->setMinimumSize(metrics.horizontalAdvance(QString(VisibleColumns / 2, 'M')), metrics.lineSpacing() * 6);
  layout->addWidget(output_);

  close_ = new QPushButton(Caption("Cancel"), this);
  close_->setObjectName("FBClose");
  close_->setDefault(true);
  // Closing the dialog rejects it, which emits finished and ends the loop in WaitUntilClosed.
  connect(close_, &QPushButton::clicked, this, &QWidget::close);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(close_);
  row->addStretch();
  layout->addLayout(row);

  // Frame and document margin each count twice, once for each side.
  const int frame = 2 * output_->frameWidth() + 2 * static_cast<int>(output_->document()->documentMargin());
  // The width fits 80 of the widest glyph plus frame, scroll bar and both side margins. The height
  // fits 24 lines plus the button row, the spacing above it and both vertical margins.
  resize(metrics.horizontalAdvance(QString(VisibleColumns, 'M')) + frame +
             output_->verticalScrollBar()->sizeHint().width() + layout->contentsMargins().left() * 2,
         metrics.lineSpacing() * VisibleLines + frame + close_->sizeHint().height() + layout->spacing() +
             layout->contentsMargins().top() * 2);
  close_->setFocus();
}

void TFCommandLine::AddLine(const QString& text) { output_->appendPlainText(text); }

void TFCommandLine::SetFinished() { close_->setText(Caption("Close")); }

TWinCommandLine::TWinCommandLine(std::vector<std::string> parameters)
    : TCommandLine(std::move(parameters), StartLater{}) {
  // Start runs here, in the body of the derived constructor, so any virtual call it makes reaches
  // this class's overrides rather than the base's.
  Start();
}

void TWinCommandLine::ShowBanner() {}

void TWinCommandLine::ShowHelp() { talverin::ShowHelp(help_topic::CommandLine); }

void TWinCommandLine::WriteLine(const std::string& text) {
  // With /Hidden nothing is shown or buffered.
  if (HiddenMode) return;
  if (!OutputWindow) {
    earlyLines_.push_back(text);
    return;
  }
  OutputWindow->AddLine(WindowText(text));
}

void TWinCommandLine::AttachWindow(TFCommandLine& window) {
  OutputWindow = &window;
  // OutputWindow is set now, so each buffered line goes straight to the window.
  for (const auto& line : earlyLines_) WriteLine(line);
  earlyLines_.clear();
}

bool TWinCommandLine::ConfirmClearDisk(DriveNumber disk) {
  // Only Yes clears the disk; No and Cancel both refuse.
  return MessageDialog(WindowText(DiskMessage(MsgDeleteAll, disk)), MessageKind::Confirmation, ButtonsYesNoCancel) ==
         ResultYes;
}

int RunCommandLineWindow(std::vector<std::string> parameters) {
  bool restart = false;
  {
    // The block ends the interpreter and the window before the wait for the help window below.
    TWinCommandLine commandLine(std::move(parameters));
    std::unique_ptr<TFCommandLine> window;
    if (!commandLine.HiddenMode) {
      window = std::make_unique<TFCommandLine>();
      window->show();
      commandLine.AttachWindow(*window);
    }
    commandLine.Execute();
    restart = commandLine.RebootRequested;
    // After /Reboot the program does not wait for the user.
    if (window && !commandLine.HiddenMode && !commandLine.RebootRequested) {
      window->SetFinished();
      WaitUntilClosed(*window);
    }
  }
  // The help that /? opened stays until the user closes it, as it would in a help program
  // of its own.
  if (QWidget* help = HelpWindow(); help && help->isVisible() && !restart) {
    QEventLoop loop;
    QObject::connect(help, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return ExitCode();
}

}  // namespace talverin
