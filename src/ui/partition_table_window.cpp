// The window of an MBR table, a boot-manager table or an extended table.
#include <QCloseEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTreeWidget>

#include "model/extended_chain.h"
#include "model/partition_types.h"
#include "text/messages.h"
#include "ui/dialogs/editors.h"
#include "ui/dialogs/transfer_dialog.h"
#include "ui/help_topics.h"
#include "ui/main_window.h"
#include "ui/message_dialog.h"
#include "ui/table_window.h"
#include "ui/window_text.h"

namespace talverin {
namespace {

// The description and the pattern are separated by '|'; the same filter serves both loading and
// saving tables.
constexpr const char* kTableFilter = "Partitiontable (*.tlt)|*.tlt";

}  // namespace

// Used for MBR and boot-manager tables. The table is borrowed, not owned. installedFlags reaches
// the base class, where only MBR windows use it for their read-only rule.
TFPartitionTable::TFPartitionTable(TFMain& main, const DiskFlags* installedFlags, TPartitionTable& table,
                                   DriveNumber disk, TableKind kind)
    : TFTable(main, installedFlags, table, disk, kind), partitionTable_(table) {
  setObjectName("FPartitionTable");
  // FinishConstruction calls the virtual SetupColumns and RefreshRows, so it runs here, once the
  // derived part exists, and not in the base constructor.
  FinishConstruction();
}

// Extended windows own their table for their whole life. They pass no installed flags, so the
// read-only MBR rule never applies to them.
TFPartitionTable::TFPartitionTable(TFMain& main, std::unique_ptr<TExtendedPartitionTable> table, DriveNumber disk)
    : TFTable(main, nullptr, *table, disk, TableKind::Extended), partitionTable_(*table), ownedTable_(std::move(table)) {
  setObjectName("FPartitionTable");
  FinishConstruction();
}

TFPartitionTable::~TFPartitionTable() = default;

// Widths are counted in spaces of the fixed font. The first column has a caption only for
// boot-manager tables, and only they get a seventh Name column.
void TFPartitionTable::SetupColumns() {
  const bool bootManager = Kind == TableKind::BootManager;
  struct Column {
    const char* Caption;
    int Spaces;
    Qt::Alignment Alignment;
  };
  std::vector<Column> columns = {{bootManager ? "No" : "", 2, Qt::AlignLeft},  {"Start", 5, Qt::AlignRight},
                                 {"-", 1, Qt::AlignLeft},                      {"End", 5, Qt::AlignRight},
                                 {"Type", 27, Qt::AlignLeft},                  {"Size", 9, Qt::AlignRight}};
  if (bootManager) columns.push_back({"Name", 16, Qt::AlignLeft});
  List->setColumnCount(static_cast<int>(columns.size()));
  for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
    List->headerItem()->setText(column, WindowText(columns[column].Caption));
    List->headerItem()->setTextAlignment(column, columns[column].Alignment | Qt::AlignVCenter);
    SetColumnWidth(column, columns[column].Spaces);
  }
}

// Fills lines first..last from the model and adds lines when they are missing. Unused rows are
// blanked, not removed, except in extended tables, where the list is then cut to the used rows
// plus one empty line; for example, 3 used rows leave 4 lines.
void TFPartitionTable::RefreshRows(int first, int last) {
  for (int row = first; row <= last; ++row) {
    EnsureLines(row + 1);
    QTreeWidgetItem* line = List->topLevelItem(row);
    if (!partitionTable_.IsUsed(row)) {
      for (int column = 0; column < List->columnCount(); ++column) line->setText(column, {});
      continue;
    }
    const TRowFields fields = partitionTable_.RowFields(row);
    line->setText(0, WindowText(fields.Mark));
    line->setText(1, QString::number(fields.StartCylinder));
    line->setText(2, "-");
    line->setText(3, QString::number(fields.EndCylinder));
    line->setText(4, WindowText(fields.Type));
    line->setText(5, QString::number(fields.Megabytes) + " MB");
    if (Kind == TableKind::BootManager) line->setText(6, WindowText(fields.Name));
  }
  if (Kind == TableKind::Extended) RemoveLinesFrom(partitionTable_.UsedCount() + 1);
  // The enable rules read the rows just written, so they are recomputed after every refresh.
  ChangeMenuEnabled();
}

// Gives the row that the End key jumps to. MBR tables always go to row 3. Other tables go to the
// last used row; since the scan starts at row 1, a table with only row 0 used, or none, gives 0.
int TFPartitionTable::EndLine() const {
  if (Kind == TableKind::Mbr) return 3;
  int line = 0;
  for (int row = 1; row < partitionTable_.RowCount(); ++row) {
    if (partitionTable_.IsUsed(row)) line = row;
  }
  return line;
}

QString TFPartitionTable::CloseQuestion() const {
  switch (Kind) {
    case TableKind::Mbr: return WindowText(DiskMessage(MsgMbrTableModified, Disk));
    case TableKind::BootManager: return WindowText(DiskMessage(MsgBootManagerTableModified, Disk));
    default: return WindowText("Data of the extended partitiontable has been modified. Save?");
  }
}

void TFPartitionTable::closeEvent(QCloseEvent* event) {
  // The extended table this window waits for goes first, with its own question.
  if (extendedWindow_ && !extendedWindow_->CloseWithQuestion()) {
    event->ignore();
    return;
  }
  // A partition of this table being copied keeps the table (and an extended one its window).
  const TFTransfer& transfer = Main.TransferDialog();
  // Compared by address: only a transfer working on exactly this table blocks the close.
  if (transfer.IsRunning() && transfer.Table == &partitionTable_) {
    event->ignore();
    return;
  }
  TFTable::closeEvent(event);
}

// Edits the first unused row as a new entry. When every row is used, it reports that instead.
void TFPartitionTable::InsertEntry() {
  for (int row = 0; row < partitionTable_.RowCount(); ++row) {
    if (partitionTable_.IsUsed(row)) continue;
    SelectRow(row);
    EditEntry();
    return;
  }
  ReportNoFreeRow();
}

void TFPartitionTable::EditEntry() {
  // SelectedRow falls back to 0 when no line is current.
  const int row = SelectedRow();
  const bool isNew = !partitionTable_.IsUsed(row);
  // The editor works on a copy, so cancelling it leaves the model untouched.
  TPartitionRow edited = partitionTable_.GetRow(row);
  if (!RunPartitionEditor(Main, Disk, Kind, isNew, edited)) return;
  // A partition placed in a free row is new: writing the table prepares its first sector,
  // as it does for the partitions the command line adds.
  if (isNew) edited.IsNew = true;
  // An overlapping row is refused by the model; the line keeps showing the old row.
  partitionTable_.PutRow(row, edited);
  RefreshRows(row, row);
  // This only ever turns MEExtended on. Turning it off happens in DeleteEntry and in the enable
  // rules.
  if (ExtendedTypes.contains(partitionTable_.Row(row).TypeID)) Enable("MEExtended", true);
}

void TFPartitionTable::DeleteEntry() {
  if (MessageDialog(
          WindowText("Do you really want to delete this partition? (All data of this partition will be destroyed!)"),
          MessageKind::Warning, ButtonsYesNoCancel) != ResultYes) {
    return;
  }
  // Checked before the base class deletes the row, while the selection still holds the extended
  // type.
  if (SelectedRowIsExtended()) Enable("MEExtended", false);
  TFTable::DeleteEntry();
}

void TFPartitionTable::ActivateEntry() {
  partitionTable_.ToggleActive(SelectedRow());
  // Every line is refreshed, not just the selected one.
  RefreshRows(0, LineCount() - 1);
}

// Opens the extended table of the selected row. If that row is not extended, the last extended row
// in the table is used instead, and with none the method does nothing. It then waits in a nested
// event loop until the child window closes.
void TFPartitionTable::ShowExtended() {
  int row = SelectedRow();
  if (!SelectedRowIsExtended()) {
    row = -1;
    for (int each = 0; each < partitionTable_.RowCount(); ++each) {
      if (ExtendedTypes.contains(partitionTable_.Row(each).TypeID)) row = each;
    }
    if (row < 0) return;
    SelectRow(row);
  }
  const TPartitionRow& extended = partitionTable_.Row(row);
  // A chain that another program aligned to 1 MiB cannot be read here: say so instead of
  // ending the program with the other windows' changes.
  if (!ExtendedChainReadable(Disk, extended.StartSector, extended.EndSector)) {
    MessageDialog(WindowText(DiskMessage(MsgExtendedNotAligned, Disk)), MessageKind::Error, ButtonOk);
    return;
  }
  auto table = std::make_unique<TExtendedPartitionTable>(Disk, Table.DiskWritten, extended.EndSector,
                                                         extended.StartSector);

  // The nested loop below can run the destruction of this window, which this guard detects.
  QPointer<TFPartitionTable> self(this);
  QWidget* frame = parentWidget() ? parentWidget() : this;
  // Disabling the frame keeps this table from being edited while its extended table is open.
  frame->setEnabled(false);
  QPointer<TFPartitionTable> child = new TFPartitionTable(Main, std::move(table), Disk);
  extendedWindow_ = child;
  Main.AddChildWindow(child);
  QEventLoop loop;
  // Closed covers a normal close and destroyed covers a child that goes without one. The loop
  // condition re-checks both, so a quit for any other reason does not end the wait.
  connect(child, &TFTable::Closed, &loop, &QEventLoop::quit);
  connect(child, &QObject::destroyed, &loop, &QEventLoop::quit);
  while (child && child->CloseState == 0) loop.exec();
  // This window may have been closed meanwhile (the main window closing).
  if (!self) return;
  extendedWindow_ = nullptr;
  frame->setEnabled(true);
  // A window that was closed during the wait gets no focus back.
  if (CloseState != 0) return;
  if (auto* subWindow = qobject_cast<QMdiSubWindow*>(frame)) Main.Area()->setActiveSubWindow(subWindow);
  List->setFocus();
}

// Any answer but Yes cancels, including Cancel and a box closed by the window manager.
void TFPartitionTable::OpenFile() {
  if (MessageDialog(
          WindowText("Do you really want to reload the partitiontable? (All data on the harddisk could be destroyed!)"),
          MessageKind::Warning, ButtonsYesNoCancel) != ResultYes) {
    return;
  }
  LoadTableFile({false, WindowText("Open partition"), kTableFilter, {}, "tlt", help_topic::OpenFile});
}

void TFPartitionTable::SaveFile() {
  SaveTableFile({true, WindowText("Save partition"), kTableFilter, "Normal.tlt", "tlt", help_topic::SaveFile});
}

void TFPartitionTable::OpenPartition() {
  if (MessageDialog(WindowText("Do you really want to reload the partition? (All data on the partition will be destroyed!)"),
                    MessageKind::Confirmation, ButtonsYesNoCancel) != ResultYes) {
    return;
  }
  // Direction 0 is the one OpenPartition uses, and 1 is the one SavePartition uses.
  RunTransfer(0);
}

void TFPartitionTable::SavePartition() { RunTransfer(1); }

// The transfer dialog is shared by all windows, so only one transfer runs at a time; a request
// made while one runs is dropped without a message. The Table pointer set here is what closeEvent
// compares to refuse closing during a copy.
void TFPartitionTable::RunTransfer(int direction) {
  TFTransfer& transfer = Main.TransferDialog();
  if (transfer.IsRunning()) return;
  transfer.Table = &partitionTable_;
  transfer.RowIndex = SelectedRow();
  transfer.Direction = direction;
  transfer.RunTransfer();
}

}  // namespace talverin
