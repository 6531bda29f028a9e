// The table windows: one child window of the main window per partition table or bootimage
// table, a report list with one line per row, bound to the main window's File and Edit
// commands while it is the active one.
#pragma once

#include <QWidget>

#include "tables/image_table.h"
#include "tables/partition_table.h"

namespace talverin {

class TFMain;

class TFTable : public QWidget {
  Q_OBJECT

 public:
  // `installedFlags` is the document's, or none for an extended table window.
  TFTable(TFMain& main, const DiskFlags* installedFlags, TTable& table, DriveNumber disk, TableKind kind);
  ~TFTable() override;

  virtual void OpenFile() = 0;
  virtual void SaveFile() = 0;
  virtual void OpenPartition() {}
  virtual void SavePartition() {}
  virtual void InsertEntry() {}
  virtual void EditEntry() {}
  virtual void DeleteEntry();
  virtual void ActivateEntry() = 0;
  virtual void ShowExtended() {}
  virtual void SetupColumns() {}
  virtual void RefreshRows(int first, int last);
  virtual void ReloadTable();
  virtual void WriteTable();
  virtual void CloseWindow();

  virtual void FormActivate();
  virtual void FormDeactivate();
  virtual void ChangeMenuEnabled();

  // Closes the window through its save question; false when the user answered Cancel.
  bool CloseWithQuestion();
  // Closes the window and drops what it changed, without a question.
  void CloseWithoutSaving();

  const TableKind Kind;
  const DriveNumber Disk;
  TTable& Table;
  const DiskFlags* InstalledFlags;
  // 0 open, 1 closed after saving, 2 closed without saving.
  int CloseState = 0;

 protected:
  TFMain& Main;
};

class TFPartitionTable : public TFTable {
  Q_OBJECT

 public:
  TFPartitionTable(TFMain& main, const DiskFlags* installedFlags, TPartitionTable& table, DriveNumber disk,
                   TableKind kind);
  void OpenFile() override;
  void SaveFile() override;
  void ActivateEntry() override;
};

class TFImageTable : public TFTable {
  Q_OBJECT

 public:
  TFImageTable(TFMain& main, const DiskFlags& installedFlags, TImageTable& table);
  void OpenFile() override;
  void SaveFile() override;
  void ActivateEntry() override;
};

}  // namespace talverin
