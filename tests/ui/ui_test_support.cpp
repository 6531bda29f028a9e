/*
 * Replaces the program's message box, file chooser, modal dialog and help hooks with handlers that
 * serve answers the test queued beforehand and record every request. The destructor resets all
 * four hooks, so nothing calls into a destroyed object. The remaining helpers set the environment
 * and start the program's lower layers in process, build disk images, or run the program as a
 * child process.
 */
#include "ui_test_support.h"

#include <QAbstractButton>
#include <QDialog>
#include <QTest>
#include <cstdlib>

#include "cli/startup.h"
#include "ui/help_window.h"
#include "ui/modal_dialog.h"

namespace talverin::testing {

ScriptedUi::ScriptedUi() {
  // A queued answer wins; otherwise a box with Cancel gets Cancel, then No, then OK, so an
  // unscripted Yes/No question gets ResultNo.
  SetMessageDialogHandler([this](const QString& text, MessageKind kind, unsigned buttons) {
    int answer;
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    } else if (buttons & ButtonCancel) {
      answer = ResultCancel;
    } else if (buttons & ButtonNo) {
      answer = ResultNo;
    } else {
      answer = ResultOk;
    }
    Messages.push_back({text, kind, buttons, answer});
    return answer;
  });
  SetFileChooserHandler([this](const FileRequest& request) -> std::optional<std::filesystem::path> {
    // The request is recorded before answering, so a cancelled dialog still counts.
    FileRequests.push_back(request);
    if (files_.empty()) return std::nullopt;
    auto file = files_.front();
    files_.pop_front();
    return file;
  });
  SetModalHandler([this](QDialog& dialog) {
    DialogsShown.push_back(dialog.objectName());
    // A modal dialog with no queued handler is rejected, but its name is still recorded.
    if (dialogs_.empty()) return static_cast<int>(QDialog::Rejected);
    auto handler = dialogs_.front();
    dialogs_.pop_front();
    return handler(dialog);
  });
  SetHelpHandler([this](int topic) { HelpTopics.push_back(topic); });
}

ScriptedUi::~ScriptedUi() {
  SetMessageDialogHandler({});
  SetFileChooserHandler({});
  SetModalHandler({});
  SetHelpHandler({});
}

void ScriptedUi::Answer(std::initializer_list<int> answers) { answers_.insert(answers_.end(), answers); }
void ScriptedUi::ChooseFiles(std::initializer_list<std::optional<std::filesystem::path>> files) {
  files_.insert(files_.end(), files);
}
void ScriptedUi::HandleDialogs(std::initializer_list<std::function<int(QDialog&)>> handlers) {
  dialogs_.insert(dialogs_.end(), handlers);
}

std::vector<QString> MessageTexts(const ScriptedUi& ui) {
  std::vector<QString> texts;
  for (const auto& message : ui.Messages) texts.push_back(message.Text);
  return texts;
}

void StartOn(const std::vector<std::filesystem::path>& images, const std::filesystem::path& dir) {
  std::string list;
  // Images are joined with colons, so a.img and b.img become "a.img:b.img".
  for (const auto& image : images) list += (list.empty() ? "" : ":") + image.string();
  setenv("TALVERIN_DISKS", list.c_str(), 1);
  setenv("TALVERIN_FLOPPIES", "", 1);
  std::filesystem::create_directories(dir / "runtime");
  std::filesystem::create_directories(dir / "state");
  setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
  setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  StartUp("talverin");
}

std::filesystem::path MakeDisk(const std::filesystem::path& file, int megabytes, const std::string& script) {
  // Shifting by 20 turns MiB into bytes: 32 gives 33,554,432.
  MakeImage(file, static_cast<std::uint64_t>(megabytes) << 20);
  if (!script.empty()) Sfdisk(file, script);
  return file;
}

CommandResult RunProgram(const std::vector<std::filesystem::path>& images, const std::string& switches) {
  std::string list;
  for (const auto& image : images) list += (list.empty() ? "" : ":") + image.string();
  // env -u removes DISPLAY and WAYLAND_DISPLAY for the child, and XDG_RUNTIME_DIR falls back to
  // /tmp when the test has none.
  return RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY TALVERIN_DISKS=" + Quote(list) +
                    " TALVERIN_FLOPPIES= XDG_RUNTIME_DIR=" + Quote(std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "/tmp") +
                    " " TALVERIN_PROGRAM " " + switches);
}

void Click(QWidget& parent, const QString& buttonName) {
  auto* button = Find<QAbstractButton>(parent, buttonName);
  // A missing button has already failed the test in Find and is simply not clicked.
  if (button) QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace talverin::testing
