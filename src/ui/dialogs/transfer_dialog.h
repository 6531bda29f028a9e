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

  // Asks for the file, then copies; true when the copy ran to its end.
  bool RunTransfer();

  TPartitionTable* Table = nullptr;
  int RowIndex = 0;
  // 0: from the file into the partition; 1: from the partition into the file.
  int Direction = 0;
};

}  // namespace talverin
