// The partition editor (TFPartition): start and end of one partition row by cylinder, head
// and sector, its size in megabytes, its type and, in the boot manager's table, its name;
// and the type picker (TFSelectID) it opens.
#pragma once

#include <QDialog>

#include "model/partition_entry.h"
#include "tables/table.h"
#include "ui/help_topics.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace talverin {

class TFSelectID : public QDialog {
  Q_OBJECT

 public:
  explicit TFSelectID(QWidget* parent = nullptr);
  void done(int result) override;

  // The type to preselect when shown; the chosen one when closed with a row selected.
  std::uint8_t TypeID = 0;
  // A row was selected when the dialog closed. A type in none of the rows opens the list
  // without a selection, so that OK without a choice keeps the type.
  bool Chosen = false;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QListWidget* list_;
  int helpTopic_ = help_topic::PartitionType;
};

class TFPartition : public QDialog {
  Q_OBJECT

 public:
  explicit TFPartition(QWidget* parent = nullptr);
  // The checks of OK, in their order; the dialog stays open when one refuses.
  void accept() override;
  void done(int result) override;

  // Set by the caller before the dialog is shown.
  DriveNumber Harddisk = FirstHarddisk;
  TableKind Kind = TableKind::Mbr;
  // Read when shown; its StartSector, EndSector, TypeID and Name are written when closed
  // (OK and Cancel alike; the caller keeps it only after OK).
  TPartitionRow Row;
  bool NameVisible = false;
  bool NewRow = false;

  TFSelectID& Picker() const { return *picker_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FSizeChange();
  void FParamChange();
  void FBSelectIDClick();
  std::int32_t StartSector() const;
  std::int32_t EndSector() const;
  void FocusField(QSpinBox* field);
  // Asks whether a start or end off a cylinder boundary is meant; true for Yes.
  bool KeepUnaligned(QSpinBox* focus);

  QSpinBox* firstCylinder_;
  QSpinBox* firstHead_;
  QSpinBox* firstSector_;
  QSpinBox* lastCylinder_;
  QSpinBox* lastHead_;
  QSpinBox* lastSector_;
  QSpinBox* size_;
  QLineEdit* id_;
  QPushButton* selectID_;
  QLabel* nameLabel_;
  QLineEdit* name_;
  QPushButton* cancel_;
  TFSelectID* picker_;
  int helpTopic_ = help_topic::PartitionEditor;
};

}  // namespace talverin
