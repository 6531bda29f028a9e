// The choice of hard disks to install the boot manager on, or to remove it from; shown only
// when more than one hard disk is present.
#pragma once

#include <QDialog>
#include <array>

#include "disk/disk_access.h"
#include "ui/help_topics.h"

class QCheckBox;

namespace talverin {

class TFInstall : public QDialog {
  Q_OBJECT

 public:
  explicit TFInstall(QWidget* parent = nullptr);
  void done(int result) override;

  bool InstallMode = true;
  std::array<bool, HarddiskCount> Installed{};
  // In: the preselection; out (read after OK): the disks chosen.
  std::array<bool, HarddiskCount> Selected{};

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::array<QCheckBox*, HarddiskCount> boxes_{};
  int helpTopic_ = help_topic::Install;
};

}  // namespace talverin
