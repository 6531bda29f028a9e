/*
 * Base window for every table kind: a fixed-font, single-selection list over a TTable model, a
 * popup menu, and bindings through which the active window takes over the main window's file and
 * edit commands. Derived windows supply the columns, the row texts, the End-key target and the
 * close question, and they call FinishConstruction once built. FormActivate binds the commands and
 * recomputes their enable state through RefreshRows and ChangeMenuEnabled; FormDeactivate and
 * closing remove the bindings. Closing records its outcome in CloseState (0 still open, 1 written,
 * 2 discarded or unmodified) and emits Closed, which ShowExtended's nested loop waits for.
 */
#include "ui/table_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "model/partition_types.h"
#include "text/messages.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/message_dialog.h"
#include "ui/window_text.h"

namespace talverin {
namespace {

// A value outside the enum falls back to HelpContents.
int HelpTopicOf(TableKind kind) {
  switch (kind) {
    case TableKind::Mbr: return 534;
    case TableKind::BootManager: return 465;
    case TableKind::Extended: return 462;
    case TableKind::Bootimage: return 520;
  }
  return HelpContents;
}

QString TitleOf(TableKind kind, DriveNumber disk) {
  switch (kind) {
    case TableKind::Mbr: return WindowText(DiskMessage(TitleMbrTable, disk));
    case TableKind::BootManager: return WindowText(DiskMessage(TitleBootManagerTable, disk));
    case TableKind::Extended: return WindowText(DiskMessage(TitleExtendedTable, disk));
    case TableKind::Bootimage: break;
  }
  return WindowText("Bootimage Table");
}

// The main window's commands a table window takes over while it is active.
constexpr const char* kBoundCommands[] = {"MFOpen",   "MFSave",   "MFClose",  "MFOpenPart", "MFSavePart",
                                          "MEInsert", "MEEdit",   "MEDelete", "MEActive",   "MEExtended",
                                          "TBOpen",   "TBSave",   "TBInsert", "TBEdit",     "TBDelete",
                                          "TBActive", "TBExtended"};

// The popup items in their order; a null name is a separator.
constexpr struct {
  const char* Name;
  const char* Caption;
} kPopupItems[] = {{"PMInsert", "~A~dd..."},  {"PMEdit", "~E~dit..."}, {"PMDelete", "~D~elete"}, {nullptr, nullptr},
                   {"PMActive", "~A~ctivate"}, {nullptr, nullptr},     {"PMExtended", "~E~xtended Partitiontable"}};

// A command's state after ChangeMenuEnabled: Keep leaves what deactivation gave it.
enum class Rule { Off, On, Keep };
// Maps a condition to On or Off; Keep is only ever written directly.
Rule When(bool condition) { return condition ? Rule::On : Rule::Off; }

}  // namespace

// Extended windows are kept out of the registry, so the main window's per-table lookup never finds
// them.
TFTable::TFTable(TFMain& main, const DiskFlags* installedFlags, TTable& table, DriveNumber disk, TableKind kind)
    : Kind(kind), Disk(disk), Table(table), InstalledFlags(installedFlags), HelpTopic(HelpTopicOf(kind)), Main(main) {
  // An accepted close deletes the window, and every QPointer to it becomes null.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(TitleOf(kind, disk));

  List = new QTreeWidget(this);
  List->setObjectName("FList");
  List->setFrameShape(QFrame::NoFrame);
  List->setRootIsDecorated(false);
  List->setItemsExpandable(false);
  List->setUniformRowHeights(true);
  List->setAllColumnsShowFocus(true);
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  List->setSelectionMode(QAbstractItemView::SingleSelection);
  List->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The fixed font keeps the widths that SetColumnWidth counts in spaces consistent from column to
  // column.
  List->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  List->header()->setSectionsClickable(false);
  List->header()->setSectionsMovable(false);
  List->header()->setStretchLastSection(false);
  List->setContextMenuPolicy(Qt::CustomContextMenu);
  // The filter catches the End key before the list handles it itself.
  List->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(List);
  // Focusing the window puts the focus on the list.
  setFocusProxy(List);

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName("PopupMenu");
  for (const auto& item : kPopupItems) {
    if (!item.Name) {
      PopupMenu->addSeparator();
      continue;
    }
    QAction* action = PopupMenu->addAction(Caption(item.Caption));
    action->setObjectName(item.Name);
    // Items start disabled; ChangeMenuEnabled turns them on once rows exist.
    action->setEnabled(false);
  }
  // The member pointers are virtual, so each item reaches the derived window's override.
  auto popup = [this](const char* name, void (TFTable::*operation)()) {
    connect(PopupMenu->findChild<QAction*>(name), &QAction::triggered, this, [this, operation] { (this->*operation)(); });
  };
  popup("PMInsert", &TFTable::InsertEntry);
  popup("PMEdit", &TFTable::EditEntry);
  popup("PMDelete", &TFTable::DeleteEntry);
  popup("PMActive", &TFTable::ActivateEntry);
  popup("PMExtended", &TFTable::ShowExtended);
  connect(List, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& position) { PopupMenu->popup(List->viewport()->mapToGlobal(position)); });
  // Double-clicking edits only under the same rule that enables the popup's Edit item.
  connect(List, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (PopupMenu->findChild<QAction*>("PMEdit")->isEnabled()) EditEntry();
  });
  // Each move of the current line recomputes the enable rules, because they depend on the selected
  // row.
  connect(List, &QTreeWidget::currentItemChanged, this, [this] { ChangeMenuEnabled(); });

  // WidgetWithChildrenShortcut limits F1 to the window that holds the focus, so each window shows
  // its own topic.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
  connect(help, &QShortcut::activated, this, [this] { ShowHelp(HelpTopic); });

  if (kind != TableKind::Extended) Main.Register(this);
}

TFTable::~TFTable() {
  // Unbinding first means the main window's commands can no longer call into this object.
  Unbind();
  Main.Unregister(this);
}

// The order matters. RefreshRows sizes lines by the column count, so columns come first. SelectRow
// ignores rows that do not exist yet, so it comes after the lines are filled.
void TFTable::FinishConstruction() {
  SetupColumns();
  RefreshRows(0, RowCountOf(Kind) - 1);
  SelectRow(0);
  List->setFocus();
  ChangeMenuEnabled();
}

// The width is the sum of the columns plus both frame edges. The height leaves room for at least
// four lines plus one, each the font height plus 4 pixels; for example, a 2-line table is sized
// for 5 lines.
QSize TFTable::sizeHint() const {
  int width = 2 * List->frameWidth();
  for (int column = 0; column < List->columnCount(); ++column) width += List->columnWidth(column);
  const int rowHeight = List->fontMetrics().height() + 4;
  const int lines = std::max(LineCount(), 4) + 1;
  return {width, List->header()->sizeHint().height() + lines * rowHeight};
}

int TFTable::LineCount() const { return List->topLevelItemCount(); }

int TFTable::SelectedRow() const {
  QTreeWidgetItem* current = List->currentItem();
  // With no current line, row 0 is returned, so callers always get a number even on an empty list.
  return current ? List->indexOfTopLevelItem(current) : 0;
}

void TFTable::SelectRow(int row) {
  // Out-of-range rows are ignored, which leaves the selection as it was.
  if (row < 0 || row >= LineCount()) return;
  QTreeWidgetItem* item = List->topLevelItem(row);
  List->setCurrentItem(item);
  List->scrollToItem(item);
}

void TFTable::EnsureLines(int lines) {
  while (LineCount() < lines) {
    auto* item = new QTreeWidgetItem(List);
    for (int column = 0; column < List->columnCount(); ++column) {
      // New lines copy each column's alignment from the header, as set by SetupColumns.
      item->setTextAlignment(column, Qt::Alignment(List->headerItem()->textAlignment(column)));
    }
  }
}

// If the selection is among the removed lines, the last remaining line is selected; for example,
// cutting 6 lines to 4 with row 5 selected selects row 3. The extra LineCount() > 0 test stops the
// loop on an empty list, even when lines is negative.
void TFTable::RemoveLinesFrom(int lines) {
  const bool selectionGoes = SelectedRow() >= lines;
  while (LineCount() > lines && LineCount() > 0) delete List->takeTopLevelItem(LineCount() - 1);
  if (selectionGoes) SelectRow(LineCount() - 1);
}

void TFTable::SetColumnWidth(int column, int spaces) {
  // The width of `spaces` blanks in the list's font, plus 12 pixels of padding.
  List->setColumnWidth(column, List->fontMetrics().horizontalAdvance(QString(spaces, ' ')) + 12);
}

void TFTable::ReportNoFreeRow() {
  MessageDialog(WindowText("No free partition available!"), MessageKind::Error, ButtonOk);
}

void TFTable::LoadTableFile(const FileRequest& request) {
  const auto file = ChooseFile(this, request);
  if (!file) return;
  // Only a successful load refreshes the lines; a failure is reported and the lines are left as
  // they were.
  if (Table.LoadFromFile(*file)) {
    RefreshRows(0, Table.RowCount() - 1);
  } else {
    MessageDialog(WindowText("This File contains invalid datas for this harddisk!"), MessageKind::Error, ButtonOk);
  }
}

void TFTable::SaveTableFile(const FileRequest& request) {
  const auto file = ChooseFile(this, request);
  // A cancelled chooser writes nothing, and only a failed save is reported.
  if (file && !Table.SaveToFile(*file)) ReportUnwritableFile(*file);
}

void TFTable::DeleteEntry() {
  // No question is asked here; the partition window asks before it calls this.
  Table.DeleteRow(SelectedRow());
  RefreshRows(0, LineCount() - 1);
}

void TFTable::ReloadTable() { Table.ReadFromDisk(); }

bool TFTable::WriteTable() {
  if (Table.WriteToDisk()) return true;
  // Only a partition table can refuse (an extended chain whose tables cannot be placed).
  MessageDialog(WindowText(DiskMessage(MsgTableNotWritten, Disk)), MessageKind::Error, ButtonOk);
  return false;
}

void TFTable::CloseWindow() { CloseWithQuestion(); }

bool TFTable::CloseWithQuestion() {
  QWidget* frame = parentWidget() ? parentWidget() : this;
  // Closing goes through the MDI frame when there is one, so the whole sub-window goes. The result
  // is false when any closeEvent ignored the close.
  return frame->close();
}

bool TFTable::CloseWithoutSaving() {
  // Setting 2 first makes closeEvent skip the save question.
  CloseState = 2;
  QWidget* frame = parentWidget() ? parentWidget() : this;
  // A window busy with a copy, or whose extended table stays open, keeps its table.
  if (!frame->close()) {
    // Reset so that a later close asks again.
    CloseState = 0;
    return false;
  }
  // Reloading from disk discards the changes the window held.
  if (Table.Modified) ReloadTable();
  return true;
}

void TFTable::closeEvent(QCloseEvent* event) {
  // Only a window with no outcome yet asks. CloseWithoutSaving arrives here with 2 already set.
  if (CloseState == 0) {
    if (!Table.Modified) {
      CloseState = 2;
    } else {
      switch (MessageDialog(CloseQuestion(), MessageKind::Confirmation, ButtonsYesNoCancel)) {
        case ResultYes:
          // A refused write has been reported; the window stays open with its changes.
          if (!WriteTable()) {
            event->ignore();
            return;
          }
          CloseState = 1;
          break;
        case ResultNo:
          // No discards the changes by rereading the table from the disk.
          ReloadTable();
          CloseState = 2;
          break;
        default: event->ignore(); return;
      }
    }
  }
  // The window leaves the registry now: a flow may open the table again before the window
  // is gone.
  if (IsBound()) FormDeactivate();
  Main.Unregister(this);
  event->accept();
  Q_EMIT Closed();
}

// The End key without modifiers jumps to the derived window's EndLine; every other key reaches the
// list unchanged.
bool TFTable::eventFilter(QObject* watched, QEvent* event) {
  if (watched == List && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_End &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    SelectRow(EndLine());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TFTable::Bind(const char* name, void (TFTable::*operation)()) {
  bindings_.push_back(
      connect(Main.Command(name), &QAction::triggered, this, [this, operation] { (this->*operation)(); }));
}

void TFTable::Unbind() {
  for (const auto& binding : bindings_) disconnect(binding);
  bindings_.clear();
}

void TFTable::FormActivate() {
  // Unbinding first stops a repeated activation from binding twice, which would run each operation
  // twice per click.
  Unbind();
  Bind("MFOpen", &TFTable::OpenFile);
  Bind("TBOpen", &TFTable::OpenFile);
  Bind("MFSave", &TFTable::SaveFile);
  Bind("TBSave", &TFTable::SaveFile);
  // Bootimage windows get no partition file commands.
  if (Kind != TableKind::Bootimage) {
    Bind("MFOpenPart", &TFTable::OpenPartition);
    Bind("MFSavePart", &TFTable::SavePartition);
  }
  Bind("MFClose", &TFTable::CloseWindow);
  for (const char* name : {"MEInsert", "TBInsert"}) Bind(name, &TFTable::InsertEntry);
  for (const char* name : {"MEEdit", "TBEdit"}) Bind(name, &TFTable::EditEntry);
  for (const char* name : {"MEDelete", "TBDelete"}) Bind(name, &TFTable::DeleteEntry);
  for (const char* name : {"MEActive", "TBActive"}) Bind(name, &TFTable::ActivateEntry);
  for (const char* name : {"MEExtended", "TBExtended"}) Bind(name, &TFTable::ShowExtended);
  // These five do not depend on the rows, so they are turned on unconditionally.
  for (const char* name : {"MFOpen", "MFSave", "MFClose", "TBOpen", "TBSave"}) Main.Command(name)->setEnabled(true);
  // Refreshing the lines recomputes the Edit commands, as every change of the list does; an
  // extended table window, which has no installed flags, gets them that way too.
  RefreshRows(0, RowCountOf(Kind) - 1);
}

void TFTable::FormDeactivate() {
  Unbind();
  DisableCommands();
}

void TFTable::DisableCommands() {
  // Disables every command a table window can bind, including those a Bootimage window never
  // binds.
  for (const char* name : kBoundCommands) Main.Command(name)->setEnabled(false);
  for (QAction* item : PopupMenu->actions()) {
    if (!item->isSeparator()) item->setEnabled(false);
  }
}

void TFTable::Enable(const char* name, bool on) {
  // Names starting with 'P' are this window's own popup items and are always updated. Main-window
  // commands change only while this window is bound, so an inactive window cannot alter the active
  // one's menu.
  if (name[0] == 'P') {
    PopupMenu->findChild<QAction*>(name)->setEnabled(on);
  } else if (IsBound()) {
    Main.Command(name)->setEnabled(on);
  }
}

bool TFTable::SelectedRowIsExtended() const {
  const auto* table = dynamic_cast<const TPartitionTable*>(&Table);
  // Only partition tables have typed rows; any other table gives false.
  return table && ExtendedTypes.contains(table->Row(SelectedRow()).TypeID);
}

void TFTable::ChangeMenuEnabled() {
  // used is true when the selected row exists in the model and holds an entry; room is true when
  // at least one row is free. For example, with 4 rows, 4 used and row 2 selected, used is true
  // and room is false, so insertion goes off wherever its rule is When(room).
  const int selected = SelectedRow();
  const bool used = selected < Table.RowCount() && Table.IsUsed(selected);
  const bool room = Table.UsedCount() < Table.RowCount();
  const auto* partitions = dynamic_cast<const TPartitionTable*>(&Table);
  const bool ext = partitions && partitions->HasExtended();
  const bool readOnly =
      Kind == TableKind::Mbr && InstalledFlags && (*InstalledFlags)[Disk - FirstHarddisk];

  struct Rules {
    Rule PartitionFiles, Insert, Edit, Delete, Active, Extended;        // the main menu
    Rule PopupInsert, PopupEdit, PopupDelete, PopupActive, PopupExtended;  // popup and tool buttons
  };
  Rules rules{};
  switch (Kind) {
    case TableKind::Mbr:
      if (readOnly) {
        // The boot manager keeps the real table: this one can only go to and from files.
        rules = {Rule::Off, Rule::Off, Rule::Off, Rule::Off, Rule::Off, Rule::Off,
                 Rule::Off, Rule::Off, Rule::Off, Rule::Off, Rule::Off};
      } else {
        rules = {When(used), Rule::On,   Rule::On,   When(used), When(used), When(ext),
                 When(room), When(used), When(used), When(used), When(ext)};
      }
      break;
    case TableKind::BootManager:
      // Keep leaves Active as DisableCommands or the popup's construction set it, which is off, so
      // a boot-manager window never enables its Active commands here.
      rules = {When(used), When(room), Rule::On,   When(used), Rule::Keep, When(ext),
               When(room), Rule::On,   When(used), Rule::Keep, When(ext)};
      break;
    case TableKind::Extended:
      rules = {When(used), When(room), Rule::On,   When(used), When(used), Rule::Keep,
               When(room), When(used), When(used), When(used), When(ext)};
      break;
    case TableKind::Bootimage:
      rules = {Rule::Keep, When(room), When(used), When(used), When(used), Rule::Keep,
               When(room), When(used), When(used), When(used), Rule::Keep};
      break;
  }
  auto apply = [this](Rule rule, std::initializer_list<const char*> names) {
    // Keep changes nothing, neither on the main window nor on the popup.
    if (rule == Rule::Keep) return;
    for (const char* name : names) Enable(name, rule == Rule::On);
  };
  apply(rules.PartitionFiles, {"MFOpenPart", "MFSavePart"});
  apply(rules.Insert, {"MEInsert"});
  apply(rules.Edit, {"MEEdit"});
  apply(rules.Delete, {"MEDelete"});
  apply(rules.Active, {"MEActive"});
  apply(rules.Extended, {"MEExtended"});
  // One rule sets both the popup item and the matching tool button.
  apply(rules.PopupInsert, {"PMInsert", "TBInsert"});
  apply(rules.PopupEdit, {"PMEdit", "TBEdit"});
  apply(rules.PopupDelete, {"PMDelete", "TBDelete"});
  apply(rules.PopupActive, {"PMActive", "TBActive"});
  apply(rules.PopupExtended, {"PMExtended", "TBExtended"});
}

}  // namespace talverin
