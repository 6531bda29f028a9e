#include "ui/table_window.h"

#include <QCloseEvent>

#include "text/messages.h"
#include "ui/main_window.h"
#include "ui/window_text.h"

namespace talverin {

TFTable::TFTable(TFMain& main, const DiskFlags* installedFlags, TTable& table, DriveNumber disk, TableKind kind)
    : Kind(kind), Disk(disk), Table(table), InstalledFlags(installedFlags), Main(main) {
  setAttribute(Qt::WA_DeleteOnClose);
  if (kind != TableKind::Extended) Main.Register(this);
}

TFTable::~TFTable() { Main.Unregister(this); }

void TFTable::DeleteEntry() {}
void TFTable::RefreshRows(int, int) {}
void TFTable::ReloadTable() { Table.ReadFromDisk(); }
void TFTable::WriteTable() { Table.WriteToDisk(); }
void TFTable::CloseWindow() { parentWidget() ? parentWidget()->close() : close(); }
void TFTable::FormActivate() {}
void TFTable::FormDeactivate() {}
void TFTable::ChangeMenuEnabled() {}

bool TFTable::CloseWithQuestion() {
  QWidget* frame = parentWidget() ? parentWidget() : this;
  return frame->close();
}

void TFTable::CloseWithoutSaving() {
  if (Table.Modified) ReloadTable();
  CloseState = 2;
  QWidget* frame = parentWidget() ? parentWidget() : this;
  frame->close();
}

TFPartitionTable::TFPartitionTable(TFMain& main, const DiskFlags* installedFlags, TPartitionTable& table,
                                   DriveNumber disk, TableKind kind)
    : TFTable(main, installedFlags, table, disk, kind) {}
void TFPartitionTable::OpenFile() {}
void TFPartitionTable::SaveFile() {}
void TFPartitionTable::ActivateEntry() {}

TFImageTable::TFImageTable(TFMain& main, const DiskFlags& installedFlags, TImageTable& table)
    : TFTable(main, &installedFlags, table, NoDisk, TableKind::Bootimage) {}
void TFImageTable::OpenFile() {}
void TFImageTable::SaveFile() {}
void TFImageTable::ActivateEntry() {}

}  // namespace talverin
