/*
 * Lets the user pick, with one check box per hard disk, where to install or uninstall the boot
 * manager. showEvent derives the title, help topic and which boxes may be ticked from InstallMode,
 * Installed and Selected. done copies the ticks back into Selected whatever the result.
 */
#include "ui/help_topics.h"
#include "ui/dialogs/install_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>
#include <string>

#include "ui/dialogs/dialog_parts.h"
#include "ui/window_text.h"

namespace talverin {

TFInstall::TFInstall(QWidget* parent) : QDialog(parent) {
  setObjectName("FInstallDialog");
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* label = new QLabel(Caption("~H~arddisks:"), this);
  label->setObjectName("FLHarddisks");
  layout->addWidget(label);
  for (int i = 0; i < HarddiskCount; ++i) {
    auto* box = new QCheckBox(Caption(HarddiskCaption(static_cast<DriveNumber>(FirstHarddisk + i))), this);
    box->setObjectName(QString("FHarddisk%1").arg(i + 1));
    layout->addWidget(box);
    boxes_[i] = box;
  }
  label->setBuddy(boxes_[0]);
  layout->addWidget(AddDialogButtons(*this, helpTopic_).Box);
}

void TFInstall::showEvent(QShowEvent* event) {
  // AddDialogButtons reads this member when Help is pressed, so setting it here lets one dialog
  // serve both modes.
  helpTopic_ = InstallMode ? help_topic::Install : help_topic::Uninstall;
  setWindowTitle(Caption(InstallMode ? "Install TALVERIN" : "Uninstall TALVERIN"));
  QCheckBox* first = nullptr;
  for (int i = 0; i < HarddiskCount; ++i) {
    // A box is enabled only for a present disk whose state differs from the mode: in install mode
    // a disk with Installed true is disabled, and in uninstall mode only such disks stay enabled.
    const bool enabled = DrivePresent(static_cast<DriveNumber>(FirstHarddisk + i)) && Installed[i] != InstallMode;
    boxes_[i]->setEnabled(enabled);
    boxes_[i]->setChecked(Selected[i]);
    if (enabled && !first) first = boxes_[i];
  }
  // With no enabled box, the focus is left as the dialog places it.
  if (first) first->setFocus();
  QDialog::showEvent(event);
}

void TFInstall::done(int result) {
  // Copied on Cancel as well; the caller reads Selected only after OK.
  for (int i = 0; i < HarddiskCount; ++i) Selected[i] = boxes_[i]->isChecked();
  QDialog::done(result);
}

}  // namespace talverin
