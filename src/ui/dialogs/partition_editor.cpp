/*
 * Edits one partition-table row in a modal dialog: its start and end as cylinder, head and sector,
 * its size in megabytes, its type code and, for boot-manager tables, its name. RunPartitionEditor
 * fills the public fields Harddisk, Kind, Row, NameVisible and NewRow. showEvent then loads the
 * controls from them, and the change handlers keep the size and the end coordinates in step
 * without setting each other off. accept checks alignment, order and type before it closes, and
 * done writes the fields back into Row; the caller's row is replaced only after OK. The type can
 * be picked from TFSelectID, a list of known types that the partition dialog creates once and
 * reuses.
 */
#include "ui/dialogs/partition_editor.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>
#include <utility>

#include "disk/keyboard_codes.h"
#include "model/partition_types.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/editors.h"
#include "ui/main_window.h"
#include "ui/message_dialog.h"
#include "ui/modal_dialog.h"
#include "ui/window_text.h"

namespace talverin {
namespace {

// Sizes are shown in whole megabytes of this many sectors; sector counts are divided by it and
// rounded down.
constexpr std::int32_t SectorsPerMegabyte = 2048;
// The longest name a boot-manager row keeps: the field stops typing at this length, and done cuts
// the name to it.
constexpr int NameLength = 16;

// Two upper-case hexadecimal digits with a leading zero. Example: 7 gives "07" and 175 gives "AF".
QString TypeText(std::uint8_t typeID) { return QString("%1").arg(typeID, 2, 16, QChar('0')).toUpper(); }

// A type text read as hexadecimal: the last four characters, others than 0-9 and A-F as 0.
std::uint16_t TypeValue(const QString& text) { return ParseHexWord(OemText(text)); }

// Loading a field does not run its change handler.
void SetQuietly(QSpinBox* field, int value) {
  const QSignalBlocker blocker(field);
  field->setValue(value);
}

// A coordinate spin box placed in the grid; showEvent sets its range on each showing.
QSpinBox* AddCoordinate(QDialog& dialog, QGridLayout& grid, const char* name, int row, int column) {
  auto* field = new QSpinBox(&dialog);
  field->setObjectName(name);
  grid.addWidget(field, row, column);
  return field;
}

QLabel* AddLabel(QDialog& dialog, QGridLayout& grid, const char* name, std::string_view caption, int row, int column) {
  auto* label = new QLabel(Caption(caption), &dialog);
  label->setObjectName(name);
  grid.addWidget(label, row, column);
  return label;
}

}  // namespace

TFSelectID::TFSelectID(QWidget* parent) : QDialog(parent) {
  setObjectName("FSelectID");
  setWindowTitle(WindowText("Partition type"));
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName("FListBox");
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Each row starts with the type's two hexadecimal digits, which showEvent compares and done
  // reads.
  for (const std::string_view row : PartitionTypeTable) list_->addItem(WindowText(row));
  // Wide enough for a type name plus six characters, and sixteen lines tall.
  list_->setMinimumWidth(list_->fontMetrics().horizontalAdvance(QString(TypeNameWidth + 6, 'x')));
  list_->setMinimumHeight(list_->fontMetrics().height() * 16);
  layout->addWidget(list_);
  layout->addWidget(AddDialogButtons(*this, helpTopic_).Box);
  // A double click accepts the dialog with the clicked row selected.
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

void TFSelectID::showEvent(QShowEvent* event) {
  // Of two rows with one type the later one ends selected.
  const QString wanted = TypeText(TypeID);
  int match = -1;
  for (int i = 0; i < list_->count(); ++i) {
    if (list_->item(i)->text().left(2) == wanted) match = i;
  }
  // A selection left from the last showing is cleared first, so only the match ends up selected.
  list_->clearSelection();
  if (match >= 0) {
    list_->setCurrentRow(match);
    list_->scrollToItem(list_->item(match), QAbstractItemView::PositionAtCenter);
  } else {
    // No current row either, so that the first key down chooses the first row.
    list_->setCurrentIndex(QModelIndex());
    list_->scrollToTop();
  }
  list_->setFocus();
  QDialog::showEvent(event);
}

void TFSelectID::done(int result) {
  // Runs for every result. Chosen records whether a row was selected, and TypeID changes only in
  // that case; callers read both only after OK.
  const auto selected = list_->selectedItems();
  Chosen = !selected.isEmpty();
  // Parsed from the row's first two characters. Example: a row starting with "0B" gives 11.
  if (Chosen) TypeID = static_cast<std::uint8_t>(TypeValue(selected.front()->text().left(2)));
  QDialog::done(result);
}

TFPartition::TFPartition(QWidget* parent) : QDialog(parent) {
  setObjectName("FPartition");
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);

  AddLabel(*this, *grid, "FLCylinder", "Cylin.", 0, 1);
  AddLabel(*this, *grid, "FLHead", "Head", 0, 2);
  AddLabel(*this, *grid, "FLSector", "Sector", 0, 3);
  QLabel* first = AddLabel(*this, *grid, "FLFirst", "~S~tart:", 1, 0);
  firstCylinder_ = AddCoordinate(*this, *grid, "FFirstCylinder", 1, 1);
  firstHead_ = AddCoordinate(*this, *grid, "FFirstHead", 1, 2);
  firstSector_ = AddCoordinate(*this, *grid, "FFirstSector", 1, 3);
  first->setBuddy(firstCylinder_);
  QLabel* last = AddLabel(*this, *grid, "FLLast", "~E~nd:", 2, 0);
  lastCylinder_ = AddCoordinate(*this, *grid, "FLastCylinder", 2, 1);
  lastHead_ = AddCoordinate(*this, *grid, "FLastHead", 2, 2);
  lastSector_ = AddCoordinate(*this, *grid, "FLastSector", 2, 3);
  last->setBuddy(lastCylinder_);
  QLabel* size = AddLabel(*this, *grid, "FLSize", "Si~z~e:", 3, 0);
  size_ = new QSpinBox(this);
  size_->setObjectName("FSize");
  grid->addWidget(size_, 3, 1);
  size->setBuddy(size_);

  QLabel* id = AddLabel(*this, *grid, "FLID", "~T~ype (ID):", 4, 0);
  id_ = new QLineEdit(this);
  id_->setObjectName("FID");
  id->setBuddy(id_);
  grid->addWidget(id_, 4, 1);
  selectID_ = new QPushButton(Caption("Sele~c~tion"), this);
  selectID_->setObjectName("FBSelectID");
  // Not auto-default, so having focus does not make this the button that Enter presses.
  selectID_->setAutoDefault(false);
  grid->addWidget(selectID_, 4, 2, 1, 2);

  nameLabel_ = AddLabel(*this, *grid, "FLName", "~N~ame:", 5, 0);
  name_ = new QLineEdit(this);
  name_->setObjectName("FName");
  name_->setMaxLength(NameLength);
  name_->setMinimumWidth(name_->fontMetrics().horizontalAdvance(QString(NameLength + 2, 'x')));
  nameLabel_->setBuddy(name_);
  grid->addWidget(name_, 5, 1, 1, 3);

  const DialogButtons buttons = AddDialogButtons(*this, helpTopic_);
  // Kept so that showEvent can give Cancel the focus.
  cancel_ = buttons.Cancel;
  layout->addWidget(buttons.Box);

  // One type list, created once and reused for every Selection click.
  picker_ = new TFSelectID(this);

  // A coordinate change recomputes the size, and a size change recomputes the end; both write
  // through SetQuietly, so neither handler sets off the other.
  for (QSpinBox* field : {firstCylinder_, firstHead_, firstSector_, lastCylinder_, lastHead_, lastSector_}) {
    connect(field, &QSpinBox::valueChanged, this, &TFPartition::FParamChange);
  }
  connect(size_, &QSpinBox::valueChanged, this, &TFPartition::FSizeChange);
  connect(selectID_, &QPushButton::clicked, this, &TFPartition::FBSelectIDClick);
}

void TFPartition::showEvent(QShowEvent* event) {
  // Everything below is reloaded on each showing, with signals blocked so that filling the fields
  // does not run the change handlers.
  setWindowTitle(WindowText(NewRow ? "Add partition" : "Edit partition"));
  const TDiskGeometry geometry = GetGeometry(Harddisk);
  const TCHS start = LBAToCHS(Harddisk, Row.StartSector);
  const TCHS end = LBAToCHS(Harddisk, Row.EndSector);
  // Cylinders and heads count from 0, so their maxima are one less than the geometry's counts.
  for (auto [field, maximum, value] : {std::tuple{firstCylinder_, geometry.Cylinders - 1, start.Cylinder},
                                       std::tuple{firstHead_, geometry.Heads - 1, start.Head},
                                       std::tuple{lastCylinder_, geometry.Cylinders - 1, end.Cylinder},
                                       std::tuple{lastHead_, geometry.Heads - 1, end.Head}}) {
    const QSignalBlocker blocker(field);
    field->setRange(0, maximum);
    field->setValue(value);
  }
  for (auto [field, value] : {std::pair{firstSector_, start.Sector}, std::pair{lastSector_, end.Sector}}) {
    const QSignalBlocker blocker(field);
    // Sectors count from 1 up to SectorsPerTrack.
    field->setRange(1, geometry.SectorsPerTrack);
    field->setValue(value);
  }
  {
    // As many megabytes as the whole disk holds, however large its geometry.
    const QSignalBlocker blocker(size_);
    size_->setRange(0, static_cast<int>(geometry.TotalSectors / SectorsPerMegabyte));
    // The difference is taken in 64 bits and rounded down to whole megabytes; the spin box clamps
    // a value outside its range. Example: start 63 and end 4,192,964 give 4,192,902 sectors, which
    // is 2047 megabytes.
    size_->setValue(static_cast<int>((std::int64_t{Row.EndSector} - Row.StartSector + 1) / SectorsPerMegabyte));
  }
  id_->setText(TypeText(Row.TypeID));
  name_->setText(WindowText(Row.Name));
  // NameVisible is set by RunPartitionEditor for boot-manager tables only.
  nameLabel_->setVisible(NameVisible);
  name_->setVisible(NameVisible);

  // An existing partition keeps its place here; a new one in an extended table is placed
  // by cylinders and size alone.
  const bool placeByCylinder = NewRow;
  const bool placeExactly = NewRow && Kind != TableKind::Extended;
  firstCylinder_->setEnabled(placeByCylinder);
  lastCylinder_->setEnabled(placeByCylinder);
  size_->setEnabled(placeByCylinder);
  for (QSpinBox* field : {firstHead_, firstSector_, lastHead_, lastSector_}) field->setEnabled(placeExactly);

  // A new row starts at the size field, an existing boot-manager row at its name, and any other
  // existing row at Cancel.
  if (NewRow) size_->setFocus();
  else if (Kind == TableKind::BootManager) name_->setFocus();
  else cancel_->setFocus();
  QDialog::showEvent(event);
}

std::int32_t TFPartition::StartSector() const {
  // The start as a sector number through the disk's geometry; Harddisk must be set before this is
  // called.
  return CHSToLBA(Harddisk, firstCylinder_->value(), firstHead_->value(), firstSector_->value());
}

std::int32_t TFPartition::EndSector() const {
  return CHSToLBA(Harddisk, lastCylinder_->value(), lastHead_->value(), lastSector_->value());
}

void TFPartition::FSizeChange() {
  const TDiskGeometry geometry = GetGeometry(Harddisk);
  const std::int64_t start = StartSector();
  // Computed in 64 bits, so a large size cannot overflow before the clamp to INT32_MAX below.
  std::int64_t end = start + std::int64_t{size_->value()} * SectorsPerMegabyte - 1;
  // At least one cylinder's worth of sectors.
  end = std::max(end, start + std::int64_t{geometry.Heads} * geometry.SectorsPerTrack - 1);
  TCHS chs = LBAToCHS(Harddisk, static_cast<std::int32_t>(std::min<std::int64_t>(end, INT32_MAX)));
  // Back to the last complete cylinder at or before the end, unless it ends one already.
  if (chs.Head < geometry.Heads - 1) --chs.Cylinder;
  else if (chs.Sector < geometry.SectorsPerTrack && chs.Cylinder > 0) --chs.Cylinder;
  // Written quietly, so the size field keeps the value typed rather than one recomputed from the
  // rounded end.
  SetQuietly(lastCylinder_, chs.Cylinder);
  SetQuietly(lastHead_, geometry.Heads - 1);
  SetQuietly(lastSector_, geometry.SectorsPerTrack);
}

void TFPartition::FParamChange() {
  // While the end lies before the start the size shows 0.
  SetQuietly(size_, static_cast<int>((std::int64_t{EndSector()} - StartSector() + 1) / SectorsPerMegabyte));
}

void TFPartition::FBSelectIDClick() {
  // A type text above 0xFF keeps only its low byte here. Example: "1A07" opens the list at type
  // 07.
  picker_->TypeID = static_cast<std::uint8_t>(TypeValue(id_->text()));
  // The field changes only when OK closed the list with a row selected.
  if (ExecModal(*picker_) == Accepted && picker_->Chosen) id_->setText(TypeText(picker_->TypeID));
}

void TFPartition::FocusField(QSpinBox* field) {
  // A new partition of an extended table is placed by its cylinders: where the head or the
  // sector is meant, the cylinder of the same row is the field to change.
  if (!field->isEnabled()) field = field == firstHead_ || field == firstSector_ ? firstCylinder_ : lastCylinder_;
  field->setFocus();
}

bool TFPartition::KeepUnaligned(QSpinBox* focus) {
  // Focus moves first, so the field in question already has focus while the message is answered.
  FocusField(focus);
  // Only Yes keeps the values; No and Cancel both leave the dialog open.
  return MessageDialog(WindowText("It is customary that partitions start at the front of a cylinder. Do you still "
                                  "want to keep these values?"),
                       MessageKind::Confirmation, ButtonsYesNoCancel) == ResultYes;
}

void TFPartition::accept() {
  const TDiskGeometry geometry = GetGeometry(Harddisk);
  const std::int32_t start = StartSector();
  const std::int32_t end = EndSector();
  // A start below SectorsPerTrack lies on the disk's first track. Example with 63 sectors per
  // track: 62 is refused and 63 passes.
  if (start < geometry.SectorsPerTrack) {
    FocusField(firstHead_);
    MessageDialog(WindowText("The first partition may only start on head 1!"), MessageKind::Error, ButtonOk);
    return;
  }
  // Extended tables skip the alignment questions, since their new rows are placed by cylinders
  // only.
  if (Kind != TableKind::Extended) {
    const int cylinder = firstCylinder_->value(), head = firstHead_->value(), sector = firstSector_->value();
    // Cylinder 0, head 1, sector 1, the start right after the first track, counts as aligned as
    // well.
    const bool behindTheMbrTrack = cylinder == 0 && head == 1 && sector == 1;
    // The sector field gets focus when the sector is not 1; otherwise the head field does.
    if ((head > 0 || sector > 1) && !behindTheMbrTrack && !KeepUnaligned(sector > 1 ? firstSector_ : firstHead_)) {
      return;
    }
    // The end is expected on the last head and the last sector of its cylinder.
    if (lastHead_->value() < geometry.Heads - 1 || lastSector_->value() < geometry.SectorsPerTrack) {
      if (!KeepUnaligned(lastSector_->value() < geometry.SectorsPerTrack ? lastSector_ : lastHead_)) return;
    }
  }
  if (static_cast<std::uint32_t>(start) > static_cast<std::uint32_t>(end)) {
    lastCylinder_->setFocus();
    MessageDialog(WindowText("The end of the partition is located in front of the beginning!"), MessageKind::Error,
                  ButtonOk);
    return;
  }
  if (Kind == TableKind::Extended) {
    // A type text above 0xFF is not looked up in ExtendedTypes and passes this check.
    const std::uint16_t type = TypeValue(id_->text());
    if (type <= 0xFF && ExtendedTypes.contains(static_cast<std::uint8_t>(type))) {
      id_->setFocus();
      MessageDialog(WindowText("In a extended partition it's impossible to create any extended partition!"),
                    MessageKind::Error, ButtonOk);
      return;
    }
  }
  QDialog::accept();
}

void TFPartition::done(int result) {
  // An existing partition cannot be moved here: it keeps its sectors even where the
  // geometry cannot show them.
  if (NewRow) {
    Row.StartSector = StartSector();
    Row.EndSector = EndSector();
  }
  // Type and name are written back for every result, but only OK hands Row back to the caller.
  Row.TypeID = static_cast<std::uint8_t>(TypeValue(id_->text()));
  // The name is converted with OemText and cut to NameLength characters.
  if (NameVisible) Row.Name = OemText(name_->text()).substr(0, NameLength);
  QDialog::done(result);
}

bool RunPartitionEditor(TFMain& main, DriveNumber disk, TableKind kind, bool isNew, TPartitionRow& row) {
  TFPartition dialog(&main);
  dialog.Harddisk = disk;
  dialog.Kind = kind;
  dialog.Row = row;
  // Only boot-manager tables carry a name.
  dialog.NameVisible = kind == TableKind::BootManager;
  dialog.NewRow = isNew;
  // The caller's row stays as it was unless OK closed the dialog.
  if (ExecModal(dialog) != QDialog::Accepted) return false;
  row = dialog.Row;
  return true;
}

}  // namespace talverin
