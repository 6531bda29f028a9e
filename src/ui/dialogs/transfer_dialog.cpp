/*
 * Copies one partition row to or from a ".par" file, one sector per step, inside a dialog that is
 * not modal. RunTransfer asks for the file, gets the sector count from Table->OpenTransfer, calls
 * TransferStep once per sector, then CloseTransfer, and reports any failure in a message box.
 * Every 100 sectors it processes window events. This lets Cancel, Esc or the close button set
 * stopped_; while running_ is true, reject and closeEvent only set that flag and never close the
 * dialog. running_ also makes a second RunTransfer return at once while the event loop runs.
 */
#include "ui/dialogs/transfer_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "tables/partition_table.h"
#include "ui/file_chooser.h"
#include "ui/help_topics.h"
#include "ui/help_window.h"
#include "ui/message_dialog.h"
#include "ui/window_text.h"

namespace talverin {
namespace {

// Written as "caption|pattern" pairs; ChooseFile turns them into Qt's name filters.
constexpr const char* kPartitionFilter = "Partition (*.par)|*.par";
// Window messages are handled, and the Cancel button looked at, once per this many sectors.
constexpr std::int32_t kStepsBetweenMessages = 100;

QString FileText(const char* before, const std::filesystem::path& file, const QString& after) {
  return WindowText(before) + QString::fromStdString(file.string()) + after;
}

}  // namespace

TFTransfer::TFTransfer(QWidget* parent) : QDialog(parent) {
  setObjectName("FTransfer");
  setWindowTitle(WindowText("Continious"));
  // Not modal, so the rest of the program stays usable while the copy runs.
  setModal(false);

  label_ = new QLabel(this);
  label_->setObjectName("FLProgressBar");
  label_->setWordWrap(true);
  label_->setTextFormat(Qt::PlainText);
  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName("FProgressBar");
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  progressBar_->setMinimumWidth(progressBar_->fontMetrics().horizontalAdvance(QString(48, 'x')));
  cancel_ = new QPushButton(WindowText("Cancel"), this);
  cancel_->setObjectName("FBCancel");
  cancel_->setDefault(true);
  // Routed through reject, so during a copy the button sets the stop flag and does not close the
  // window.
  connect(cancel_, &QPushButton::clicked, this, &TFTransfer::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  layout->addWidget(progressBar_);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  // F1 opens topic 530, the same number as help_topic::OpeningText.
  connect(help, &QShortcut::activated, this, [] { ShowHelp(HelpTopic); });
}

void TFTransfer::FormShow() {
  label_->setText(WindowText(Direction == 0 ? "Opening partition from a file..." : "Saving partition in a file..."));
  // Clears the Rejected result that a stopped earlier copy may have left behind.
  setResult(0);
  stopped_ = false;
  // A new copy starts from an empty bar; within one copy the bar only moves forward.
  progressBar_->setValue(0);
}

void TFTransfer::reject() {
  if (running_) {
    stopped_ = true;
    // Only marks the result; the loop sees stopped_ at its next event check, at most 100 sectors
    // later.
    setResult(QDialog::Rejected);
    return;
  }
  QDialog::reject();
}

void TFTransfer::closeEvent(QCloseEvent* event) {
  if (running_) {
    stopped_ = true;
    // The window stays open until the loop ends; RunTransfer then hides it itself.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

bool TFTransfer::RunTransfer() {
  // A copy is already under way, for example when a second start arrives during processEvents.
  if (running_ || !Table) return false;
  const bool toFile = Direction == 1;
  const auto file = ChooseFile(parentWidget(), toFile ? FileRequest{true, WindowText("Save partition"), kPartitionFilter,
                                                                    "Normal.par", "par", help_topic::SaveFile}
                                                      : FileRequest{false, WindowText("Open partition"),
                                                                    kPartitionFilter, {}, "par", help_topic::OpenFile});
  // Cancelling the file dialog opens nothing and shows no message.
  if (!file) return false;

  std::int32_t sectors = 0;
  // OpenTransfer writes the number of sectors to copy into `sectors`.
  if (!Table->OpenTransfer(RowIndex, *file, toFile, sectors)) {
    MessageDialog(FileText("The file ", *file,
                           WindowText(toFile ? " could not be created. Nothing has been saved."
                                             : " could not be opened. Nothing has been loaded.")),
                  MessageKind::Error, ButtonOk);
    return false;
  }

  running_ = true;
  FormShow();
  show();
  raise();
  activateWindow();
  cancel_->setFocus();
  // Lets the dialog paint before the first step blocks the event loop.
  QCoreApplication::processEvents();

  // A failed step ends the copy: the file ended before the partition (loading), or could no
  // longer be written (saving); later steps would copy nothing.
  std::int32_t shown = 0;
  std::int32_t copied = 0;
  bool failed = false;
  for (std::int32_t step = 0; step < sectors; ++step) {
    if (!Table->TransferStep()) {
      failed = true;
      break;
    }
    ++copied;
    // 64-bit arithmetic keeps step * 100 from overflowing on large partitions; for example, step
    // 49 of 200 gives 4900 / 200 = 24 %.
    const auto position = static_cast<std::int32_t>(std::int64_t{step} * 100 / sectors);
    // The bar is only redrawn when the whole percentage rises.
    if (position > shown) {
      shown = position;
      progressBar_->setValue(position);
    }
    // Runs on steps 0, 100, 200 and so on; the stop flag is tested right after events are
    // processed.
    if (step % kStepsBetweenMessages == 0) {
      QCoreApplication::processEvents();
      if (stopped_) break;
    }
  }
  // Called after a stop or failure as well, so the file is always closed.
  const bool written = Table->CloseTransfer();
  hide();
  // Cleared only after hiding, so reject and closeEvent behave normally again from here on.
  running_ = false;

  // When saving, a failed step is a write fault just like a failed close. When loading with a good
  // close, a failed step means the file was too short. A stop by the user shows no message.
  if (!written || (failed && toFile)) {
    MessageDialog(FileText("The file ", *file, WindowText(" could not be written completely.")), MessageKind::Error,
                  ButtonOk);
  } else if (failed) {
    MessageDialog(FileText("The file ", *file,
                           WindowText(" ends before the partition: %1 of %2 sectors have been loaded, the others are "
                                      "unchanged.")
                               .arg(copied)
                               .arg(sectors)),
                  MessageKind::Error, ButtonOk);
  }
  // False after a stop, a failed step or a failed close.
  return !stopped_ && !failed && written;
}

}  // namespace talverin
