// The table windows: one child window of the main window per partition table or bootimage
// table, a report list with one line per row, bound to the main window's File and Edit
// commands while it is the active one.
#pragma once

#include <QMetaObject>
#include <QWidget>
#include <memory>
#include <vector>

#include "tables/image_table.h"
#include "ui/file_chooser.h"
#include "tables/partition_table.h"

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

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
  virtual void RefreshRows(int first, int last) = 0;
  virtual void ReloadTable();
  // False when the model refused the write; it has been reported and the changes stay.
  virtual bool WriteTable();
  virtual void CloseWindow();

  // Binds the main window's File and Edit commands to this window, and releases them.
  virtual void FormActivate();
  virtual void FormDeactivate();
  virtual void ChangeMenuEnabled();

  // Closes the window through its save question; false when the user answered Cancel.
  bool CloseWithQuestion();
  // Closes the window and drops what it changed, without a question.
  // False when the window stays open (a copy runs, or its extended table is kept open).
  bool CloseWithoutSaving();

  // The selected line's row (0 when none is selected), and selecting one.
  int SelectedRow() const;
  void SelectRow(int row);
  int LineCount() const;
  // Whether this window holds the main window's commands now.
  bool IsBound() const { return !bindings_.empty(); }

  QSize sizeHint() const override;

  const TableKind Kind;
  const DriveNumber Disk;
  TTable& Table;
  const DiskFlags* InstalledFlags;
  // 0 open, 1 closed after saving, 2 closed without saving.
  int CloseState = 0;
  const int HelpTopic;

 Q_SIGNALS:
  // CloseState has left 0: the window is closing.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // The end of construction, once the columns and lines can be made: the lines, the first
  // one selected, and the commands.
  void FinishConstruction();
  // Sets a popup item ("PM...") or, while this window holds them, a command of the main window.
  void Enable(const char* name, bool on);
  // The selected line's row holds an extended partition (partition tables only).
  bool SelectedRowIsExtended() const;
  // Makes sure the list has at least `lines` lines.
  void EnsureLines(int lines);
  void RemoveLinesFrom(int lines);
  // Column widths in spaces of the list font, as the window system measured them.
  void SetColumnWidth(int column, int spaces);
  static void ReportNoFreeRow();
  // A table file chosen with `request`: loaded into the table (a file for another disk is
  // refused in a box), or the table saved into it.
  void LoadTableFile(const FileRequest& request);
  void SaveTableFile(const FileRequest& request);
  // The question asked when the model is modified and the window closes.
  virtual QString CloseQuestion() const = 0;
  // The End key: the line it selects.
  virtual int EndLine() const = 0;

  TFMain& Main;
  QTreeWidget* List = nullptr;
  QMenu* PopupMenu = nullptr;

 private:
  void Bind(const char* name, void (TFTable::*operation)());
  void Unbind();
  void DisableCommands();

  std::vector<QMetaObject::Connection> bindings_;
};

class TFPartitionTable : public TFTable {
  Q_OBJECT

 public:
  TFPartitionTable(TFMain& main, const DiskFlags* installedFlags, TPartitionTable& table, DriveNumber disk,
                   TableKind kind);
  // An extended table window that owns its table: the table lives until the window is gone.
  TFPartitionTable(TFMain& main, std::unique_ptr<TExtendedPartitionTable> table, DriveNumber disk);
  ~TFPartitionTable() override;

  void OpenFile() override;
  void SaveFile() override;
  void OpenPartition() override;
  void SavePartition() override;
  void InsertEntry() override;
  void EditEntry() override;
  void DeleteEntry() override;
  void ActivateEntry() override;
  void ShowExtended() override;
  void SetupColumns() override;
  void RefreshRows(int first, int last) override;

  TPartitionTable& PartitionTable() const { return partitionTable_; }
  // The extended table window this one waits for, if any.
  TFPartitionTable* ExtendedWindow() const { return extendedWindow_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  QString CloseQuestion() const override;
  int EndLine() const override;

 private:
  void RunTransfer(int direction);

  TPartitionTable& partitionTable_;
  std::unique_ptr<TExtendedPartitionTable> ownedTable_;
  TFPartitionTable* extendedWindow_ = nullptr;
};

class TFImageTable : public TFTable {
  Q_OBJECT

 public:
  TFImageTable(TFMain& main, const DiskFlags& installedFlags, TImageTable& table);

  void OpenFile() override;
  void SaveFile() override;
  void InsertEntry() override;
  void EditEntry() override;
  void ActivateEntry() override;
  void SetupColumns() override;
  void RefreshRows(int first, int last) override;

 protected:
  QString CloseQuestion() const override;
  int EndLine() const override;

 private:
  TImageTable& imageTable_;
};

}  // namespace talverin
