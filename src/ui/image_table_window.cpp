// The window of the bootimage table.
#include <QHeaderView>
#include <QTreeWidget>

#include "ui/dialogs/editors.h"
#include "ui/help_topics.h"
#include "ui/main_window.h"
#include "ui/message_dialog.h"
#include "ui/table_window.h"
#include "ui/window_text.h"

namespace talverin {
namespace {

// Written in the program's "caption|pattern" form for ChooseFile.
constexpr const char* kTableFilter = "Bootimage Table (*.tli)|*.tli";
// The partition-map column, which widens to fit its longest text.
constexpr int kMapColumn = 2;

}  // namespace

TFImageTable::TFImageTable(TFMain& main, const DiskFlags& installedFlags, TImageTable& table)
    : TFTable(main, &installedFlags, table, NoDisk, TableKind::Bootimage), imageTable_(table) {
  setObjectName("FImageTable");
  FinishConstruction();
}

void TFImageTable::SetupColumns() {
  const struct {
    const char* Caption;
    int Spaces;
  } columns[] = {{"", 2}, {"Name", 25}, {"Partitions of the harddisk(s)", 34}, {"Password", 8}};
  List->setColumnCount(4);
  for (int column = 0; column < 4; ++column) {
    List->headerItem()->setText(column, WindowText(columns[column].Caption));
    SetColumnWidth(column, columns[column].Spaces);
  }
  // One line for each used bootimage plus one free line.
  EnsureLines(imageTable_.UsedCount() + 1);
}

void TFImageTable::RefreshRows(int first, int last) {
  for (int row = first; row <= last; ++row) {
    // Grows the list first, so topLevelItem(row) exists.
    EnsureLines(row + 1);
    QTreeWidgetItem* line = List->topLevelItem(row);
    // Unused rows are shown blank in every column.
    if (!imageTable_.IsUsed(row)) {
      for (int column = 0; column < List->columnCount(); ++column) line->setText(column, {});
      continue;
    }
    const TBootimage& image = imageTable_.Row(row);
    line->setText(0, row == imageTable_.Default ? "A" : "");
    line->setText(1, WindowText(image.Name));
    const QString map = WindowText(imageTable_.PartitionMap(image));
    line->setText(kMapColumn, map);
    // The text width plus 12 pixels of margin. The column only ever grows here and never shrinks
    // back.
    const int needed = List->fontMetrics().horizontalAdvance(map) + 12;
    if (needed > List->columnWidth(kMapColumn)) List->setColumnWidth(kMapColumn, needed);
    // Only the word is shown, never the password itself.
    line->setText(3, image.Password.empty() ? "" : WindowText("Password"));
  }
  // One free line after the last bootimage, where a new one can be added.
  int lastUsed = -1;
  for (int row = 0; row < imageTable_.RowCount(); ++row) {
    if (imageTable_.IsUsed(row)) lastUsed = row;
  }
  if (LineCount() - (lastUsed + 1) >= 2) RemoveLinesFrom(lastUsed + 2);
  ChangeMenuEnabled();
}

// The last line the cursor may reach: the used count, capped at the list's last line. With 3 used
// rows and 4 lines this gives 3, the free line.
int TFImageTable::EndLine() const { return std::min<int>(imageTable_.UsedCount(), LineCount() - 1); }

QString TFImageTable::CloseQuestion() const { return WindowText("Data of the bootimage table was modified. Save?"); }

void TFImageTable::InsertEntry() {
  const int row = SelectedRow();
  // Saved before AddRow changes it, so Cancel can restore it.
  const bool wasModified = imageTable_.Modified;
  if (!imageTable_.AddRow(row)) {
    ReportNoFreeRow();
    return;
  }
  // Refreshes through the end of the table, because adding a row shifts the rows after it.
  RefreshRows(row, imageTable_.RowCount() - 1);
  // The editor works on a copy; the table gets it back only after OK.
  TBootimage image = imageTable_.Row(row);
  if (RunBootimageEditor(Main, image)) {
    imageTable_.PutRow(row, image);
  } else {
    // Cancel leaves the table as it was, its modified state included.
    imageTable_.DeleteRow(row);
    imageTable_.Modified = wasModified;
  }
  RefreshRows(row, imageTable_.RowCount() - 1);
}

void TFImageTable::EditEntry() {
  const int row = SelectedRow();
  TBootimage image = imageTable_.Row(row);
  if (!RunBootimageEditor(Main, image)) return;
  imageTable_.PutRow(row, image);
  RefreshRows(row, row);
}

void TFImageTable::ActivateEntry() {
  // Taken before ActivateImage, so the old default's "A" can be cleared afterwards.
  const int previous = imageTable_.Default;
  imageTable_.ActivateImage(SelectedRow());
  RefreshRows(previous, previous);
  RefreshRows(SelectedRow(), SelectedRow());
}

void TFImageTable::OpenFile() {
  LoadTableFile({false, WindowText("Open bootimage table"), kTableFilter, {}, "tli", help_topic::OpenFile});
}

void TFImageTable::SaveFile() {
  SaveTableFile({true, WindowText("Save bootimage table"), kTableFilter, "Normal.tli", "tli", help_topic::SaveFile});
}

}  // namespace talverin
