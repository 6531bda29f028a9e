// Fixtures for the window tests: disk images made with real tools, the program's start-up
// over them, and scripts that answer the message boxes, file dialogs and modal dialogs.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <ostream>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "ui/file_chooser.h"
#include "ui/message_dialog.h"

class QDialog;
class QWidget;

namespace talverin {
class TFMain;
}

namespace talverin::testing {

// A box that was shown, and what the script answered.
struct ShownMessage {
  QString Text;
  MessageKind Kind;
  unsigned Buttons;
  int Answer;
};

// Answers the message boxes, file dialogs and modal dialogs of the window mode while alive.
// A box with no answer queued gets OK for an OK box and Cancel (or No) for a question, and
// the test sees it in Messages.
class ScriptedUi {
 public:
  ScriptedUi();
  ~ScriptedUi();
  ScriptedUi(const ScriptedUi&) = delete;
  ScriptedUi& operator=(const ScriptedUi&) = delete;

  // Answers for the next boxes, in order (ResultYes, ResultNo, ...).
  void Answer(std::initializer_list<int> answers);
  // Files for the next file dialogs (nullopt: the user cancelled).
  void ChooseFiles(std::initializer_list<std::optional<std::filesystem::path>> files);
  // Handlers for the next modal dialogs: each may type and press buttons and returns the
  // result; a dialog with none queued is rejected.
  void HandleDialogs(std::initializer_list<std::function<int(QDialog&)>> handlers);

  std::vector<ShownMessage> Messages;
  std::vector<FileRequest> FileRequests;
  std::vector<QString> DialogsShown;  // objectName of each modal dialog
  std::vector<int> HelpTopics;

 private:
  std::deque<int> answers_;
  std::deque<std::optional<std::filesystem::path>> files_;
  std::deque<std::function<int(QDialog&)>> dialogs_;
};

// Texts of the boxes shown, for comparing in one go.
std::vector<QString> MessageTexts(const ScriptedUi& ui);

// Starts the program's lower layers on these images, as the program does at start-up
// (geometries, single-disk wording), with runtime and state folders inside `dir`.
void StartOn(const std::vector<std::filesystem::path>& images, const std::filesystem::path& dir);

// An image of `megabytes` MiB with sfdisk's `script` applied (empty: no table).
std::filesystem::path MakeDisk(const std::filesystem::path& file, int megabytes, const std::string& script = "");

// Runs the program's command line on the images (e.g. to install before opening windows).
CommandResult RunProgram(const std::vector<std::filesystem::path>& images, const std::string& switches);

// Finds a child by objectName, failing the test when there is none.
template <typename T>
T* Find(QWidget& parent, const QString& name);

// Presses a button or types into a dialog through real key and mouse events.
void Click(QWidget& parent, const QString& buttonName);

}  // namespace talverin::testing

#include <QWidget>

template <typename T>
T* talverin::testing::Find(QWidget& parent, const QString& name) {
  T* child = parent.findChild<T*>(name);
  EXPECT_NE(child, nullptr) << "no " << name.toStdString() << " in " << parent.objectName().toStdString();
  return child;
}

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
namespace talverin {
inline void PrintTo(const FileRequest& request, std::ostream* out) {
  *out << "{" << (request.Save ? "save" : "open") << ", \"" << request.Title.toStdString() << "\", \""
       << request.Filter.toStdString() << "\", \"" << request.FileName.toStdString() << "\", \""
       << request.DefaultExtension.toStdString() << "\", " << request.HelpTopic << "}";
}
}  // namespace talverin
