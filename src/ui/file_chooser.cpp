#include "ui/file_chooser.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

#include "ui/help_window.h"

namespace talverin {
namespace {

FileChooserHandler& Handler() {
  static FileChooserHandler handler;
  return handler;
}

// The folder the last dialog ended in, so that a second file goes beside the first.
QString& LastFolder() {
  static QString folder = QDir::currentPath();
  return folder;
}

}  // namespace

QStringList NameFilters(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList names;
  for (int i = 0; i < parts.size(); i += 2) names << parts[i];
  return names;
}

std::optional<std::filesystem::path> ChooseFile(QWidget* parent, const FileRequest& request) {
  if (Handler()) return Handler()(request);
  QFileDialog dialog(parent, request.Title, LastFolder());
  dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilters(NameFilters(request.Filter) << QFileDialog::tr("All files (*)"));
  dialog.setDefaultSuffix(request.DefaultExtension);
  if (!request.FileName.isEmpty()) dialog.selectFile(request.FileName);
  // Qt's own dialog, for its Help button: the manual has a page on every file the program
  // reads and writes.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (auto* buttons = dialog.findChild<QDialogButtonBox*>(); buttons && request.HelpTopic != 0) {
    QPushButton* help = buttons->addButton(QDialogButtonBox::Help);
    help->setObjectName("FBHelp");
    const int topic = request.HelpTopic;
    QObject::connect(help, &QPushButton::clicked, &dialog, [topic] { ShowHelp(topic); });
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString chosen = dialog.selectedFiles().constFirst();
  LastFolder() = QFileInfo(chosen).absolutePath();
  return std::filesystem::path(chosen.toStdString());
}

void SetFileChooserHandler(FileChooserHandler handler) { Handler() = std::move(handler); }

}  // namespace talverin
