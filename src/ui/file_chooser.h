// The one way the window mode asks for a file name. Tests replace the dialog with a script
// (SetFileChooserHandler).
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

class QWidget;

namespace talverin {

struct FileRequest {
  bool Save = false;         // a save dialog: asks before overwriting
  QString Title;             // "Save Master Boot Record"
  QString Filter;            // as written in the program's texts: "Master Boot Record (*.tls)|*.tls"
  QString FileName;          // proposed name, may be empty
  QString DefaultExtension;  // added when the typed name has none: "tls"
  int HelpTopic = 0;
  bool operator==(const FileRequest&) const = default;
};

// The chosen file, or nothing when the user cancelled.
std::optional<std::filesystem::path> ChooseFile(QWidget* parent, const FileRequest& request);

// "Name (*.x)|*.x|Other (*.y)|*.y" as Qt's name filters: "Name (*.x)", "Other (*.y)".
QStringList NameFilters(const QString& filter);

using FileChooserHandler = std::function<std::optional<std::filesystem::path>(const FileRequest& request)>;
void SetFileChooserHandler(FileChooserHandler handler);

}  // namespace talverin
