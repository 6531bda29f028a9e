/*
 * Dialogs that edit one bootimage record. TFImage is the main one and holds the record in Row. Its
 * showEvent fills the controls from Row, handlers write choices back into Row at once, and done
 * stores the name. TFSecurity, TFKeyBuffer and TFPositionsMBR are sub-dialogs built once: each
 * click copies Row's fields in, runs the dialog modally, and copies them back only on Accepted.
 * Row.Positions keeps four MBR slots per hard disk, each holding a partition-table row or
 * EmptySlot; ActiveSlot picks one slot on the boot disk. loading_ keeps handlers from reacting
 * while the code itself changes controls.
 */
#include "ui/dialogs/bootimage_editor.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "text/messages.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/editors.h"
#include "ui/dialogs/key_capture.h"
#include "ui/main_window.h"
#include "ui/message_dialog.h"
#include "ui/modal_dialog.h"
#include "ui/window_text.h"

namespace talverin {
namespace {

constexpr std::size_t NameLength = 25;
// The password field takes TypedPasswordLength characters, but FBSecurityClick keeps only the
// first PasswordLength of them.
constexpr std::size_t PasswordLength = 12;
constexpr int TypedPasswordLength = 13;
// Boot radio button id i stands for drive BootDevices[i]: the first two are floppies, the other
// four hard disks.
constexpr std::array<DriveNumber, 6> BootDevices = {0, 1, 0x80, 0x81, 0x82, 0x83};

// Index into the per-hard-disk arrays; only meaningful for a drive that IsHarddisk accepts.
int DiskIndex(DriveNumber disk) { return disk - FirstHarddisk; }
bool IsHarddisk(DriveNumber device) { return device >= FirstHarddisk && device < FirstHarddisk + HarddiskCount; }
bool HoldsPartition(const MbrSlots& slots) {
  // Values below EmptySlot are row numbers, so any such value means a partition is placed.
  return std::any_of(slots.begin(), slots.end(), [](std::uint8_t row) { return row < EmptySlot; });
}

QString HarddiskName(DriveNumber disk) { return WindowText(std::string(DiskOrdinal(disk)) + " Harddisk"); }

// A text shown on a button as it is: "&" is no mnemonic there.
QString Literal(QString text) { return text.replace('&', "&&"); }

// Checks one button of an exclusive group, or none.
void CheckOnly(QButtonGroup& group, QAbstractButton* button) {
  // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while a
  // null button clears them all.
  group.setExclusive(false);
  for (QAbstractButton* member : group.buttons()) member->setChecked(member == button);
  group.setExclusive(true);
}

// Letters and digits only, shown and kept in upper case.
class PasswordCharacters : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    // Lower-case input is accepted by turning it into upper case; any other character rejects the
    // keystroke.
    input = input.toUpper();
    for (const QChar c : input) {
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return Invalid;
    }
    return Acceptable;
  }
};

QLabel* AddLabeled(QFormLayout& form, QWidget& parent, const char* name, std::string_view caption, QWidget* field) {
  auto* label = new QLabel(Caption(caption), &parent);
  label->setObjectName(name);
  // The buddy lets the caption's mnemonic move focus to the field.
  label->setBuddy(field);
  form.addRow(label, field);
  return label;
}

}  // namespace

TFSecurity::TFSecurity(QWidget* parent) : QDialog(parent) {
  setObjectName("FSecurity");
  setWindowTitle(WindowText("Edit Security"));
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  password_ = new QLineEdit(this);
  password_->setObjectName("FPassword");
  password_->setMaxLength(TypedPasswordLength);
  password_->setValidator(new PasswordCharacters(password_));
  password_->setMinimumWidth(password_->fontMetrics().horizontalAdvance(QString(TypedPasswordLength + 3, 'W')));
  AddLabeled(*form, *this, "FLPassword", "Pass~w~ord:", password_);
  floppyBoot_ = new QCheckBox(Caption("~a~llowed"), this);
  floppyBoot_->setObjectName("FFloppyBoot");
  AddLabeled(*form, *this, "FLFloppyBoot", "Boot from ~F~loppy", floppyBoot_);
  visible_ = new QCheckBox(Caption("~v~isible"), this);
  visible_->setObjectName("FHidden");
  // The box shows the inverse of Invisible.
  AddLabeled(*form, *this, "FLHidden", "Bootimage:", visible_);
  layout->addWidget(AddDialogButtons(*this, helpTopic_).Box);
}

// The fields are read on each showing, so callers set them before running the dialog.
void TFSecurity::showEvent(QShowEvent* event) {
  password_->setText(WindowText(Password));
  floppyBoot_->setChecked(FloppyBoot);
  visible_->setChecked(!Invisible);
  password_->setFocus();
  QDialog::showEvent(event);
}

// Runs on Cancel too; FBSecurityClick reads the fields only after Accepted.
void TFSecurity::done(int result) {
  Password = OemText(password_->text());
  FloppyBoot = floppyBoot_->isChecked();
  Invisible = !visible_->isChecked();
  QDialog::done(result);
}

TFPositionsMBR::TFPositionsMBR(QWidget* parent) : QDialog(parent) {
  setObjectName("FPositionsMBR");
  setWindowTitle(WindowText("Positions in the Master Boot Record"));
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  drive_ = new QLabel(this);
  drive_->setObjectName("FLDrive");
  drive_->setTextFormat(Qt::PlainText);
  layout->addWidget(drive_);
  auto* partitions = new QLabel(Caption("Partitions:"), this);
  partitions->setObjectName("FLPartitions");
  layout->addWidget(partitions);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  static constexpr std::array<std::string_view, SlotCount> captions = {"Position ~1~st", "Position ~2~nd",
                                                                      "Position ~3~rd", "Position ~4~th"};
  for (int i = 0; i < SlotCount; ++i) {
    auto* list = new QComboBox(this);
    list->setObjectName(QString("FPosition%1").arg(i + 1));
    list->setMinimumContentsLength(NameLength);
    lists_[i] = list;
    AddLabeled(*form, *this, QString("FLPosition%1").arg(i + 1).toLatin1().constData(), captions[i], list);
    connect(list, &QComboBox::currentIndexChanged, this, [this, i](int item) { FPositionChange(i, item); });
  }
  partitions->setBuddy(lists_[0]);
  layout->addWidget(AddDialogButtons(*this, helpTopic_).Box);
}

// visible_ lists, in row order, the rows that appear in Slots. Combo item k+1 stands for
// visible_[k] and item 0 is empty. Example: Slots {3, E, 1, E} gives visible_ {1, 3}; list 1
// selects item 2 (row 3) and list 3 selects item 1 (row 1).
void TFPositionsMBR::showEvent(QShowEvent* event) {
  loading_ = true;
  drive_->setText(HarddiskName(Disk));
  visible_.clear();
  for (int row = 0; row < PartitionRowCount; ++row) {
    if (std::find(Slots.begin(), Slots.end(), row) != Slots.end()) visible_.push_back(row);
  }
  for (int i = 0; i < SlotCount; ++i) {
    QComboBox* list = lists_[i];
    list->clear();
    list->addItem(WindowText("<Empty>"));
    for (std::size_t k = 0; k < visible_.size(); ++k) {
      // Without a table the items carry only their numbers.
      const std::string name = Table ? Table->Row(visible_[k]).Name : std::string();
      list->addItem(QString("%1. ").arg(k + 1) + WindowText(name));
    }
    const auto at = std::find(visible_.begin(), visible_.end(), Slots[i]);
    list->setCurrentIndex(at == visible_.end() ? 0 : static_cast<int>(at - visible_.begin()) + 1);
  }
  loading_ = false;
  lists_[0]->setFocus();
  QDialog::showEvent(event);
}

void TFPositionsMBR::FPositionChange(int list, int item) {
  // Filling the lists emits this signal, hence the loading_ guard; item 0 (empty) and -1 (cleared
  // list) ask for nothing.
  if (loading_ || item <= 0) return;
  // No partition sits in two slots.
  for (int i = 0; i < SlotCount; ++i) {
    // Choosing a partition here moves it: any other list showing it goes back to empty, which
    // re-enters this method with item 0 and stops there.
    if (i != list && lists_[i]->currentIndex() == item) lists_[i]->setCurrentIndex(0);
  }
}

// Each partition from visible_ must be chosen in some list. Every missing one gets its own
// message, and the dialog stays open.
void TFPositionsMBR::accept() {
  bool complete = true;
  for (std::size_t k = 0; k < visible_.size(); ++k) {
    const int item = static_cast<int>(k) + 1;
    if (std::none_of(lists_.begin(), lists_.end(), [item](QComboBox* list) { return list->currentIndex() == item; })) {
      // Every list holds the same items, so the first list gives the name.
      MessageDialog("The partition \"" + lists_[0]->itemText(item) + "\" was not given!", MessageKind::Error, ButtonOk);
      complete = false;
    }
  }
  if (complete) QDialog::accept();
}

void TFPositionsMBR::done(int result) {
  for (int i = 0; i < SlotCount; ++i) {
    const int item = lists_[i]->currentIndex();
    // Item k maps back to row visible_[k - 1], and item 0 maps to EmptySlot.
    Slots[i] = item <= 0 ? EmptySlot : static_cast<std::uint8_t>(visible_[item - 1]);
  }
  QDialog::done(result);
}

// Keeps the Active radio button of its row, so VisibleClick can show or hide it.
TVisible::TVisible(QRadioButton& active, QWidget* parent) : QCheckBox(parent), Active(active) {
  setFocusPolicy(Qt::StrongFocus);
}

TFImage::TFImage(QWidget* parent) : QDialog(parent) {
  setObjectName("FImage");
  setWindowTitle(WindowText("Edit Bootimage"));
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* columns = new QHBoxLayout;
  layout->addLayout(columns);
  auto* left = new QVBoxLayout;
  columns->addLayout(left);

  auto* nameLabel = new QLabel(Caption("~N~ame:"), this);
  nameLabel->setObjectName("FLName");
  name_ = new QLineEdit(this);
  name_->setObjectName("FName");
  name_->setMaxLength(NameLength);
  name_->setMinimumWidth(name_->fontMetrics().horizontalAdvance(QString(NameLength + 2, 'x')));
  nameLabel->setBuddy(name_);
  left->addWidget(nameLabel);
  left->addWidget(name_);

  bootdisk_ = new QGroupBox(Caption("Boot~d~isk:"), this);
  bootdisk_->setObjectName("FBootdisk");
  auto* bootLayout = new QGridLayout(bootdisk_);
  bootGroup_ = new QButtonGroup(this);
  static constexpr std::array<const char*, 6> bootNames = {"FBootFDD1", "FBootFDD2", "FBootHDD1",
                                                           "FBootHDD2", "FBootHDD3", "FBootHDD4"};
  // The button's id is its index in BootDevices, which FBootdiskClick reads back through
  // checkedId.
  for (int i = 0; i < 6; ++i) {
    const QString caption = i < 2 ? WindowText(i == 0 ? "1st Floppy" : "2nd Floppy") : HarddiskName(BootDevices[i]);
    auto* button = new QRadioButton(caption, bootdisk_);
    button->setObjectName(bootNames[i]);
    bootGroup_->addButton(button, i);
    bootButtons_[i] = button;
    // Floppies in the first column, hard disks in the second.
    if (i < 2) bootLayout->addWidget(button, i, 0);
    else bootLayout->addWidget(button, i - 2, 1);
  }
  left->addWidget(bootdisk_);

  auto* security = new QPushButton(Caption("~S~ecurity Options"), this);
  security->setObjectName("FBSecurity");
  auto* keyBuffer = new QPushButton(Caption("Keyboard Bu~f~fer"), this);
  keyBuffer->setObjectName("FBKeyBuffer");
  auto* positions = new QPushButton(Caption("Positions in ~M~BR"), this);
  positions->setObjectName("FBPositionsMBR");
  for (QPushButton* button : {security, keyBuffer, positions}) {
    // Enter then reaches the dialog's default button, not these.
    button->setAutoDefault(false);
    left->addWidget(button);
  }
  left->addStretch();

  auto* right = new QVBoxLayout;
  right->setSpacing(0);
  columns->addLayout(right);
  harddisk_ = new QTabBar(this);
  harddisk_->setObjectName("FHarddisk");
  harddisk_->setDrawBase(false);
  harddisk_->setExpanding(false);
  // The tabs appear only in showEvent, and only when some hard disk is installed.
  harddisk_->hide();
  right->addWidget(harddisk_);
  partitions_ = new QGroupBox(Caption("Partitions:"), this);
  partitions_->setObjectName("FPartitions");
  right->addWidget(partitions_);
  auto* grid = new QGridLayout(partitions_);
  activeLabel_ = new QLabel(Caption("~A~ctive:"), partitions_);
  activeLabel_->setObjectName("FLActive");
  activeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  visibleLabel_ = new QLabel(Caption("~V~isible:"), partitions_);
  visibleLabel_->setObjectName("FLVisible");
  grid->addWidget(activeLabel_, 0, 0);
  grid->addWidget(visibleLabel_, 0, 1);
  activeGroup_ = new QButtonGroup(this);
  for (int i = 0; i < PartitionRowCount; ++i) {
    auto* active = new QRadioButton(" ", partitions_);
    active->setObjectName(QString("FActive%1").arg(i));
    // A hidden Active button keeps its place, so that the rows stay in line.
    QSizePolicy policy = active->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    active->setSizePolicy(policy);
    // The id of each Active button is its partition row.
    activeGroup_->addButton(active, i);
    active_[i] = active;
    grid->addWidget(active, i + 1, 0, Qt::AlignRight);
    auto* visible = new TVisible(*active, partitions_);
    visible->setObjectName(QString("FVisible%1").arg(i));
    // Wide enough for a numbered name of about 20 characters.
    visible->setMinimumWidth(visible->fontMetrics().horizontalAdvance(QString(20 + 4, 'x')));
    visible_[i] = visible;
    grid->addWidget(visible, i + 1, 1);
    connect(visible, &QCheckBox::toggled, this, [this, i] {
      if (!loading_) VisibleClick(i);
    });
  }
  grid->setColumnStretch(1, 1);

  const DialogButtons buttons = AddDialogButtons(*this, helpTopic_);
  layout->addWidget(buttons.Box);

  // Keyboard order: the boot devices, the tab, the Active buttons, the Visible boxes, the
  // buttons.
  QWidget* previous = name_;
  // Links each widget to the one before it, in the order chain is called.
  auto chain = [&previous](QWidget* next) {
    setTabOrder(previous, next);
    previous = next;
  };
  for (QRadioButton* button : bootButtons_) chain(button);
  chain(harddisk_);
  for (QRadioButton* active : active_) chain(active);
  for (TVisible* visible : visible_) chain(visible);
  for (QWidget* button : std::initializer_list<QWidget*>{security, keyBuffer, positions, buttons.Ok, buttons.Cancel,
                                                         buttons.Help}) {
    chain(button);
  }

  // Created once and owned by this dialog; each click fills and runs them again.
  security_ = new TFSecurity(this);
  keyBuffer_ = new TFKeyBuffer(this);
  positions_ = new TFPositionsMBR(this);

  // idToggled fires for the button losing its check as well; only the newly checked one counts.
  connect(bootGroup_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked && !loading_) FBootdiskClick();
  });
  connect(activeGroup_, &QButtonGroup::idToggled, this, [this](int row, bool checked) {
    if (checked && !loading_) ActiveClick(row);
  });
  connect(harddisk_, &QTabBar::currentChanged, this, [this] {
    if (!loading_) FHarddiskChange();
  });
  connect(security, &QPushButton::clicked, this, &TFImage::FBSecurityClick);
  connect(keyBuffer, &QPushButton::clicked, this, &TFImage::FBKeyBufferClick);
  connect(positions, &QPushButton::clicked, this, &TFImage::FBPositionsMBRClick);
}

bool TFImage::Installed(DriveNumber disk) const {
  // With no flags given, no disk counts as installed.
  return IsHarddisk(disk) && InstalledFlags && (*InstalledFlags)[DiskIndex(disk)];
}

const TPartitionTable* TFImage::TableOf(DriveNumber disk) const {
  if (!Installed(disk) || !BootManagerTables) return nullptr;
  return (*BootManagerTables)[DiskIndex(disk)].get();
}

// Expects a hard disk; other drive numbers give no valid index into Positions.
MbrSlots& TFImage::SlotsOf(DriveNumber disk) { return Row.Positions[DiskIndex(disk)]; }

// The row that the active slot holds on `disk`. Example: ActiveSlot 1 and slots {2, 5, E, E} give
// row 5. The result is EmptySlot for NoDisk or when ActiveSlot is past the slots.
std::uint8_t TFImage::ActiveRowOf(DriveNumber disk) {
  return disk != NoDisk && Row.ActiveSlot < SlotCount ? SlotsOf(disk)[Row.ActiveSlot] : EmptySlot;
}

// With no tabs, currentIndex is -1 and the result is NoDisk.
DriveNumber TFImage::TabDisk() const {
  const int tab = harddisk_->currentIndex();
  return tab >= 0 && tab < static_cast<int>(tabDisks_.size()) ? tabDisks_[tab] : NoDisk;
}

// The Active column applies only on the tab of the disk the bootimage boots from.
bool TFImage::BootIsTabDisk() const { return TabDisk() != NoDisk && Row.BootDevice == TabDisk(); }

void TFImage::showEvent(QShowEvent* event) {
  loading_ = true;
  // Only drives that are present can be chosen to boot from.
  for (std::size_t i = 0; i < BootDevices.size(); ++i) bootButtons_[i]->setEnabled(DrivePresent(BootDevices[i]));
  tabDisks_.clear();
  // There is one tab for each installed hard disk, in drive order.
  for (int i = 0; i < HarddiskCount; ++i) {
    const auto disk = static_cast<DriveNumber>(FirstHarddisk + i);
    if (Installed(disk)) tabDisks_.push_back(disk);
  }
  while (harddisk_->count() > 0) harddisk_->removeTab(0);
  for (DriveNumber disk : tabDisks_) harddisk_->addTab(HarddiskName(disk));
  harddisk_->setCurrentIndex(0);
  harddisk_->setVisible(!tabDisks_.empty());
  partitions_->setEnabled(!tabDisks_.empty());
  name_->setText(WindowText(Row.Name));
  const auto boot = std::find(BootDevices.begin(), BootDevices.end(), Row.BootDevice);
  // A boot device missing from BootDevices, such as NoDisk, leaves every button unchecked.
  CheckOnly(*bootGroup_, boot == BootDevices.end() ? nullptr : bootButtons_[boot - BootDevices.begin()]);
  loading_ = false;
  LoadTab();
  name_->setFocus();
  QDialog::showEvent(event);
}

// Shows the current tab's disk: a Visible box is enabled for each used row and checked when the
// row sits in a slot. The Active buttons show for checked rows, are enabled only on the boot disk,
// and the one holding the active slot's row is checked.
void TFImage::LoadTab() {
  const DriveNumber disk = TabDisk();
  const TPartitionTable* table = TableOf(disk);
  // Used when there is no tab, so no row is checked.
  static const MbrSlots none = {EmptySlot, EmptySlot, EmptySlot, EmptySlot};
  const MbrSlots& slots = disk == NoDisk ? none : SlotsOf(disk);
  loading_ = true;
  for (int i = 0; i < PartitionRowCount; ++i) {
    const bool used = table && table->IsUsed(i);
    visible_[i]->setEnabled(used);
    // Literal keeps an "&" in a partition name from becoming a mnemonic.
    visible_[i]->setText(used ? QString("%1. ").arg(i + 1) + Literal(WindowText(table->Row(i).Name)) : QString());
    visible_[i]->setChecked(std::find(slots.begin(), slots.end(), i) != slots.end());
  }
  const bool bootIsTab = BootIsTabDisk();
  activeLabel_->setEnabled(bootIsTab);
  const int activeRow = ActiveRowOf(disk);
  QAbstractButton* checked = nullptr;
  for (int i = 0; i < PartitionRowCount; ++i) {
    const bool shown = visible_[i]->isChecked();
    active_[i]->setVisible(shown);
    active_[i]->setEnabled(shown && bootIsTab);
    if (shown && bootIsTab && i == activeRow) checked = active_[i];
  }
  CheckOnly(*activeGroup_, checked);
  loading_ = false;
  UpdateFocusTargets();
}

// Points the Active and Visible captions at the first control that is enabled and not hidden, or
// at nothing. isHidden also works before the dialog is shown, when isVisible would report false
// for everything.
void TFImage::UpdateFocusTargets() {
  const auto firstEnabled = [](const auto& controls) -> QWidget* {
    for (QWidget* control : controls) {
      if (control->isEnabled() && !control->isHidden()) return control;
    }
    return nullptr;
  };
  activeLabel_->setBuddy(firstEnabled(active_));
  visibleLabel_->setBuddy(firstEnabled(visible_));
}

void TFImage::SelectTab(DriveNumber disk) {
  const auto at = std::find(tabDisks_.begin(), tabDisks_.end(), disk);
  // Disks without a tab are ignored.
  if (at == tabDisks_.end()) return;
  // Suppresses FHarddiskChange so the tab is loaded only once, by the call below.
  loading_ = true;
  harddisk_->setCurrentIndex(static_cast<int>(at - tabDisks_.begin()));
  loading_ = false;
  LoadTab();
}

void TFImage::CheckActive(int row) {
  loading_ = true;
  // A row outside the table clears every Active button.
  CheckOnly(*activeGroup_, row >= 0 && row < PartitionRowCount ? active_[row] : nullptr);
  loading_ = false;
}

void TFImage::FHarddiskChange() { LoadTab(); }

void TFImage::FBootdiskClick() {
  const int button = bootGroup_->checkedId();
  if (button < 0) return;
  // The choice goes into Row at once, since BootIsTabDisk and accept read Row.BootDevice.
  Row.BootDevice = BootDevices[button];
  const bool bootIsTab = BootIsTabDisk();
  for (int i = 0; i < PartitionRowCount; ++i) active_[i]->setEnabled(bootIsTab && visible_[i]->isChecked());
  CheckActive(-1);
  activeLabel_->setEnabled(bootIsTab);
  // The active row is checked again only if the new boot disk is the tab shown and its active slot
  // holds a partition.
  if (const std::uint8_t row = ActiveRowOf(TabDisk()); bootIsTab && row < EmptySlot) CheckActive(row);
  UpdateFocusTargets();
}

// Points ActiveSlot at the slot holding `row` on the tab's disk. Example: slots {4, 1, E, E} and
// row 1 give ActiveSlot 1. A row in no slot leaves ActiveSlot as it was.
void TFImage::ActiveClick(int row) {
  const MbrSlots& slots = SlotsOf(TabDisk());
  const auto at = std::find(slots.begin(), slots.end(), row);
  if (at != slots.end()) Row.ActiveSlot = static_cast<std::uint8_t>(at - slots.begin());
  activeLabel_->setBuddy(active_[row]);
}

void TFImage::VisibleClick(int row) {
  const auto isChecked = [](TVisible* box) { return box->isChecked(); };
  const auto checkedCount = std::count_if(visible_.begin(), visible_.end(), isChecked);
  // A fifth checked box is undone with a message, since only SlotCount slots exist.
  if (checkedCount > SlotCount) {
    MessageDialog(WindowText("You can only indicate 4 partitions!"), MessageKind::Error, ButtonOk);
    loading_ = true;
    // loading_ keeps the undoing uncheck from re-entering this method.
    visible_[row]->setChecked(false);
    loading_ = false;
    return;
  }
  const bool bootIsTab = BootIsTabDisk();
  QRadioButton& active = visible_[row]->Active;
  active.setVisible(visible_[row]->isChecked());
  active.setEnabled(visible_[row]->isChecked() && bootIsTab);

  // Row order: an order chosen in the positions dialog is given up here.
  MbrSlots& slots = SlotsOf(TabDisk());
  // The slots are rebuilt from the checked boxes in row order. Example: rows 1, 3 and 6 checked
  // give {1, 3, 6, E}.
  slots.fill(EmptySlot);
  std::size_t next = 0;
  for (int i = 0; i < PartitionRowCount; ++i) {
    if (visible_[i]->isChecked()) slots[next++] = static_cast<std::uint8_t>(i);
  }

  if (bootIsTab) {
    int activeRow = -1;
    for (int i = 0; i < PartitionRowCount; ++i) {
      // A hidden button can still be checked, so only shown ones count.
      if (!active_[i]->isHidden() && active_[i]->isChecked()) activeRow = i;
    }
    if (activeRow < 0) {
      // The lowest visible partition becomes the active one.
      const auto lowest = std::find_if(visible_.begin(), visible_.end(), isChecked);
      if (lowest != visible_.end()) {
        activeRow = static_cast<int>(lowest - visible_.begin());
        CheckActive(activeRow);
      }
    }
    // The active partition keeps being the active one when the slots move under it.
    if (activeRow >= 0) ActiveClick(activeRow);
  }
  UpdateFocusTargets();
}

void TFImage::FBSecurityClick() {
  security_->Password = Row.Password;
  security_->FloppyBoot = Row.FloppyBoot;
  security_->Invisible = Row.Invisible;
  if (ExecModal(*security_) != Accepted) return;
  // Only the first PasswordLength characters are stored.
  Row.Password = security_->Password.substr(0, PasswordLength);
  Row.FloppyBoot = security_->FloppyBoot;
  Row.Invisible = security_->Invisible;
}

void TFImage::FBKeyBufferClick() {
  keyBuffer_->Keys = Row.KeyBuffer;
  if (ExecModal(*keyBuffer_) == Accepted) Row.KeyBuffer = keyBuffer_->Keys;
}

void TFImage::FBPositionsMBRClick() {
  const DriveNumber disk = TabDisk();
  if (disk == NoDisk) return;
  positions_->Table = TableOf(disk);
  positions_->Disk = disk;
  positions_->Slots = SlotsOf(disk);
  // The active row is noted before the reorder so its new slot can be found afterwards.
  const std::uint8_t activeRow = ActiveRowOf(disk);
  if (ExecModal(*positions_) != Accepted) return;
  SlotsOf(disk) = positions_->Slots;
  // Example: active row 5 moved from slot 0 to slot 2 gives ActiveSlot 2. A row that is no longer
  // placed leaves ActiveSlot unchanged. This applies only when the disk is the boot disk.
  if (disk == Row.BootDevice && activeRow < EmptySlot) {
    for (int slot = 0; slot < SlotCount; ++slot) {
      if (positions_->Slots[slot] == activeRow) Row.ActiveSlot = static_cast<std::uint8_t>(slot);
    }
  }
  LoadTab();
}

// The checks run in order: a name, no leading blank, a boot drive, some visible partition (Yes
// continues), a visible partition on the boot hard disk, a warning about earlier disks, and then
// repairing the active slot. Each failure returns and leaves the dialog open.
void TFImage::accept() {
  const QString name = name_->text();
  if (name.isEmpty()) {
    name_->setFocus();
    MessageDialog(WindowText("Please enter a name for this bootimage!"), MessageKind::Error, ButtonOk);
    return;
  }
  if (name.front() == ' ') {
    name_->setFocus();
    MessageDialog(WindowText("The name may not start with a blank space!"), MessageKind::Error, ButtonOk);
    return;
  }
  if (Row.BootDevice == NoDisk) {
    // The group takes no focus itself: its first button that can be chosen does.
    for (QRadioButton* button : bootButtons_) {
      if (button->isEnabled()) {
        button->setFocus();
        break;
      }
    }
    MessageDialog(WindowText("Please enter from which disk drive you want to boot your system!"), MessageKind::Error,
                  ButtonOk);
    return;
  }
  bool anyPartition = false;
  for (int i = 0; i < HarddiskCount; ++i) {
    const auto disk = static_cast<DriveNumber>(FirstHarddisk + i);
    if (Installed(disk) && HoldsPartition(SlotsOf(disk))) anyPartition = true;
  }
  // Only Yes goes on without any visible partition.
  if (!anyPartition && MessageDialog(WindowText("There is no visible partition!"), MessageKind::Confirmation,
                                     ButtonsYesNoCancel) != ResultYes) {
    return;
  }
  const DriveNumber boot = Row.BootDevice;
  // A hard-disk boot needs that disk installed with a partition in some slot; its tab is shown so
  // the user can check one.
  if (IsHarddisk(boot) && !(Installed(boot) && HoldsPartition(SlotsOf(boot)))) {
    SelectTab(boot);
    for (TVisible* box : visible_) {
      if (box->isEnabled()) {
        box->setFocus();
        break;
      }
    }
    MessageDialog(WindowText("There is no visible partition, which can boot from!"), MessageKind::Error, ButtonOk);
    return;
  }
  // Searches downwards from the disk just below the boot disk. The first earlier disk with a
  // visible partition brings up the warning once, with focus on the row in its last filled slot.
  if (IsHarddisk(boot) && boot > FirstHarddisk) {
    for (int disk = boot - 1; disk >= FirstHarddisk; --disk) {
      const auto earlier = static_cast<DriveNumber>(disk);
      if (!Installed(earlier) || !HoldsPartition(SlotsOf(earlier))) continue;
      SelectTab(earlier);
      const MbrSlots& slots = SlotsOf(earlier);
      for (int slot = SlotCount - 1; slot >= 0; --slot) {
        if (slots[slot] < EmptySlot) {
          // A slot holds a row number, and visible_ is indexed by row.
          visible_[slots[slot]]->setFocus();
          break;
        }
      }
      if (MessageDialog(WindowText("Many Operating System are unable to boot from second (or higher harddisk if on the "
                                   "first harddisk is any partition visible!\r\nDo you want to keep this values?"),
                        MessageKind::Warning, ButtonsYesNoCancel) != ResultYes) {
        return;
      }
      break;
    }
  }
  // The active slot of the boot disk holds a partition, or the bootimage would not boot.
  if (IsHarddisk(boot) && Row.ActiveSlot < SlotCount && SlotsOf(boot)[Row.ActiveSlot] == EmptySlot) {
    const MbrSlots& slots = SlotsOf(boot);
    // The check above guarantees a filled slot here. Example: slots {E, 3, E, E} with ActiveSlot 0
    // give ActiveSlot 1.
    Row.ActiveSlot = static_cast<std::uint8_t>(
        std::find_if(slots.begin(), slots.end(), [](std::uint8_t row) { return row < EmptySlot; }) - slots.begin());
  }
  QDialog::accept();
}

void TFImage::done(int result) {
  // Runs on any close; RunBootimageEditor ignores Row unless the dialog was accepted.
  Row.Name = OemText(name_->text()).substr(0, NameLength);
  QDialog::done(result);
}

// Edits a copy: `image` changes only when the dialog is accepted. The dialog reads the document's
// tables and flags through pointers that live no longer than this call. Returns whether the dialog
// was accepted.
bool RunBootimageEditor(TFMain& main, TBootimage& image) {
  TFImage dialog(&main);
  dialog.Row = image;
  dialog.BootManagerTables = &main.Document().BootManagerTables;
  dialog.InstalledFlags = &main.Document().InstalledFlags;
  if (ExecModal(dialog) != QDialog::Accepted) return false;
  image = dialog.Row;
  return true;
}

}  // namespace talverin
