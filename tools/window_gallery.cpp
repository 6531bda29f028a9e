// Renders every window and dialog of the window mode into PNG files, for a person to look
// at: tools/screenshots runs it under Xvfb on demo images. It drives the program as a user
// would (commands, buttons), shows each modal dialog instead of waiting for a person, takes
// its picture and cancels it. Dialogs that do not exist yet are reported as missing.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <set>

#include "cli/startup.h"
#include "disk/disk_access.h"
#include "ui/command_line_window.h"
#include "ui/dialogs/password_dialogs.h"
#include "ui/file_chooser.h"
#include "ui/help_topics.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/modal_dialog.h"
#include "ui/table_window.h"
#include "ui/tool_icons.h"

using namespace talverin;

namespace {

// Every window and dialog of the window mode, by objectName.
const char* const Expected[] = {
    "FCommandLine", "FMain",     "FAbout",  "FPasswordDialog", "FNewPasswordDialog", "FInstallDialog",
    "FTransfer",    "FPartition", "FSelectID", "FImage",         "FSecurity",          "FKeyBuffer",
    "FPositionsMBR", "FOptions", "FColors", "FOpenMsg",        "HelpWindow",
};

// Buttons that open a further dialog: pressed while their dialog is shown.
const char* const SubDialogButtons[] = {"FBSelectID", "FBSecurity", "FBKeyBuffer", "FBPositionsMBR"};

QDir output;
QStringList pictureList;
std::set<QString> seen;
int messageCount = 0;

void Settle(QWidget& widget) {
  if (widget.isWindow()) (void)QTest::qWaitForWindowExposed(&widget, 3000);
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

// Saves the picture as `name`.png (with a number when the name was taken already).
void Save(QWidget& widget, QString name) {
  seen.insert(widget.objectName());
  QString file = name;
  for (int n = 2; QFile::exists(output.filePath(file + ".png")); ++n) file = QString("%1-%2").arg(name).arg(n);
  Settle(widget);
  if (!widget.grab().save(output.filePath(file + ".png"))) std::fprintf(stderr, "cannot write %s.png\n", qPrintable(file));
  pictureList << QString("%1.png\t%2\t%3x%4").arg(file, widget.windowTitle()).arg(widget.width()).arg(widget.height());
}

// A modal dialog: its picture, the pictures of the dialogs its buttons open, then Cancel.
int ShowModal(QDialog& dialog) {
  dialog.show();
  Save(dialog, dialog.objectName());
  for (const char* name : SubDialogButtons) {
    if (auto* button = dialog.findChild<QAbstractButton*>(name); button && button->isEnabled()) button->click();
  }
  dialog.reject();
  return QDialog::Rejected;
}

// Real message boxes: each is pictured and answered with its most careful button.
class MessageBoxes : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box && event->type() == QEvent::Show) {
      QPointer<QMessageBox> shown = box;
      QTimer::singleShot(0, [shown] {
        if (!shown) return;
        Save(*shown, QString("message-%1").arg(++messageCount, 2, 10, QChar('0')));
        std::printf("message %d: %s\n", messageCount, qPrintable(shown->text().simplified()));
        for (auto button : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok}) {
          if (QAbstractButton* answer = shown->button(button)) {
            answer->click();
            return;
          }
        }
      });
    }
    // The transfer dialog is not modal: pictured while the copy runs.
    if (event->type() == QEvent::Show && watched->objectName() == "FTransfer") {
      QPointer<QWidget> transfer = qobject_cast<QWidget*>(watched);
      QTimer::singleShot(0, [transfer] {
        if (transfer && transfer->isVisible()) Save(*transfer, "FTransfer");
      });
    }
    return false;
  }
};

TFTable* Activate(TFMain& main, TableKind kind, DriveNumber disk) {
  // Without a window manager nobody gives the main window back its focus after a dialog;
  // its child windows only become active while it is.
  main.activateWindow();
  QApplication::setActiveWindow(&main);
  main.OpenTableWindow(kind, disk);
  TFTable* window = main.FindTableWindow(kind, disk);
  if (window) {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget())) main.Area()->setActiveSubWindow(frame);
    window->setFocus();
  }
  return window;
}

void Trigger(TFMain& main, const char* command) {
  QAction* action = main.Command(command);
  if (!action) {
    std::printf("no command %s\n", command);
  } else if (!action->isEnabled()) {
    std::printf("command %s is disabled\n", command);
  } else {
    action->trigger();
  }
}

void OutputWindow() {
  QTimer::singleShot(0, [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* window = qobject_cast<TFCommandLine*>(widget); window && window->isVisible()) {
        Save(*window, "FCommandLine");
        window->CloseButton()->click();
      }
    }
  });
  RunCommandLineWindow({"/Status", "/Partition", "/Bootimage", "/Partition,HDD2"});
}

void MainWindow(const QString& scratch) {
  TFMain main;
  main.show();
  Settle(main);
  main.StartupChecks();
  Save(main, "FMain-start");

  for (const char* name : {"MFile", "MEdit", "MTalverin", "MMBR", "MHelp"}) {
    if (QMenu* menu = main.Menu(name)) {
      menu->popup(main.mapToGlobal(QPoint(20, 20)));
      Save(*menu, QString("menu-%1").arg(name));
      menu->hide();
    }
  }

  // The table windows, each active in turn.
  if (TFTable* table = Activate(main, TableKind::BootManager, FirstHarddisk)) {
    Save(main, "FMain-bootmanager-table");
    table->SelectRow(0);
    Trigger(main, "MEEdit");
    Trigger(main, "MEInsert");
  }
  if (Activate(main, TableKind::Mbr, FirstHarddisk)) Save(main, "FMain-mbr-table-readonly");
  const auto second = static_cast<DriveNumber>(FirstHarddisk + 1);
  if (DrivePresent(second)) {
    if (TFTable* table = Activate(main, TableKind::Mbr, second)) {
      Save(main, "FMain-mbr-table");
      // The first partition into a file, pictured while it is copied.
      table->SelectRow(0);
      SetFileChooserHandler([&scratch](const FileRequest&) -> std::optional<std::filesystem::path> {
        return std::filesystem::path(scratch.toStdString()) / "partition.par";
      });
      Trigger(main, "MFSavePart");
      SetFileChooserHandler({});
      Trigger(main, "MEDelete");  // its question, answered No
      // The extended table, pictured while its parent waits for it.
      table->SelectRow(1);
      QTimer::singleShot(0, [&main, table] {
        auto* parent = qobject_cast<TFPartitionTable*>(table);
        if (!parent || !parent->ExtendedWindow()) return;
        Save(main, "FMain-extended-table");
        parent->ExtendedWindow()->CloseWithoutSaving();
      });
      Trigger(main, "MEExtended");
    }
  }
  if (TFTable* table = Activate(main, TableKind::Bootimage, NoDisk)) {
    Save(main, "FMain-bootimage-table");
    table->SelectRow(0);
    Trigger(main, "MEEdit");
  }
  main.Area()->tileSubWindows();
  Save(main, "FMain-tiled");

  // The dialogs of the main window.
  Trigger(main, "MHAbout");
  ExecModal(main.PasswordDialog());
  Trigger(main, "MBPassword");
  Trigger(main, "MBInstall");
  Trigger(main, "MBUninstall");
  Trigger(main, "MBOptions");
  Trigger(main, "MBColors");
  Trigger(main, "MBOpenMsg");
  if (main.OpeningTextWindow) {
    Save(*main.OpeningTextWindow, "FOpenMsg");
    Save(main, "FMain-opening-text");
    main.OpeningTextWindow->close();
  }

  ShowHelp(HelpContents);
  if (QWidget* help = HelpWindow()) Save(*help, "HelpWindow-contents");
  ShowHelp(help_topic::BootimageEditor);
  if (QWidget* help = HelpWindow()) Save(*help, "HelpWindow-440");
  if (QWidget* help = HelpWindow()) help->close();

  main.close();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER SCRATCH-FOLDER (disks in TALVERIN_DISKS)\n", argv[0]);
    return 2;
  }
  QApplication::setApplicationName("TALVERIN");
  QApplication::setWindowIcon(ProgramIcon());
  output = QDir(argv[1]);
  const QString scratch = argv[2];
  StartUp("talverin");

  MessageBoxes boxes;
  application.installEventFilter(&boxes);
  SetModalHandler(ShowModal);

  OutputWindow();
  MainWindow(scratch);

  QFile list(output.filePath("index.txt"));
  if (list.open(QIODevice::WriteOnly | QIODevice::Text)) QTextStream(&list) << pictureList.join('\n') << '\n';
  std::printf("%lld pictures in %s\n", static_cast<long long>(pictureList.size()), qPrintable(output.absolutePath()));
  for (const char* name : Expected) {
    if (!seen.count(name)) std::printf("missing: %s\n", name);
  }
  return 0;
}
