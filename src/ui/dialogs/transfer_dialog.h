// Copying a partition to or from a partition image file, with a progress bar and a button
// that stops the copy.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace talverin {

class TPartitionTable;

class TFTransfer : public QDialog {
  Q_OBJECT

 public:
  explicit TFTransfer(QWidget* parent = nullptr);

  // Asks for the file, then copies while the dialog shows the progress and the rest of the
  // program stays usable; true when the copy ran to its end. A file that cannot be opened or
  // created, a file that ends before the partition and a file that could not be written are
  // reported in error boxes.
  bool RunTransfer();
  // A copy is under way (RunTransfer has not returned).
  bool IsRunning() const { return running_; }

  TPartitionTable* Table = nullptr;
  int RowIndex = 0;
  // 0: from the file into the partition; 1: from the partition into the file.
  int Direction = 0;
  static constexpr int HelpTopic = 530;

 public Q_SLOTS:
  // Esc, the Cancel button and the window's close button stop a running copy.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormShow();

  QLabel* label_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool running_ = false;
  bool stopped_ = false;
};

}  // namespace talverin
