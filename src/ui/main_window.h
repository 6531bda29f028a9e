// The main window: a frame with the table windows inside, the menu, the tool bar and the
// status bar; it owns the document for the whole run and holds the flows that span several
// windows (install, uninstall, saving and restoring the master boot record, the dialogs).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <map>
#include <memory>
#include <string>

#include "bootmgr/bootstrap.h"
#include "tables/table.h"

class QAction;
class QMdiArea;
class QMenu;
class QToolBar;

namespace talverin {

class TFTable;
class TFPassword;
class TFNewPassword;
class TFInstall;
class TFAbout;
class TFTransfer;

class TFMain : public QMainWindow {
  Q_OBJECT

 public:
  // Creates the document: every present disk is read.
  explicit TFMain(QWidget* parent = nullptr);
  ~TFMain() override;

  virtual bool StartupChecks();
  virtual bool InstallOnDisk(DriveNumber disk);
  virtual void UninstallFromDisk(DriveNumber disk);
  virtual void UpdateStatusBar(const QString& hint);
  // Brings the table's window to the front, or reloads the table and opens one.
  virtual void OpenTableWindow(TableKind kind, DriveNumber disk);

  // The enable rules of the menu and the tool bar.
  void FormActivate();
  void FormHide();

  bool SaveMbrToFile(DriveNumber disk);
  void OpenMbrFromFile(DriveNumber disk);
  void InstallFlow();
  void UninstallFlow();
  // The check buttons TBInstall1..TBInstall4.
  void InstallButton(DriveNumber disk);

  TBootstrap& Document() { return *document_; }
  // A menu item or tool button by its name ("MFOpen", "TBInstall1").
  QAction* Command(const QString& name) const;
  QMdiArea* Area() const { return area_; }
  QMenu* Menu(const QString& name) const;

  // The window registry: one window per table.
  TFTable* FindTableWindow(TableKind kind, DriveNumber disk) const;
  void Register(TFTable* window);
  void Unregister(TFTable* window);
  // Puts a table window (or another child such as the opening-text window) into the frame.
  void AddChildWindow(QWidget* window);
  // The child window of the opening text (at most one).
  QPointer<QWidget> OpeningTextWindow;

  TFPassword& PasswordDialog() const { return *password_; }
  TFNewPassword& NewPasswordDialog() const { return *newPassword_; }
  TFInstall& InstallDialog() const { return *install_; }
  TFAbout& AboutDialog() const { return *about_; }
  TFTransfer& TransferDialog() const { return *transfer_; }

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateMenus();
  void CreateToolBar();
  QAction* AddCommand(QMenu* menu, const char* name, std::string_view caption, const QKeySequence& shortcut,
                      std::string_view hint, bool initiallyOn);
  void ChildActivated(QWidget* child);
  // The disks for the install (or uninstall) command in the target dialog's Selected: the one
  // disk without asking, else the user's choice; false when there is nothing to act on.
  bool ChooseDisks(bool installMode);
  void ShowOptions();
  void ShowColors();
  void ShowOpeningText();
  void ShowNewPassword();
  void SetInstallButtonsChecked();
  // Closes the table's window after its save question; false when the user kept it open.
  bool CloseTableWindow(TableKind kind, DriveNumber disk);
  // False when the window refused to close.
  bool CloseTableWindowWithoutSaving(TableKind kind, DriveNumber disk);
  // The commands that work on the boot manager's configuration need it on some disk; a
  // restore may have removed it while they stay enabled.
  bool BootManagerPresent();

  std::unique_ptr<TBootstrap> document_;
  QMdiArea* area_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QMenu* editMenu_ = nullptr;
  QMenu* talverinMenu_ = nullptr;
  std::map<QString, QAction*> commands_;
  std::map<QString, QMenu*> menus_;
  std::array<QPointer<TFTable>, HarddiskCount> mbrWindows_;
  std::array<QPointer<TFTable>, HarddiskCount> bootManagerWindows_;
  QPointer<TFTable> imageWindow_;
  QPointer<QWidget> activeChild_;
  TFPassword* password_ = nullptr;
  TFNewPassword* newPassword_ = nullptr;
  TFInstall* install_ = nullptr;
  TFAbout* about_ = nullptr;
  TFTransfer* transfer_ = nullptr;
};

}  // namespace talverin
