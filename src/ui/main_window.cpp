/*
 * The main window of the setup program: a multi-document area for table windows, plus menus and a
 * tool bar whose actions are kept in name-keyed registries (commands_, menus_) so that the enable
 * logic can find them by object name. It owns the TBootstrap document, which holds the per-disk
 * installed flags and tables. FormActivate works out which commands are enabled from that document
 * and from the disks that are present, and FormHide switches the disk-dependent ones off again.
 * Table windows are tracked one per kind and disk through Register and Unregister. OpenTableWindow
 * raises a tracked window or reads the table from disk into a new one, and the install, uninstall
 * and MBR file flows ask their questions, call the document, and then refresh the enable state and
 * the windows.
 */
#include "ui/help_topics.h"
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QGuiApplication>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>

#include "disk/disk_access.h"
#include "disk/undo_file.h"
#include "text/messages.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/editors.h"
#include "ui/dialogs/install_dialog.h"
#include "ui/dialogs/opening_text_window.h"
#include "ui/dialogs/password_dialogs.h"
#include "ui/dialogs/transfer_dialog.h"
#include "ui/file_chooser.h"
#include "ui/help_window.h"
#include "ui/message_dialog.h"
#include "ui/modal_dialog.h"
#include "ui/table_window.h"
#include "ui/tool_icons.h"
#include "ui/window_text.h"

namespace talverin {
namespace {

// Maps a drive number to a zero-based index into the per-disk arrays (FirstHarddisk gives 0);
// DiskOf is its inverse.
int IndexOf(DriveNumber disk) { return disk - FirstHarddisk; }
DriveNumber DiskOf(int index) { return static_cast<DriveNumber>(FirstHarddisk + index); }
// Object names are one-based while indexes are zero-based, e.g. Numbered("MFOpenMBR", 0) gives
// "MFOpenMBR1".
QString Numbered(const char* name, int index) { return QString("%1%2").arg(name).arg(index + 1); }
std::string Ordinal(int index) { return std::string(DiskOrdinal(DiskOf(index))); }
std::string OrdinalCaption(int index) { return HarddiskCaption(DiskOf(index)); }

// The tool buttons' short hints and what the status bar says for them.
struct HintPair {
  // The status tip a tool button carries; UpdateStatusBar matches it after WindowText translation.
  std::string Short;
  // The text the status bar shows instead when the short hint matches.
  std::string Long;
};
// The per-disk and fixed short texts must equal the hints that CreateToolBar passes to addButton
// character for character, or the status bar falls back to the short text. The install buttons'
// hints and "Help Contents" have no entry here, so their tips show unchanged.
std::vector<HintPair> StatusBarHints() {
  std::vector<HintPair> hints = {
      {"Open", "Open active window from file"},
      {"Save", "Save active window in file"},
      {"Add", "Add new entry to table"},
      {"Edit", "Change current selection in table"},
      {"Delete", "Delete current selection in table"},
      {"Activate", "Mark current selection in table as Default"},
      {"Extended Partitiontable", "Edit extended partitiontable"},
  };
  for (int i = 0; i < HarddiskCount; ++i) {
    hints.push_back({"TALVERIN Partitiontable (" + Ordinal(i) + " Harddisk)",
                     "Show window with TALVERIN partitiontable " + Ordinal(i) + " Harddisk"});
  }
  hints.push_back({"Boot-Image Tabelle", "Show window with bootimage table"});
  hints.push_back({"TALVERIN Options", "Editing the settings for TALVERIN"});
  hints.push_back({"TALVERIN Opening Text", "Editing the opening text for TALVERIN"});
  hints.push_back({"TALVERIN Colors", "Editing the colors for TALVERIN"});
  hints.push_back({"TALVERIN Password", "Editing the password for program"});
  return hints;
}

// The undo files name the command that wrote; connected before the command's own handler,
// so that it is named before its first write.
void NameInUndoFiles(QAction* action) {
  // The action itself is the connection's context, so the lambda is dropped together with the
  // action.
  QObject::connect(action, &QAction::triggered, action, [action] {
    QString text = action->text();
    // Removes each "&" not followed by another "&": "&Open" becomes "Open" and "A&&B" becomes
    // "A&B".
    text.remove(QRegularExpression("&(?!&)"));
    // For example, a menu item "&Open..." named MFOpen gives "window: Open... (MFOpen)".
    SetUndoCommand(("window: " + text + " (" + action->objectName() + ")").toStdString());
  });
}

}  // namespace

// The menus and tool bar are built before FormActivate runs, because FormActivate looks up
// commands by name and calls them through the pointer Command returns, which is nullptr for a name
// not yet registered.
TFMain::TFMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName("FMain");
  setWindowTitle(Caption("Bootmanager TALVERIN Setup"));
  area_ = new QMdiArea(this);
  area_->setObjectName("ClientArea");
  setCentralWidget(area_);
  // QMdiArea reports nullptr when no sub window is active, so ChildActivated then only deactivates
  // the previous child.
  connect(area_, &QMdiArea::subWindowActivated, this,
          [this](QMdiSubWindow* window) { ChildActivated(window ? window->widget() : nullptr); });

  CreateMenus();
  CreateToolBar();
  statusBar()->setObjectName("StatusBar");
  statusBar()->setSizeGripEnabled(true);

  // The document must exist before FormActivate at the end of the constructor, which reads its
  // flags.
  document_ = std::make_unique<TBootstrap>();

  password_ = new TFPassword(this);
  newPassword_ = new TFNewPassword(this);
  install_ = new TFInstall(this);
  about_ = new TFAbout(this);
  transfer_ = new TFTransfer(this);

  resize(900, 620);
  // Without a primary screen, the window keeps the position Qt chooses.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  FormActivate();
}

// Members are destroyed only after this body, so the document and the window registry still exist
// while the child windows are torn down here.
TFMain::~TFMain() {
  // The child windows go first, closed ones waiting for deletion too: they refer to the
  // document's tables and to this window's registry.
  delete area_;
  area_ = nullptr;
}

// Creates an action, hangs it on the menu and registers it under its name, so that Command(name)
// finds it later; registering a name a second time replaces the earlier entry. Qt::WindowShortcut
// lets the key work anywhere in the main window, MDI children included, and an empty hint leaves
// the status tip unset.
QAction* TFMain::AddCommand(QMenu* menu, const char* name, std::string_view caption, const QKeySequence& shortcut,
                            std::string_view hint, bool initiallyOn) {
  auto* action = new QAction(Caption(caption), this);
  action->setObjectName(name);
  NameInUndoFiles(action);
  if (!shortcut.isEmpty()) {
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
  }
  if (!hint.empty()) action->setStatusTip(WindowText(hint));
  action->setEnabled(initiallyOn);
  menu->addAction(action);
  commands_[name] = action;
  return action;
}

void TFMain::CreateMenus() {
  // A null parent makes a menu-bar menu, otherwise a submenu. The menu and its menuAction both get
  // the name, and Command falls back to menus_, so enabling a submenu by name switches its entry
  // in the parent menu.
  auto addMenu = [this](QMenu* parentMenu, const char* name, std::string_view caption, std::string_view hint) {
    QMenu* menu = parentMenu ? parentMenu->addMenu(Caption(caption)) : menuBar()->addMenu(Caption(caption));
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    menu->menuAction()->setStatusTip(WindowText(hint));
    menus_[name] = menu;
    return menu;
  };
  // Separators are registered like commands so that FormActivate can enable the MBSeparator
  // entries by name.
  auto separator = [this](QMenu* menu, const char* name, bool initiallyOn) {
    QAction* line = menu->addSeparator();
    line->setObjectName(name);
    line->setEnabled(initiallyOn);
    commands_[name] = line;
  };

  QMenu* file = addMenu(nullptr, "MFile", "~F~ile", "Commands related to files (Open, Save, Close)");
  AddCommand(file, "MFOpen", "~O~pen...", Qt::Key_F3, "Open active window from file", false);
  AddCommand(file, "MFSave", "~S~ave...", Qt::Key_F2, "Save active window in file", false);
  separator(file, "MFSeparator1", true);
  AddCommand(file, "MFOpenPart", "Open partition...", {}, "Open current partition from file", false);
  AddCommand(file, "MFSavePart", "Save partition...", {}, "Save current partition in file", false);
  separator(file, "MFSeparator2", true);
  QMenu* openMbr = addMenu(file, "MFOpenMBR", "Open Master Boot Record...", "Open Master Boot Record from a file");
  QMenu* saveMbr = addMenu(file, "MFSaveMBR", "Save Master Boot Record...", "Save Master Boot Record in a file");
  for (int i = 0; i < HarddiskCount; ++i) {
    const DriveNumber disk = DiskOf(i);
    // The QByteArray from toLatin1 lives to the end of the full expression, and AddCommand copies
    // the name into the object name and the map key before returning.
    connect(AddCommand(openMbr, Numbered("MFOpenMBR", i).toLatin1(), OrdinalCaption(i), {},
                       "Open Master Boot Record from a file", true),
            &QAction::triggered, this, [this, disk] { OpenMbrFromFile(disk); });
    connect(AddCommand(saveMbr, Numbered("MFSaveMBR", i).toLatin1(), OrdinalCaption(i), {},
                       "Save Master Boot Record in a file", true),
            &QAction::triggered, this, [this, disk] { SaveMbrToFile(disk); });
  }
  separator(file, "MFSeparator3", true);
  // The per-disk MBR items start enabled, but FormActivate switches them to follow DrivePresent
  // for their disk.
  AddCommand(file, "MFClose", "~C~lose", Qt::Key_Escape, "Close active window", false);
  separator(file, "MFSeparator4", true);
  connect(AddCommand(file, "MFExit", "~E~xit", {}, "End program", true), &QAction::triggered, this, &QWidget::close);

  editMenu_ = addMenu(nullptr, "MEdit", "~E~dit", "Commands related to editing of tables");
  AddCommand(editMenu_, "MEInsert", "~A~dd...", Qt::Key_Insert, "Add new entry to table", false);
  // Enter on the main keyboard and on the keypad alike.
  QAction* edit = AddCommand(editMenu_, "MEEdit", "~E~dit...", Qt::Key_Return, "Change current selection in table", false);
  // Replaces the single Return shortcut set by AddCommand with both Enter keys.
  edit->setShortcuts({QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)});
  AddCommand(editMenu_, "MEDelete", "~D~elete", Qt::Key_Delete, "Delete current selection in table", false);
  separator(editMenu_, "MESeparator1", false);
  AddCommand(editMenu_, "MEActive", "~A~ctivate", Qt::Key_Space, "Mark current selection in table as Default", false);
  separator(editMenu_, "MESeparator2", false);
  AddCommand(editMenu_, "MEExtended", "~E~xtended Partitiontable", Qt::Key_F4, "Edit extended partitiontable", false);

  // The product word with its fifth letter as the mnemonic.
  talverinMenu_ = addMenu(nullptr, "MTalverin", "TALV~E~RIN", "Commands for the Bootmanager TALVERIN");
  connect(AddCommand(talverinMenu_, "MBInstall", "~I~nstall", {}, "Install TALVERIN", false), &QAction::triggered,
          this, &TFMain::InstallFlow);
  connect(AddCommand(talverinMenu_, "MBUninstall", "~U~ninstall", {}, "Uninstall TALVERIN", false),
          &QAction::triggered, this, &TFMain::UninstallFlow);
  separator(talverinMenu_, "MBSeparator1", false);
  for (int i = 0; i < HarddiskCount; ++i) {
    const DriveNumber disk = DiskOf(i);
    // Only the first disk gets the F8 shortcut; the items for the other disks have none.
    QAction* item = AddCommand(talverinMenu_, Numbered("MBPartition", i).toLatin1(),
                               "Partitiontable " + OrdinalCaption(i), i == 0 ? QKeySequence(Qt::Key_F8) : QKeySequence(),
                               "Show window with TALVERIN partitiontable " + Ordinal(i) + " Harddisk", false);
    connect(item, &QAction::triggered, this, [this, disk] { OpenTableWindow(TableKind::BootManager, disk); });
  }
  separator(talverinMenu_, "MBSeparator2", false);
  connect(AddCommand(talverinMenu_, "MBImage", "~B~ootimage Table", Qt::Key_F9, "Show window with bootimage table",
                     false),
          &QAction::triggered, this, [this] { OpenTableWindow(TableKind::Bootimage, NoDisk); });
  separator(talverinMenu_, "MBSeparator3", false);
  connect(AddCommand(talverinMenu_, "MBOpenMsg", "Opening ~T~ext...", {}, "Editing the opening text for TALVERIN",
                     false),
          &QAction::triggered, this, &TFMain::ShowOpeningText);
  connect(AddCommand(talverinMenu_, "MBOptions", "~S~ettings...", {}, "Editing the settings for TALVERIN", false),
          &QAction::triggered, this, &TFMain::ShowOptions);
  connect(AddCommand(talverinMenu_, "MBColors", "~C~olors...", {}, "Editing the colors for TALVERIN", false),
          &QAction::triggered, this, &TFMain::ShowColors);
  connect(AddCommand(talverinMenu_, "MBPassword", "~P~assword...", {}, "Editing the password for program", false),
          &QAction::triggered, this, &TFMain::ShowNewPassword);

  QMenu* mbr = addMenu(nullptr, "MMBR", "Master Boot ~R~ecord", "Commands for the Master Boot Record");
  for (int i = 0; i < HarddiskCount; ++i) {
    const DriveNumber disk = DiskOf(i);
    // As in the TALVERIN menu, only the first disk gets a shortcut, here F7.
    QAction* item = AddCommand(mbr, Numbered("MMPartition", i).toLatin1(),
                               "Partitiontable " + OrdinalCaption(i), i == 0 ? QKeySequence(Qt::Key_F7) : QKeySequence(), "Show window with MBR partitiontable",
                               false);
    connect(item, &QAction::triggered, this, [this, disk] { OpenTableWindow(TableKind::Mbr, disk); });
  }

  QMenu* help = addMenu(nullptr, "MHelp", "~H~elp", "Call online help");
  // An empty hint means this item sets no status tip.
  connect(AddCommand(help, "MHContents", "~C~ontents", QKeySequence(Qt::SHIFT | Qt::Key_F1), {}, true),
          &QAction::triggered, this, [] { ShowHelp(HelpContents); });
  separator(help, "MHSeparator1", true);
  connect(AddCommand(help, "MHAbout", "~I~nfo...", {}, {}, true), &QAction::triggered, this,
          [this] { ExecModal(*about_); });

  // Alt+E opens Edit; a second Alt+E moves on to the menu that shares the letter.
  editMenu_->installEventFilter(this);
  // The filters let eventFilter see key presses while either menu is open, before the menu handles
  // them.
  talverinMenu_->installEventFilter(this);
}

// Every button starts disabled and gets the short hint as its tool tip and status tip;
// FormActivate enables the buttons, and UpdateStatusBar turns the short hint into the long status
// text.
void TFMain::CreateToolBar() {
  toolBar_ = addToolBar(Caption("Tools"));
  toolBar_->setObjectName("ToolBar");
  toolBar_->setMovable(false);
  toolBar_->setIconSize(QSize(24, 24));
  auto addButton = [this](const QString& name, int image, std::string_view hint) {
    auto* action = new QAction(ToolIcon(image), WindowText(hint), this);
    action->setObjectName(name);
    action->setToolTip(WindowText(hint));
    // The short hint; the status bar shows its long form (UpdateStatusBar).
    action->setStatusTip(WindowText(hint));
    action->setEnabled(false);
    NameInUndoFiles(action);
    toolBar_->addAction(action);
    // widgetForAction returns the tool button that addAction made, so the button widget carries
    // the same object name as its action.
    toolBar_->widgetForAction(action)->setObjectName(name);
    commands_[name] = action;
    return action;
  };
  addButton("TBOpen", 0, "Open");
  addButton("TBSave", 1, "Save");
  addButton("TBInsert", 2, "Add");
  addButton("TBEdit", 3, "Edit");
  addButton("TBDelete", 4, "Delete");
  addButton("TBActive", 5, "Activate");
  addButton("TBExtended", 6, "Extended Partitiontable");
  toolBar_->addSeparator();
  for (int i = 0; i < HarddiskCount; ++i) {
    const DriveNumber disk = DiskOf(i);
    connect(addButton(Numbered("TBPartition", i), 12 + i, "TALVERIN Partitiontable (" + Ordinal(i) + " Harddisk)"),
            &QAction::triggered, this, [this, disk] { OpenTableWindow(TableKind::BootManager, disk); });
  }
  connect(addButton("TBImage", 11, "Boot-Image Tabelle"), &QAction::triggered, this,
          [this] { OpenTableWindow(TableKind::Bootimage, NoDisk); });
  toolBar_->addSeparator();
  for (int i = 0; i < HarddiskCount; ++i) {
    const DriveNumber disk = DiskOf(i);
    // The first two hints end in two parentheses, as the program has always written them.
    const std::string hint =
        "TALVERIN Install/Uninstallieren (" + Ordinal(i) + " Harddisk)" + (i < 2 ? ")" : "");
    QAction* button = addButton(Numbered("TBInstall", i), 7 + i, hint);
    // Triggering a checkable action flips its checked state before InstallButton runs, whatever
    // the install does; InstallButton and SetInstallButtonsChecked then reset it from the
    // installed flags.
    button->setCheckable(true);
    connect(button, &QAction::triggered, this, [this, disk] { InstallButton(disk); });
  }
  toolBar_->addSeparator();
  connect(addButton("TBOpenMsg", 16, "TALVERIN Opening Text"), &QAction::triggered, this, &TFMain::ShowOpeningText);
  connect(addButton("TBOptions", 17, "TALVERIN Options"), &QAction::triggered, this, &TFMain::ShowOptions);
  connect(addButton("TBColors", 18, "TALVERIN Colors"), &QAction::triggered, this, &TFMain::ShowColors);
  connect(addButton("TBPassword", 19, "TALVERIN Password"), &QAction::triggered, this, &TFMain::ShowNewPassword);
  toolBar_->addSeparator();
  connect(addButton("TBHelp", 20, "Help Contents"), &QAction::triggered, this, [] { ShowHelp(HelpContents); });
}

// Looks in commands_ first and then in the menus' own actions, and returns nullptr when neither
// has the name. The callers in this file use the result without a check, so every name they pass
// must already be registered.
QAction* TFMain::Command(const QString& name) const {
  if (const auto found = commands_.find(name); found != commands_.end()) return found->second;
  if (const auto menu = menus_.find(name); menu != menus_.end()) return menu->second->menuAction();
  return nullptr;
}

QMenu* TFMain::Menu(const QString& name) const {
  const auto found = menus_.find(name);
  return found == menus_.end() ? nullptr : found->second;
}

// The hint list is built once, on the first status tip. Hovering TBOpen sends WindowText("Open")
// and shows WindowText("Open active window from file"). Any tip not in the list, menu items' long
// tips included, is shown as it is, and the empty tip sent on leaving an item clears the bar.
void TFMain::UpdateStatusBar(const QString& hint) {
  static const std::vector<HintPair> hints = StatusBarHints();
  for (const HintPair& pair : hints) {
    if (hint == WindowText(pair.Short)) {
      statusBar()->showMessage(WindowText(pair.Long));
      return;
    }
  }
  statusBar()->showMessage(hint);
}

bool TFMain::event(QEvent* event) {
  // The event is consumed here so that QMainWindow's default handling does not show the raw short
  // tip over the long one.
  if (event->type() == QEvent::StatusTip) {
    UpdateStatusBar(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  // Each time the main window becomes active, the enable state is worked out again from the
  // document and the present disks.
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QMainWindow::event(event);
}

// The first Alt+E opens Edit through its mnemonic. While Edit or TALVERIN is open, a further Alt+E
// closes it and activates the other menu's bar entry, so repeated presses alternate between the
// two. Returning true keeps the open menu from acting on the key.
bool TFMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == editMenu_ || watched == talverinMenu_)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_E && (key->modifiers() & Qt::AltModifier)) {
      QMenu* next = watched == editMenu_ ? talverinMenu_ : editMenu_;
      static_cast<QMenu*>(watched)->close();
      menuBar()->setActiveAction(next->menuAction());
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TFMain::FormActivate() {
  for (int i = 0; i < HarddiskCount; ++i) {
    const bool present = DrivePresent(DiskOf(i));
    // MFOpenMBR and MFSaveMBR name submenus here, which Command finds through menus_.
    for (const char* name : {"MFOpenMBR", "MFSaveMBR", "MMPartition"}) Command(Numbered(name, i))->setEnabled(present);
  }
  const TBootstrap& document = *document_;
  // The boot-manager commands are only switched on in this method; switching them off is
  // FormHide's job, which is why the install and uninstall paths call FormHide just before
  // FormActivate.
  if (!document.AnyInstalled) {
    Command("MBInstall")->setEnabled(true);
  } else {
    bool someLack = false;
    for (int i = 0; i < HarddiskCount; ++i) {
      // With disks 0 and 1 present and flags {true, false}, someLack becomes true, and Install
      // stays available for disk 1.
      if (DrivePresent(DiskOf(i)) && !document.InstalledFlags[i]) someLack = true;
    }
    if (someLack) Command("MBInstall")->setEnabled(true);
    Command("MBUninstall")->setEnabled(true);
    for (const char* name : {"MBImage", "MBOptions", "MBOpenMsg", "MBColors", "MBPassword", "TBImage", "TBOptions",
                             "TBOpenMsg", "TBColors", "TBPassword", "MBSeparator1", "MBSeparator2", "MBSeparator3"}) {
      Command(name)->setEnabled(true);
    }
  }
  // The per-disk items follow their disk both ways, also once no disk has the boot manager
  // any more: a table command for a disk without it would open nothing.
  for (int i = 0; i < HarddiskCount; ++i) {
    const bool installed = document.InstalledFlags[i];
    Command(Numbered("MBPartition", i))->setEnabled(installed);
    Command(Numbered("TBPartition", i))->setEnabled(installed);
  }
  SetInstallButtonsChecked();
  // The install buttons follow only the presence of their disk; SetInstallButtonsChecked has just
  // set their checked state from the flags.
  for (int i = 0; i < HarddiskCount; ++i) Command(Numbered("TBInstall", i))->setEnabled(DrivePresent(DiskOf(i)));
  Command("TBHelp")->setEnabled(true);
}

// Disables every disk-dependent and boot-manager command; it leaves the install buttons, TBHelp
// and the editing commands untouched.
void TFMain::FormHide() {
  for (const char* name : {"MBInstall", "MBUninstall", "MBImage", "MBOptions", "MBOpenMsg", "MBColors", "MBPassword",
                           "TBImage", "TBOptions", "TBOpenMsg", "TBColors", "TBPassword"}) {
    Command(name)->setEnabled(false);
  }
  for (int i = 0; i < HarddiskCount; ++i) {
    for (const char* name : {"MFOpenMBR", "MFSaveMBR", "MBPartition", "MMPartition", "TBPartition"}) {
      Command(Numbered(name, i))->setEnabled(false);
    }
  }
}

void TFMain::hideEvent(QHideEvent* event) {
  FormHide();
  QMainWindow::hideEvent(event);
}

// Shows each disk's installed flag on its install button.
void TFMain::SetInstallButtonsChecked() {
  for (int i = 0; i < HarddiskCount; ++i) {
    Command(Numbered("TBInstall", i))->setChecked(document_->InstalledFlags[i]);
  }
}

// Returns false when harddisk access is denied or the program password is cancelled or wrong; in
// every other case it runs the checks and opens a first table. The About dialog comes first
// whenever the first disk lacks the boot manager.
bool TFMain::StartupChecks() {
  TBootstrap& document = *document_;
  SetUndoCommand("window: start-up checks");
  if (!document.InstalledFlags[IndexOf(FirstHarddisk)]) ExecModal(*about_);
  bool ok = true;
  if (HarddiskAccessDenied()) {
    ok = false;
    MessageDialog(WindowText("You are not allowed to use this program!"), MessageKind::Error, ButtonOk);
  }
  if (ok && document.AnyInstalled && document.HasProgramPassword()) {
    // Cleared so that a password left over from an earlier run of the dialog is not checked again.
    password_->Password.clear();
    if (ExecModal(*password_) != QDialog::Accepted) {
      ok = false;
    } else if (!document.CheckProgramPassword(password_->Password)) {
      ok = false;
      MessageDialog(WindowText("Password Error!"), MessageKind::Error, ButtonOk);
    }
  }
  if (!ok) return false;
  const DriveNumber last = LastHarddisk();
  // The drive is also capped at LastPossibleHarddisk, so the loop stays within that drive range
  // even when LastHarddisk reports more.
  auto forEachDisk = [last](auto visit) {
    for (int drive = FirstHarddisk; drive <= last && drive <= LastPossibleHarddisk; ++drive) {
      visit(static_cast<DriveNumber>(drive));
    }
  };
  // The disks are visited in three separate passes, so all repair questions come before all update
  // questions and then the MBR error reports. Only Yes acts; No and Cancel both skip the disk.
  forEachDisk([&](DriveNumber disk) {
    if (document.InstalledFlags[IndexOf(disk)] && document.NeedsRepair(disk) &&
        MessageDialog(WindowText(DiskMessage(MsgCodeModified, disk)), MessageKind::Confirmation, ButtonsYesNoCancel) ==
            ResultYes) {
      document.RepairCode(disk);
    }
  });
  forEachDisk([&](DriveNumber disk) {
    if (document.InstalledFlags[IndexOf(disk)] && document.NeedsUpdate(disk) &&
        MessageDialog(WindowText(DiskMessage(MsgOlderVersion, disk)), MessageKind::Confirmation, ButtonsYesNoCancel) ==
            ResultYes) {
      document.RenewBootCode(disk);
    }
  });
  forEachDisk([&](DriveNumber disk) {
    // A disk with no MBR table object is skipped.
    if (DrivePresent(disk) && !document.InstalledFlags[IndexOf(disk)] && document.MbrTables[IndexOf(disk)] &&
        !document.MbrTables[IndexOf(disk)]->IsValid()) {
      MessageDialog(WindowText(DiskMessage(MsgMbrTableErrors, disk)), MessageKind::Error, ButtonOk);
    }
  });
  if (document.InstalledFlags[IndexOf(FirstHarddisk)] && !document.ImageTable->IsValid()) {
    MessageDialog(WindowText("The bootimage table contains errors! \r\nPlease correct them!"), MessageKind::Error,
                  ButtonOk);
  }
  // InstallFlow may set AnyInstalled, so the following choice of first window sees the result of
  // the install.
  if (!document.InstalledFlags[IndexOf(FirstHarddisk)] && DrivePresent(FirstHarddisk) &&
      MessageDialog(WindowText(DiskMessage(MsgInstallNow, FirstHarddisk)), MessageKind::Confirmation,
                    ButtonsYesNoCancel) == ResultYes) {
    InstallFlow();
  }
  if (document.AnyInstalled) {
    OpenTableWindow(TableKind::Bootimage, NoDisk);
  } else if (DrivePresent(FirstHarddisk)) {
    OpenTableWindow(TableKind::Mbr, FirstHarddisk);
  }
  return true;
}

// Extended tables are never tracked, so that kind always gives nullptr.
TFTable* TFMain::FindTableWindow(TableKind kind, DriveNumber disk) const {
  TFTable* window = nullptr;
  switch (kind) {
    case TableKind::Mbr: window = mbrWindows_[IndexOf(disk)]; break;
    case TableKind::BootManager: window = bootManagerWindows_[IndexOf(disk)]; break;
    case TableKind::Bootimage: window = imageWindow_; break;
    case TableKind::Extended: break;
  }
  // A closed window waiting for its deletion is no longer the table's window.
  return window && window->CloseState == 0 ? window : nullptr;
}

// Stores the window in the slot for its kind and disk, replacing any earlier entry; extended
// tables are not recorded.
void TFMain::Register(TFTable* window) {
  switch (window->Kind) {
    case TableKind::Mbr: mbrWindows_[IndexOf(window->Disk)] = window; break;
    case TableKind::BootManager: bootManagerWindows_[IndexOf(window->Disk)] = window; break;
    case TableKind::Bootimage: imageWindow_ = window; break;
    case TableKind::Extended: break;
  }
}

// Clears every slot that holds the window, and also the active child, so that ChildActivated will
// not call FormDeactivate on a window that is going away.
void TFMain::Unregister(TFTable* window) {
  for (auto* slots : {&mbrWindows_, &bootManagerWindows_}) {
    for (auto& slot : *slots) {
      if (slot == window) slot = nullptr;
    }
  }
  if (imageWindow_ == window) imageWindow_ = nullptr;
  if (activeChild_ == window) activeChild_ = nullptr;
}

// WA_DeleteOnClose frees the frame and the table on close. Activating the frame emits
// subWindowActivated, which runs ChildActivated for the new window.
void TFMain::AddChildWindow(QWidget* window) {
  QMdiSubWindow* frame = area_->addSubWindow(window);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->setWindowIcon(windowIcon());
  window->show();
  area_->setActiveSubWindow(frame);
}

// The same child reported twice is ignored, so no window is activated twice in a row. Only TFTable
// and TFOpenMsg have activation hooks; any other widget just becomes the active child.
void TFMain::ChildActivated(QWidget* child) {
  if (child == activeChild_) return;
  if (auto* table = qobject_cast<TFTable*>(activeChild_.data())) table->FormDeactivate();
  if (auto* text = qobject_cast<TFOpenMsg*>(activeChild_.data())) text->FormDeactivate();
  activeChild_ = child;
  if (auto* table = qobject_cast<TFTable*>(child)) table->FormActivate();
  if (auto* text = qobject_cast<TFOpenMsg*>(child)) text->FormActivate();
}

void TFMain::OpenTableWindow(TableKind kind, DriveNumber disk) {
  // An open window of this kind and disk is raised rather than duplicated, so it is not reread
  // from disk.
  if (TFTable* open = FindTableWindow(kind, disk)) {
    if (QWidget* frame = open->parentWidget()) {
      if (auto* sub = qobject_cast<QMdiSubWindow*>(frame)) area_->setActiveSubWindow(sub);
      frame->raise();
    }
    return;
  }
  TBootstrap& document = *document_;
  TFTable* window = nullptr;
  if (kind == TableKind::Bootimage) {
    // The image table needs the boot manager; without it the user gets an error and nothing opens.
    if (!BootManagerPresent()) return;
    document.ImageTable->ReadFromDisk();
    window = new TFImageTable(*this, document.InstalledFlags, *document.ImageTable);
  } else {
    auto& slot = kind == TableKind::Mbr ? document.MbrTables[IndexOf(disk)] : document.BootManagerTables[IndexOf(disk)];
    // A disk without a table object opens nothing.
    if (!slot) return;
    slot->ReadFromDisk();
    window = new TFPartitionTable(*this, &document.InstalledFlags, *slot, disk, kind);
  }
  AddChildWindow(window);
}

// True when no window is open or the window closes after its save question; false means the user
// kept it open.
bool TFMain::CloseTableWindow(TableKind kind, DriveNumber disk) {
  TFTable* window = FindTableWindow(kind, disk);
  return !window || window->CloseWithQuestion();
}

bool TFMain::CloseTableWindowWithoutSaving(TableKind kind, DriveNumber disk) {
  TFTable* window = FindTableWindow(kind, disk);
  return !window || window->CloseWithoutSaving();
}

bool TFMain::BootManagerPresent() {
  if (document_->AnyInstalled) return true;
  MessageDialog(WindowText("TALVERIN is not active!"), MessageKind::Error, ButtonOk);
  return false;
}

// Returns true only when the dialog is accepted with at least one disk selected. With a single
// disk, that disk is selected without the dialog, whatever its state. In install mode, with disks
// 0 and 1 present and flags {true, false}, the preselection is {false, true}.
bool TFMain::ChooseDisks(bool installMode) {
  TFInstall& dialog = *install_;
  dialog.Selected = {};
  if (LastHarddisk() == FirstHarddisk) {
    dialog.Selected[0] = true;
    return true;
  }
  // Preselected: the present disks the command can act on.
  for (int i = 0; i < HarddiskCount; ++i) {
    dialog.Selected[i] = DrivePresent(DiskOf(i)) && document_->InstalledFlags[i] != installMode;
  }
  dialog.InstallMode = installMode;
  dialog.Installed = document_->InstalledFlags;
  return ExecModal(dialog) == QDialog::Accepted &&
         std::find(dialog.Selected.begin(), dialog.Selected.end(), true) != dialog.Selected.end();
}

void TFMain::InstallFlow() {
  if (!ChooseDisks(true)) return;
  const TFInstall& dialog = *install_;
  const DriveNumber last = LastHarddisk();
  // Disks are handled in ascending order. A disk that fails does not stop the next one, and the
  // buttons are updated after each disk.
  for (int drive = FirstHarddisk; drive <= last && drive <= LastPossibleHarddisk; ++drive) {
    if (!dialog.Selected[IndexOf(static_cast<DriveNumber>(drive))]) continue;
    InstallOnDisk(static_cast<DriveNumber>(drive));
    SetInstallButtonsChecked();
  }
}

bool TFMain::InstallOnDisk(DriveNumber disk) {
  // A disk restored from a track 0 with the boot manager while Install stayed enabled.
  if (document_->InstalledFlags[IndexOf(disk)]) {
    MessageDialog(WindowText(DiskMessage(MsgAlreadyInstalled, disk)), MessageKind::Error, ButtonOk);
    return false;
  }
  // An open MBR window must close first, after its save question, because the install rewrites
  // that disk's tables.
  if (!CloseTableWindow(TableKind::Mbr, disk)) return false;
  // Yes offers a backup file and aborts if saving it fails or is cancelled; No goes on without
  // one; Cancel aborts.
  switch (MessageDialog(WindowText(DiskMessage(MsgBackupMbr, disk)), MessageKind::Confirmation, ButtonsYesNoCancel)) {
    case ResultYes:
      if (!SaveMbrToFile(disk)) return false;
      break;
    case ResultNo: break;
    default: return false;
  }
  if (!document_->Track0Free(disk) &&
      MessageDialog(WindowText(DiskMessage(MsgOtherBootManager, disk)), MessageKind::Confirmation,
                    ButtonsYesNoCancel) != ResultYes) {
    return false;
  }
  if (const std::uint8_t result = document_->Install(disk); result != InstallDone) {
    // Any failure code other than the GPT and track-in-use codes is reported as a lack of space.
    const MessageId why = result == InstallGptDisk      ? MsgCannotInstallGpt
                          : result == InstallTrackInUse ? MsgCannotInstallTrackInUse
                                                        : MsgNoSpace;
    MessageDialog(WindowText(DiskMessage(why, disk)), MessageKind::Error, ButtonOk);
    return false;
  }
  FormHide();
  FormActivate();
  OpenTableWindow(TableKind::BootManager, disk);
  // An image window that is already open is refreshed in place, because the next call would only
  // raise it and not reread it.
  if (TFTable* images = FindTableWindow(TableKind::Bootimage, NoDisk)) images->RefreshRows(0, 14);
  OpenTableWindow(TableKind::Bootimage, NoDisk);
  if (disk == FirstHarddisk) {
    MessageDialog(WindowText("WHILE TALVERIN IS INSTALLED NO OTHER PARTITIONING PROGRAM IS ALLOWED TO USE!!!"),
                  MessageKind::Confirmation, ButtonOk);
  }
  return true;
}

// One confirmation covers all selected disks, which are processed from the last disk down to the
// first.
void TFMain::UninstallFlow() {
  if (!ChooseDisks(false)) return;
  const TFInstall& dialog = *install_;
  if (MessageDialog(WindowText("Do you really want to uninstall TALVERIN?"), MessageKind::Confirmation,
                    ButtonsYesNoCancel) != ResultYes) {
    return;
  }
  const DriveNumber last = LastHarddisk();
  for (int drive = std::min<int>(last, LastPossibleHarddisk); drive >= FirstHarddisk; --drive) {
    if (!dialog.Selected[IndexOf(static_cast<DriveNumber>(drive))]) continue;
    UninstallFromDisk(static_cast<DriveNumber>(drive));
    SetInstallButtonsChecked();
  }
}

void TFMain::UninstallFromDisk(DriveNumber disk) {
  TBootstrap& document = *document_;
  // Only a disk with the boot manager has anything to remove.
  if (!document.InstalledFlags[IndexOf(disk)]) return;
  if (TFTable* window = FindTableWindow(TableKind::BootManager, disk)) {
    if (!window->CloseWithQuestion()) return;
  }
  TPartitionTable& table = *document.BootManagerTables[IndexOf(disk)];
  table.ReadFromDisk();
  // A table with more than four entries in use cannot go back into the four slots of a master boot
  // record, so the table window is opened for the user to reduce it.
  if (table.UsedCount() > 4) {
    OpenTableWindow(TableKind::BootManager, disk);
    MessageDialog(WindowText(DiskMessage(MsgTooManyPartitions, disk)), MessageKind::Error, ButtonOk);
    return;
  }
  // A nonzero result from Uninstall ends here, without refreshing the commands or windows.
  if (document.Uninstall(disk)) return;
  FormHide();
  FormActivate();
  if (TFTable* images = FindTableWindow(TableKind::Bootimage, NoDisk)) {
    if (document.AnyInstalled) {
      images->RefreshRows(0, 14);
    } else {
      // Once no disk has the boot manager, the image window is closed without its save question.
      images->CloseWithoutSaving();
    }
  }
  if (TFTable* window = FindTableWindow(TableKind::Mbr, disk)) {
    window->ReloadTable();
    // RowCount() - 1 is the last row index, e.g. rows 0 to 3 for a four-row table.
    window->RefreshRows(0, window->Table.RowCount() - 1);
  }
  OpenTableWindow(TableKind::Mbr, disk);
}

void TFMain::InstallButton(DriveNumber disk) {
  // Cleared so that the install dialog's selection names only this disk.
  install_->Selected = {};
  if (document_->InstalledFlags[IndexOf(disk)]) {
    if (MessageDialog(WindowText("Do you really want to uninstall TALVERIN?"), MessageKind::Confirmation,
                      ButtonsYesNoCancel) == ResultYes) {
      UninstallFromDisk(disk);
    }
  } else {
    install_->Selected[IndexOf(disk)] = true;
    InstallOnDisk(disk);
  }
  // Resets the check state that the trigger flipped, so a cancelled or failed install or uninstall
  // shows the real state again.
  Command(Numbered("TBInstall", IndexOf(disk)))->setChecked(document_->InstalledFlags[IndexOf(disk)]);
  // FormActivate runs here only while at least one disk has the boot manager.
  if (document_->InstalledFlags != std::array<bool, HarddiskCount>{}) FormActivate();
}

// Returns false when the file choice is cancelled or the track cannot be written; a write failure
// is reported to the user.
bool TFMain::SaveMbrToFile(DriveNumber disk) {
  const auto file = ChooseFile(this, {true, Caption("Save Master Boot Record"), "Master Boot Record (*.tls)|*.tls",
                                      "Normal.tls", "tls", help_topic::SaveMbr});
  if (!file) return false;
  if (!document_->SaveTrack0(disk, *file)) {
    ReportUnwritableFile(*file);
    return false;
  }
  return true;
}

void TFMain::OpenMbrFromFile(DriveNumber disk) {
  if (MessageDialog(WindowText("Do you really want to overwrite the master boot record? This can destroy all data!"),
                    MessageKind::Warning, ButtonsYesNoCancel) != ResultYes) {
    return;
  }
  const auto file =
      ChooseFile(this, {false, Caption("Open Master Boot Record"), "Master Boot Record (*.tls)|*.tls", {}, "tls", help_topic::OpenMbr});
  if (!file) return;
  // The tables the restore replaces must not stay behind in a window.
  if (!CloseTableWindowWithoutSaving(TableKind::BootManager, disk) ||
      !CloseTableWindowWithoutSaving(TableKind::Bootimage, NoDisk)) {
    return;
  }
  if (!document_->RestoreTrack0(disk, *file)) {
    MessageDialog(WindowText("The file " + file->string() + " is not a saved track 0 of 17 sectors."),
                  MessageKind::Error, ButtonOk);
    return;
  }
  if (TFTable* window = FindTableWindow(TableKind::Mbr, disk)) {
    window->ReloadTable();
    window->RefreshRows(0, window->Table.RowCount() - 1);
  }
  // The restored track decides the window: the boot manager table when the disk now has the boot
  // manager, otherwise its MBR table.
  OpenTableWindow(document_->InstalledFlags[IndexOf(disk)] ? TableKind::BootManager : TableKind::Mbr, disk);
  FormActivate();
}

// Options, Colors, Opening Text and Password all need the boot manager on some disk; otherwise the
// user sees the same error message.
void TFMain::ShowOptions() {
  if (BootManagerPresent()) RunOptionsDialog(*this);
}

void TFMain::ShowColors() {
  if (BootManagerPresent()) RunColorsDialog(*this);
}

void TFMain::ShowOpeningText() {
  if (BootManagerPresent()) OpenOpeningTextWindow(*this);
}

void TFMain::ShowNewPassword() {
  if (!BootManagerPresent()) return;
  // The dialog is given the document before it runs, and the new password is stored only when the
  // dialog is accepted.
  newPassword_->Document = document_.get();
  if (ExecModal(*newPassword_) == QDialog::Accepted) document_->SetProgramPassword(newPassword_->NewPassword);
}

void TFMain::closeEvent(QCloseEvent* event) {
  // Every table window asks its own save question first; one that stays open keeps the
  // program running.
  SetUndoCommand("window: closing the program");
  // Windows are closed in order, and those closed before a refusal stay closed.
  for (QMdiSubWindow* window : area_->subWindowList()) {
    if (!window->close()) {
      event->ignore();
      return;
    }
  }
  // Any write counts, not only the table writes the document tracks: settings, colours,
  // passwords and repairs change what the boot manager does at the next start too.
  if (AnyDiskWritten()) {
    MessageDialog(WindowText("The changes are not valid until the computer has been restarted!"),
                  MessageKind::Information, ButtonOk);
  }
  event->accept();
}

}  // namespace talverin
