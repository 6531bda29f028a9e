/*
 * Starts the window mode: sets the application name and icon, sends fatal errors to a message box,
 * runs the start-up, then lets only one instance go on. A later start tells the running instance
 * and ends with code 0. With switches it runs the command line window. Otherwise it builds the
 * main window and listens for later starts before the start-up checks, so that a question shown
 * during those checks can be brought forward.
 */
#include "ui/window_mode.h"

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QString>
#include <string>
#include <vector>

#include "cli/single_instance.h"
#include "cli/startup.h"
#include "disk/fatal_error.h"
#include "ui/command_line_window.h"
#include "ui/main_window.h"
#include "ui/message_dialog.h"
#include "ui/tool_icons.h"
#include "ui/window_text.h"

namespace talverin {
namespace {

// A fatal error of the disk layer appears as an error box that shows its code and its text.
void ShowFatalError(int code, const std::string& what) {
  MessageDialog(WindowText("Runtime error " + std::to_string(code)) + "\n\n" + QString::fromStdString(what),
                MessageKind::Error, ButtonOk);
}

// A second start asks through the instance socket; the running main window comes forward.
void ListenForSecondStarts(QLocalServer& server, TFMain& main) {
  const QString path = QString::fromStdString(SingleInstance::SocketPath().string());
  // Removes a socket left behind by a process that ended without closing it, since listen fails
  // while that socket exists.
  QLocalServer::removeServer(path);
  // When listening fails, later starts cannot bring this window forward, but the program still
  // runs.
  if (!server.listen(path)) return;
  QObject::connect(&server, &QLocalServer::newConnection, &main, [&server, &main] {
    while (QLocalSocket* peer = server.nextPendingConnection()) {
      // The connection is only a signal: nothing is read from it, so it is scheduled for deletion
      // at once.
      peer->deleteLater();
      // During the start-up checks the main window is not shown yet: the question on the
      // screen comes forward instead.
      QWidget* front = QApplication::activeModalWidget();
      if (!front) {
        // No question is shown and the main window is not shown yet, so there is nothing to bring
        // forward.
        if (!main.isVisible()) continue;
        front = &main;
      }
      if (front->isMinimized()) front->showNormal();
      front->raise();
      front->activateWindow();
    }
  });
}

}  // namespace

int RunWindowMode(int argc, char** argv) {
  QApplication::setApplicationName("TALVERIN");
  QApplication::setWindowIcon(ProgramIcon());
  SetFatalErrorHandler(ShowFatalError);
  StartUp(argc > 0 ? argv[0] : "talverin");
  SingleInstance instance;
  if (!instance.IsFirst()) {
    instance.NotifyRunningInstance();
    return 0;
  }
  if (argc >= 2) return RunCommandLineWindow(std::vector<std::string>(argv + 1, argv + argc));
  TFMain main;
  QLocalServer server;
  ListenForSecondStarts(server, main);
  // When the checks return false, the program ends with code 0 and the main window is never shown.
  if (!main.StartupChecks()) return 0;
  main.show();
  return QApplication::exec();
}

}  // namespace talverin
