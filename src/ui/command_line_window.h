// The command line with its output in a window: what a script opened from a file manager, or
// any run with TALVERIN_OUTPUT=window, shows instead of writing to a terminal.
#pragma once

#include <QDialog>
#include <QPointer>
#include <string>
#include <vector>

#include "cli/command_line.h"

class QPlainTextEdit;
class QPushButton;

namespace talverin {

// The output window: one line of text per line the switches write.
class TFCommandLine : public QDialog {
  Q_OBJECT

 public:
  explicit TFCommandLine(QWidget* parent = nullptr);

  // `text` is window text.
  void AddLine(const QString& text);
  // "Close" instead of "Cancel", once every switch has run.
  void SetFinished();

  QPlainTextEdit* Output() const { return output_; }
  QPushButton* CloseButton() const { return close_; }

 private:
  QPlainTextEdit* output_ = nullptr;
  QPushButton* close_ = nullptr;
};

class TWinCommandLine : public TCommandLine {
 public:
  explicit TWinCommandLine(std::vector<std::string> parameters);

  void ShowBanner() override;
  void ShowHelp() override;
  void WriteLine(const std::string& text) override;

  // From now on the lines go into `window`; what was written before it came (errors of the
  // switches found while the interpreter was built) is shown first.
  void AttachWindow(TFCommandLine& window);

  QPointer<TFCommandLine> OutputWindow;

 protected:
  bool ConfirmClearDisk(DriveNumber disk) override;

 private:
  std::vector<std::string> earlyLines_;
};

// The command-line mode of the window program: runs the switches, shows their lines in the
// output window (none with /Hidden) and waits until the user closes it (not with /Hidden or
// /Reboot). Returns the exit code.
int RunCommandLineWindow(std::vector<std::string> parameters);

}  // namespace talverin
