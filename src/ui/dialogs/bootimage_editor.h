// The bootimage editor (TFImage): name, boot device, and per disk with the boot manager the
// partitions placed into the master boot record with the active one; and the dialogs it
// opens: security (TFSecurity), keyboard buffer (TFKeyBuffer) and MBR positions
// (TFPositionsMBR).
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <array>
#include <vector>

#include "tables/image_table.h"
#include "ui/help_topics.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace talverin {

class TFKeyBuffer;

inline constexpr int PartitionRowCount = 15;
inline constexpr int SlotCount = 4;
using MbrSlots = std::array<std::uint8_t, SlotCount>;

class TFSecurity : public QDialog {
  Q_OBJECT

 public:
  explicit TFSecurity(QWidget* parent = nullptr);
  void done(int result) override;

  // Loaded when shown, read back when closed (the caller keeps them only after OK).
  std::string Password;  // as typed: up to 13 upper-case letters and digits
  bool FloppyBoot = true;
  bool Invisible = false;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* password_;
  QCheckBox* floppyBoot_;
  QCheckBox* visible_;
  int helpTopic_ = help_topic::Security;
};

class TFPositionsMBR : public QDialog {
  Q_OBJECT

 public:
  explicit TFPositionsMBR(QWidget* parent = nullptr);
  // Refuses while a visible partition has no slot, with one message for each.
  void accept() override;
  void done(int result) override;

  // The boot-manager table of the disk, and the disk's four slots (row index, 15 = empty).
  const TPartitionTable* Table = nullptr;
  DriveNumber Disk = FirstHarddisk;
  MbrSlots Slots{};

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FPositionChange(int list, int item);

  QLabel* drive_;
  std::array<QComboBox*, SlotCount> lists_{};
  // The rows in Slots, ascending; item k + 1 of each list stands for entry k.
  std::vector<int> visible_;
  bool loading_ = false;
  int helpTopic_ = help_topic::PositionsMbr;
};

// A Visible box, which knows the Active button of its row.
class TVisible : public QCheckBox {
  Q_OBJECT

 public:
  TVisible(QRadioButton& active, QWidget* parent);
  QRadioButton& Active;
};

class TFImage : public QDialog {
  Q_OBJECT

 public:
  explicit TFImage(QWidget* parent = nullptr);
  // The checks of OK, in their order; the dialog stays open when one refuses.
  void accept() override;
  void done(int result) override;

  // Edited in place while the dialog is open; the caller keeps it only after OK.
  TBootimage Row;
  // The document's boot-manager tables and installed flags; set before the dialog is shown.
  const BootManagerTableSlots* BootManagerTables = nullptr;
  const DiskFlags* InstalledFlags = nullptr;

  TFSecurity& SecurityDialog() const { return *security_; }
  TFKeyBuffer& KeyBufferDialog() const { return *keyBuffer_; }
  TFPositionsMBR& PositionsDialog() const { return *positions_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  DriveNumber TabDisk() const;
  bool BootIsTabDisk() const;
  const TPartitionTable* TableOf(DriveNumber disk) const;
  bool Installed(DriveNumber disk) const;
  MbrSlots& SlotsOf(DriveNumber disk);
  // The partition row in the active slot of the disk's MBR, or EmptySlot (also for NoDisk).
  std::uint8_t ActiveRowOf(DriveNumber disk);
  void LoadTab();
  void SelectTab(DriveNumber disk);
  void UpdateFocusTargets();
  void CheckActive(int row);
  void FHarddiskChange();
  void FBootdiskClick();
  void ActiveClick(int row);
  void VisibleClick(int row);
  void FBSecurityClick();
  void FBKeyBufferClick();
  void FBPositionsMBRClick();

  QLineEdit* name_;
  QGroupBox* bootdisk_;
  std::array<QRadioButton*, 6> bootButtons_{};
  QButtonGroup* bootGroup_;
  QTabBar* harddisk_;
  QGroupBox* partitions_;
  QLabel* activeLabel_;
  QLabel* visibleLabel_;
  std::array<QRadioButton*, PartitionRowCount> active_{};
  QButtonGroup* activeGroup_;
  std::array<TVisible*, PartitionRowCount> visible_{};
  std::vector<DriveNumber> tabDisks_;
  TFSecurity* security_;
  TFKeyBuffer* keyBuffer_;
  TFPositionsMBR* positions_;
  // Set while controls are loaded, so that loading does not run the click handlers.
  bool loading_ = false;
  int helpTopic_ = help_topic::BootimageEditor;
};

}  // namespace talverin
