// The main window over real images: the start-up checks in their order, the enable rules,
// and the install, uninstall and master-boot-record flows, with every box answered by a
// script and the disks checked afterwards with the command line and sfdisk.
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <cstring>

#include "disk/disk_access.h"
#include "model/track0_layout.h"
#include "ui/dialogs/install_dialog.h"
#include "ui/dialogs/password_dialogs.h"
#include "ui/main_window.h"
#include "ui/table_window.h"
#include "ui_test_support.h"

namespace talverin::testing {
namespace {

// Drives the main window over disk images that MakeDisk builds from the sfdisk scripts below:
// StartOn points the program at the images and a state directory, and a TFMain is built after
// that. ScriptedUi answers each message box from a queue of results and each dialog from a queue
// of handlers, and it records every box and dialog shown. The tests then check four things: the
// recorded texts, which table windows FindTableWindow finds, the enabled and checked state of
// named commands, and the images themselves through the command line's /Status and SfdiskDump.
// Answers, files and handlers must be queued before the call that shows the boxes.
constexpr const char* TwoPartitions = "label: dos\nstart=2048, size=20M, type=6, bootable\nsize=10M, type=b\n";
// The script makes four primary partitions of 4 MiB each with type 6. The uninstall test adds a
// fifth through the command line, so the boot manager table holds five used entries.
constexpr const char* SixPartitions =
    "label: dos\nstart=2048, size=4M, type=6\nsize=4M, type=6\nsize=4M, type=6\nsize=4M, type=6\n";
// These texts are compared for exact equality with the recorded boxes, so any change of wording in
// the program has to be repeated here.
const QString InstallNow = "The bootmanager TALVERIN is not installed. Would you like to install him now ?";
const QString Warning = "WHILE TALVERIN IS INSTALLED NO OTHER PARTITIONING PROGRAM IS ALLOWED TO USE!!!";

// Reads the image through the command line rather than through TFMain's document, so it shows what
// was really written to disk.
bool Installed(const std::filesystem::path& image) {
  const auto status = RunProgram({image}, "/Status");
  return status.output.find("TALVERIN is installed") != std::string::npos;
}

// Presses the named buttons of a dialog, then OK.
std::function<int(QDialog&)> Check(std::initializer_list<const char*> boxes) {
  std::vector<QString> names(boxes.begin(), boxes.end());
  return [names](QDialog& dialog) {
    dialog.show();
    for (const QString& name : names) QTest::keyClick(Find<QWidget>(dialog, name), Qt::Key_Space);
    Click(dialog, "FBOk");
    return dialog.result();
  };
}

// Types into the dialog's focused field, then presses Enter (the default button).
std::function<int(QDialog&)> Type(const QString& text) {
  // Depends on the dialog putting the focus on its entry field when shown. If nothing has focus,
  // the expectation fails, nothing is typed and the dialog's current result is returned.
  return [text](QDialog& dialog) {
    dialog.show();
    QWidget* field = dialog.focusWidget();
    EXPECT_NE(field, nullptr);
    if (field) {
      QTest::keyClicks(field, text);
      QTest::keyClick(field, Qt::Key_Return);
    }
    return dialog.result();
  };
}

// Each test gets a fresh directory for images and program state. The tests that build a local
// ScriptedUi read the boxes from that one, so they rely on the newest instance being the one that
// records.
class MainWindowTest : public ::testing::Test {
 protected:
  TempDir dir;
  ScriptedUi ui;
};

TEST_F(MainWindowTest, StartupOnAPlainDiskShowsInfoOffersInstallAndOpensTheMbrTable) {
  const auto disk = MakeDisk(dir / "a.img", 64, TwoPartitions);
  StartOn({disk}, dir.path());
  TFMain main;
  // The single No answers the install offer. The About dialog is recorded as shown, yet it takes
  // no answer from the queue.
  ui.Answer({ResultNo});
  EXPECT_TRUE(main.StartupChecks());
  EXPECT_EQ(ui.DialogsShown, std::vector<QString>{"FAbout"});
  EXPECT_EQ(MessageTexts(ui), std::vector<QString>{InstallNow});
  EXPECT_EQ(ui.Messages[0].Kind, MessageKind::Confirmation);
  EXPECT_NE(main.FindTableWindow(TableKind::Mbr, 0x80), nullptr);
  EXPECT_EQ(main.FindTableWindow(TableKind::Bootimage, NoDisk), nullptr);
  EXPECT_FALSE(Installed(disk));
}

TEST_F(MainWindowTest, StartupInstallsFromTheOfferOnOneDiskWithoutTheTargetDialog) {
  const auto disk = MakeDisk(dir / "a.img", 64, TwoPartitions);
  StartOn({disk}, dir.path());
  TFMain main;
  const auto backup = dir / "backup.tls";
  // With only one disk there is nothing to choose, so the first Yes goes straight to the backup
  // question and the second Yes to the file request.
  ui.Answer({ResultYes, ResultYes});  // install now; back up first
  ui.ChooseFiles({backup});
  EXPECT_TRUE(main.StartupChecks());
  EXPECT_EQ(ui.DialogsShown, std::vector<QString>{"FAbout"});  // no install target dialog
  ASSERT_EQ(ui.FileRequests.size(), 1u);
  EXPECT_TRUE(ui.FileRequests[0].Save);
  EXPECT_EQ(ui.FileRequests[0].Title, "Save Master Boot Record");
  EXPECT_EQ(ui.FileRequests[0].FileName, "Normal.tls");
  EXPECT_EQ(ui.FileRequests[0].DefaultExtension, "tls");
  // The backup holds 17 sectors of 512 bytes, which is 8704 bytes.
  EXPECT_EQ(std::filesystem::file_size(backup), 17u * 512);
  // The three boxes are the install offer, the backup question and the Warning shown after the
  // write.
  ASSERT_EQ(ui.Messages.size(), 3u);
  EXPECT_EQ(ui.Messages[2].Text, Warning);
  EXPECT_TRUE(Installed(disk));
  // After installing, the boot manager table replaces the MBR table of drive 0x80, and the
  // bootimage table opens as well.
  EXPECT_NE(main.FindTableWindow(TableKind::BootManager, 0x80), nullptr);
  EXPECT_NE(main.FindTableWindow(TableKind::Bootimage, NoDisk), nullptr);
  EXPECT_EQ(main.FindTableWindow(TableKind::Mbr, 0x80), nullptr);
  EXPECT_TRUE(main.Command("MBUninstall")->isEnabled());
  EXPECT_TRUE(main.Command("TBInstall1")->isChecked());
}

TEST_F(MainWindowTest, StartupRefusesWhenTheFirstDiskIsMissing) {
  const auto second = MakeDisk(dir / "b.img", 64, TwoPartitions);
  StartOn({dir / "missing.img", second}, dir.path());
  TFMain main;
  EXPECT_FALSE(main.StartupChecks());
  EXPECT_EQ(MessageTexts(ui), std::vector<QString>{"You are not allowed to use this program!"});
  EXPECT_EQ(ui.Messages[0].Kind, MessageKind::Error);
  // No table window opens after the refusal.
  EXPECT_TRUE(main.Area()->subWindowList().isEmpty());
}

// The program password at start-up: Cancel fails without comparing, a wrong one fails with
// its box, the right one typed in lower case passes and opens the bootimage table.
TEST_F(MainWindowTest, StartupAsksForTheProgramPassword) {
  const auto disk = MakeDisk(dir / "a.img", 64, TwoPartitions);
  ASSERT_NE(RunProgram({disk}, "/Install").output.find("installed"), std::string::npos);
  StartOn({disk}, dir.path());
  {
    TFMain main;
    main.Document().SetProgramPassword("SECRET");
  }
  struct Case {
    std::function<int(QDialog&)> handler;
    bool passes;
    std::vector<QString> messages;
  };
  const std::vector<Case> cases = {
      {[](QDialog& dialog) { dialog.show(); Click(dialog, "FBCancel"); return dialog.result(); }, false, {}},
      {Type("wrong"), false, {"Password Error!"}},
      {Type("secret"), true, {}},
  };
  for (const Case& c : cases) {
    // A fresh ScriptedUi for each case, so the recorded dialogs and messages belong to that case
    // only.
    ScriptedUi script;
    TFMain main;
    script.HandleDialogs({c.handler});
    EXPECT_EQ(main.StartupChecks(), c.passes);
    EXPECT_EQ(script.DialogsShown, std::vector<QString>{"FPasswordDialog"});
    EXPECT_EQ(MessageTexts(script), c.messages);
    EXPECT_EQ(main.FindTableWindow(TableKind::Bootimage, NoDisk) != nullptr, c.passes);
  }
}

TEST_F(MainWindowTest, StartupOffersRepairAndReportsTableErrorsPerDisk) {
  const auto first = MakeDisk(dir / "a.img", 64, TwoPartitions);
  // The second disk's partition starts in the first head, where a partition may not start.
  const auto second = MakeDisk(dir / "b.img", 64, "label: dos\nstart=32, size=10M, type=6\n");
  // HDD1 installs on the first disk only, so the second disk stays a plain MBR disk and gets the
  // table check.
  ASSERT_NE(RunProgram({first, second}, "/Install,HDD1").output.find("installed"), std::string::npos);
  // Another program changed the loader in the MBR.
  auto code = ReadImageSector(first, 0);
  // XOR with 0xFF inverts every bit, so the byte always differs from its old value (0x33 would
  // become 0xCC). The loader no longer matches.
  code[100] ^= 0xFF;
  WriteImageSector(first, 0, code);
  StartOn({first, second}, dir.path());
  TFMain main;
  // The single Yes accepts the repair. The table error of the second disk is only reported and
  // asks for no answer.
  ui.Answer({ResultYes});
  EXPECT_TRUE(main.StartupChecks());
  const std::vector<QString> expected = {
      "The bootstrap program on the 1st harddisk was modified by another program! Repair?",
      "The master boot record partitiontable of the 2nd harddisk contains errors! Please correct them!"};
  EXPECT_EQ(MessageTexts(ui), expected);
  EXPECT_TRUE(ui.DialogsShown.empty());  // the first disk has the boot manager: no Info box
  // Answering Yes rewrote the loader, so the document no longer flags drive 0x80.
  EXPECT_FALSE(main.Document().NeedsRepair(0x80));
  EXPECT_NE(main.FindTableWindow(TableKind::Bootimage, NoDisk), nullptr);
}

// The enable rules: what FormActivate switches on for each installation state and set of
// disks, and that FormHide followed by FormActivate recomputes them.
TEST_F(MainWindowTest, EnableRulesFollowDisksAndInstallation) {
  struct Case {
    const char* name;
    int disks;
    const char* install;  // switches run before the window opens
    std::vector<const char*> on;
    std::vector<const char*> off;
    std::vector<const char*> checked;
  };
  const std::vector<Case> cases = {
      {"NothingInstalled", 1, "", {"MBInstall", "MMPartition1", "MFOpenMBR1", "MFSaveMBR1", "TBInstall1", "TBHelp"},
       {"MBUninstall", "MBPartition1", "MBImage", "TBImage", "MBOptions", "TBPassword", "MMPartition2", "TBInstall2",
        "MFOpen", "MEInsert", "TBOpen"},
       {}},
      {"SecondOfTwo", 2, "/Install,HDD2",
       {"MBInstall", "MBUninstall", "MBPartition2", "TBPartition2", "MBImage", "MBOptions", "MBOpenMsg", "MBColors",
        "MBPassword", "TBImage", "TBOptions", "TBOpenMsg", "TBColors", "TBPassword", "TBInstall1", "TBInstall2",
        "MMPartition2"},
       {"MBPartition1", "TBPartition1", "MBPartition3", "TBInstall3", "MMPartition3"},
       {"TBInstall2"}},
      {"BothOfTwo", 2, "/Install",
       {"MBUninstall", "MBPartition1", "MBPartition2", "TBPartition1", "TBPartition2"},
       {"MBInstall", "MBPartition3"},
       {"TBInstall1", "TBInstall2"}},
  };
  // Each case has its own directory and images d0.img, d1.img, and so on, so one case's
  // installation does not reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    std::vector<std::filesystem::path> images;
    for (int i = 0; i < c.disks; ++i) {
      images.push_back(MakeDisk(caseDir / ("d" + std::to_string(i) + ".img"), 64, TwoPartitions));
    }
    // The string is empty only for NothingInstalled, which skips the command line and leaves every
    // disk plain.
    if (*c.install) RunProgram(images, c.install);
    StartOn(images, caseDir.path());
    TFMain main;
    // FormHide must switch the bootimage command off whatever the state. FormActivate must then
    // switch it on again where the rules allow.
    main.FormHide();
    EXPECT_FALSE(main.Command("MBImage")->isEnabled());
    main.FormActivate();
    for (const char* name : c.on) EXPECT_TRUE(main.Command(name)->isEnabled()) << name;
    for (const char* name : c.off) EXPECT_FALSE(main.Command(name)->isEnabled()) << name;
    // TBInstall3 and TBInstall4 exist even with fewer disks. Exactly the listed buttons must be
    // checked, so with SecondOfTwo only TBInstall2 is checked and 1, 3 and 4 are not.
    for (int i = 1; i <= 4; ++i) {
      const QString name = QString("TBInstall%1").arg(i);
      const bool expected = std::find_if(c.checked.begin(), c.checked.end(),
                                         [&](const char* n) { return name == n; }) != c.checked.end();
      EXPECT_EQ(main.Command(name)->isChecked(), expected) << name.toStdString();
    }
  }
}

// Rules 2 and 3 only ever switch on: a command enabled before a restore stays enabled when
// the disk no longer has the boot manager.
TEST_F(MainWindowTest, RulesThatOnlySwitchOnKeepTheirStateAfterARestore) {
  const auto disk = MakeDisk(dir / "a.img", 64, TwoPartitions);
  StartOn({disk}, dir.path());
  const auto plain = dir / "plain.tls";
  TFMain main;
  // The plain track 0 is saved before installing, so restoring it later removes the boot manager.
  ASSERT_TRUE(main.Document().SaveTrack0(0x80, plain));
  // The install goes through the document directly, so the window learns of it only at
  // FormActivate.
  ASSERT_EQ(main.Document().Install(0x80), InstallDone);
  main.FormActivate();
  ASSERT_TRUE(main.Command("MBImage")->isEnabled());
  // Yes confirms loading the chosen file onto drive 0x80.
  ui.Answer({ResultYes});
  ui.ChooseFiles({plain});
  main.OpenMbrFromFile(0x80);
  EXPECT_FALSE(main.Document().IsInstalled(0x80));
  EXPECT_TRUE(main.Command("MBImage")->isEnabled());
  EXPECT_TRUE(main.Command("MBUninstall")->isEnabled());
  EXPECT_FALSE(main.Command("MBPartition1")->isEnabled());  // per-disk rules follow both ways
  EXPECT_FALSE(main.Command("TBInstall1")->isChecked());
  EXPECT_NE(main.FindTableWindow(TableKind::Mbr, 0x80), nullptr);
  EXPECT_EQ(ui.FileRequests.at(0).Title, "Open Master Boot Record");
  EXPECT_FALSE(Installed(disk));

  // What stayed enabled says why it cannot work instead of ending the program.
  const std::size_t before = ui.Messages.size();
  for (const char* name : {"MBImage", "MBOptions", "MBColors", "MBOpenMsg", "MBPassword"}) {
    main.Command(name)->trigger();
    EXPECT_EQ(ui.Messages.back().Text, "TALVERIN is not active!") << name;
  }
  EXPECT_EQ(ui.Messages.size(), before + 5);
  EXPECT_TRUE(ui.DialogsShown.empty());
  EXPECT_EQ(main.FindTableWindow(TableKind::Bootimage, NoDisk), nullptr);
}

// A restore that brings the boot manager back while Install stays enabled: installing again
// is refused with a box, nothing written.
TEST_F(MainWindowTest, InstallOnADiskThatHasTheBootManagerIsRefused) {
  const auto disk = MakeDisk(dir / "a.img", 64, TwoPartitions);
  ASSERT_NE(RunProgram({disk}, "/Install").output.find("installed"), std::string::npos);
  StartOn({disk}, dir.path());
  TFMain main;
  // The refusal comes before any write, so no image is touched.
  EXPECT_FALSE(main.InstallOnDisk(0x80));
  EXPECT_EQ(MessageTexts(ui), std::vector<QString>{"TALVERIN is already installed."});
  EXPECT_FALSE(AnyDiskWritten());
}

TEST_F(MainWindowTest, InstallOnTheSecondDiskThroughTheTargetDialogShowsNoWarning) {
  const auto first = MakeDisk(dir / "a.img", 64, TwoPartitions);
  const auto second = MakeDisk(dir / "b.img", 64, TwoPartitions);
  StartOn({first, second}, dir.path());
  TFMain main;
  // Both disks are preselected; the user leaves only the second checked.
  ui.HandleDialogs({Check({"FHarddisk1"})});
  ui.Answer({ResultNo});  // no backup
  main.Command("MBInstall")->trigger();
  EXPECT_EQ(ui.DialogsShown, std::vector<QString>{"FInstallDialog"});
  // The backup question is the only box recorded, so no Warning is shown for an install on the
  // second disk.
  EXPECT_EQ(MessageTexts(ui), std::vector<QString>{"Would you like to backup the master boot record of the 2nd "
                                                   "harddisk so that you can restore the system later on?"});
  EXPECT_FALSE(Installed(first));
  EXPECT_TRUE(main.Document().IsInstalled(0x81));
  EXPECT_TRUE(main.Command("TBInstall2")->isChecked());
  EXPECT_NE(main.FindTableWindow(TableKind::BootManager, 0x81), nullptr);
  // The undo file of the second disk names the command that wrote.
  std::string undo;
  // The undo files lie under the state directory given to StartOn. They are joined so the search
  // does not depend on a file name.
  for (const auto& file : std::filesystem::directory_iterator(dir / "state/talverin/undo")) {
    const auto bytes = ReadFileBytes(file.path());
    undo += std::string(bytes.begin(), bytes.end());
  }
  EXPECT_NE(undo.find("command window: Install (MBInstall)"), std::string::npos) << undo;
}

// Each way out of InstallOnDisk before anything is written.
TEST_F(MainWindowTest, InstallStopsWithoutWritingOnCancelOrRefusal) {
  struct Case {
    const char* name;
    // The sfdisk script for the case's disk.
    std::string script;
    std::vector<int> answers;
    bool chooseFile;
    std::vector<QString> messages;
  };
  const std::vector<Case> cases = {
      {"CancelBackupQuestion", TwoPartitions, {ResultCancel}, false, {}},
      {"CancelBackupFile", TwoPartitions, {ResultYes}, false, {}},
      {"Gpt", "label: gpt\nsize=10M, type=L\n", {ResultNo, ResultYes}, false,
       {"On the harddisk there is possible an other bootmanager installed. Still Install?",
        "TALVERIN cannot be installed. The disk is partitioned with a GUID partition table (GPT), which TALVERIN "
        "would overwrite."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    ScriptedUi script;
    const auto disk = MakeDisk(caseDir / "a.img", 64, c.script);
    const std::string before = SfdiskDump(disk);
    StartOn({disk}, caseDir.path());
    TFMain main;
    // Answers are queued one at a time, in the order the boxes appear.
    for (int answer : c.answers) script.Answer({answer});
    EXPECT_FALSE(main.InstallOnDisk(0x80));
    std::vector<QString> texts = MessageTexts(script);
    // Each case's first box is the backup question. It is dropped so that the cases list only the
    // boxes that follow.
    texts.erase(texts.begin());  // the backup question
    EXPECT_EQ(texts, c.messages);
    // An unchanged sfdisk dump together with a clear DiskWritten shows that nothing reached the
    // disk.
    EXPECT_EQ(SfdiskDump(disk), before);
    EXPECT_FALSE(main.Document().DiskWritten);
  }
}

TEST_F(MainWindowTest, UninstallWithMoreThanFourPartitionsOpensTheTableAndRefuses) {
  const auto disk = MakeDisk(dir / "a.img", 64, SixPartitions);
  ASSERT_NE(RunProgram({disk}, "/Install").output.find("installed"), std::string::npos);
  // Adds a fifth entry to the boot manager table. An MBR holds only four, so the table cannot go
  // back into it.
  RunProgram({disk}, "/Partition:Fifth-4");
  StartOn({disk}, dir.path());
  TFMain main;
  ASSERT_EQ(main.Document().BootManagerTables[0]->UsedCount(), 5);
  // Yes confirms the uninstall. The refusal comes afterwards, and the boot manager table is opened
  // so the user can reduce the entries.
  ui.Answer({ResultYes});
  main.Command("MBUninstall")->trigger();
  ASSERT_EQ(ui.Messages.size(), 2u);
  EXPECT_EQ(ui.Messages[0].Text, "Do you really want to uninstall TALVERIN?");
  EXPECT_EQ(ui.Messages[1].Text,
            "There are more than 4 partitions. Uninstalling is therefore impossible!)");
  EXPECT_NE(main.FindTableWindow(TableKind::BootManager, 0x80), nullptr);
  EXPECT_TRUE(Installed(disk));
}

TEST_F(MainWindowTest, UninstallButtonRemovesTheBootManagerAndOpensTheMbrTable) {
  const auto disk = MakeDisk(dir / "a.img", 64, TwoPartitions);
  const std::string before = SfdiskDump(disk);
  ASSERT_NE(RunProgram({disk}, "/Install").output.find("installed"), std::string::npos);
  StartOn({disk}, dir.path());
  TFMain main;
  main.OpenTableWindow(TableKind::Bootimage, NoDisk);
  ui.Answer({ResultYes});
  // The checked install button of an installed disk uninstalls when triggered, after the Yes
  // confirmation.
  main.Command("TBInstall1")->trigger();
  EXPECT_FALSE(main.Command("TBInstall1")->isChecked());
  EXPECT_EQ(main.FindTableWindow(TableKind::Bootimage, NoDisk), nullptr);
  EXPECT_NE(main.FindTableWindow(TableKind::Mbr, 0x80), nullptr);
  // The dump matches the one taken before the install, so uninstalling restored the original
  // partition table.
  EXPECT_EQ(SfdiskDump(disk), before);
  // Closing the program after a write tells the user to restart.
  ScriptedUi closing;
  main.close();
  EXPECT_EQ(MessageTexts(closing),
            std::vector<QString>{"The changes are not valid until the computer has been restarted!"});
  EXPECT_EQ(closing.Messages[0].Kind, MessageKind::Information);
}

// The restart notice follows any write of the run, not only table writes: a new program
// password is on the disks too.
TEST_F(MainWindowTest, ClosingShowsTheRestartNoticeOnlyAfterSomethingWasWritten) {
  const auto disk = MakeDisk(dir / "a.img", 64, TwoPartitions);
  ASSERT_NE(RunProgram({disk}, "/Install").output.find("installed"), std::string::npos);
  // The same image is used in both passes. The first pass writes nothing, so the second still
  // finds no password to ask for as the old one.
  for (const bool write : {false, true}) {
    StartOn({disk}, dir.path());
    ScriptedUi script;
    TFMain main;
    if (write) {
      script.HandleDialogs({[](QDialog& dialog) {
        dialog.show();
        QTest::keyClicks(Find<QLineEdit>(dialog, "FNew1"), "new");
        QTest::keyClicks(Find<QLineEdit>(dialog, "FNew2"), "new");
        Click(dialog, "FBOk");
        return dialog.result();
      }});
      main.Command("MBPassword")->trigger();
      // Typed in lower case, the password is stored in capitals, so the check uses the capital
      // form.
      ASSERT_TRUE(main.Document().CheckProgramPassword("NEW"));
    }
    main.close();
    EXPECT_EQ(MessageTexts(script),
              write ? std::vector<QString>{"The changes are not valid until the computer has been restarted!"}
                    : std::vector<QString>{});
  }
}

TEST_F(MainWindowTest, NewPasswordChecksOldAndRepetitionThenStoresThirteenCapitals) {
  const auto disk = MakeDisk(dir / "a.img", 64, TwoPartitions);
  ASSERT_NE(RunProgram({disk}, "/Install").output.find("installed"), std::string::npos);
  StartOn({disk}, dir.path());
  TFMain main;
  std::vector<QString> focusAfterFault;
  // The inner handler copies the three texts but keeps the focus list by reference, since it runs
  // later inside the trigger. If the dialog is still visible after OK, the entry was rejected: the
  // focused field is recorded and the dialog cancelled.
  auto fill = [&focusAfterFault](const QString& old, const QString& new1, const QString& new2) {
    return [=, &focusAfterFault](QDialog& dialog) {
      dialog.show();
      QTest::keyClicks(Find<QLineEdit>(dialog, "FOld"), old);
      QTest::keyClicks(Find<QLineEdit>(dialog, "FNew1"), new1);
      QTest::keyClicks(Find<QLineEdit>(dialog, "FNew2"), new2);
      Click(dialog, "FBOk");
      if (dialog.isVisible()) {
        focusAfterFault.push_back(dialog.focusWidget() ? dialog.focusWidget()->objectName() : QString());
        Click(dialog, "FBCancel");
      }
      return dialog.result();
    };
  };
  // A repetition that differs keeps the dialog open at the repetition; lower case typed is
  // upper case stored, cut to 13 characters; a wrong old password keeps it open at the old
  // one; empty new fields remove the password.
  ui.HandleDialogs({fill("", "abc", "abd"), fill("", "abcdefghijklmnopqrst", "ABCDEFGHIJKLMNOPQRST")});
  main.Command("MBPassword")->trigger();
  main.Command("MBPassword")->trigger();
  // The 20 letters typed are stored in capitals and cut to the first 13.
  EXPECT_TRUE(main.Document().CheckProgramPassword("ABCDEFGHIJKLM"));
  // The wrong old password is rejected. The right one, typed in lower case, with empty new fields
  // removes the password.
  ui.HandleDialogs({fill("wrong", "", ""), fill("abcdefghijklm", "", "")});
  main.Command("TBPassword")->trigger();
  main.Command("TBPassword")->trigger();
  const std::vector<QString> expected = {"The both new entered Passwords are not identical!",
                                         "The old password is invalid!"};
  EXPECT_EQ(MessageTexts(ui), expected);
  // After a mismatch the focus sits on the repetition, and after a wrong old password on the old
  // field.
  EXPECT_EQ(focusAfterFault, (std::vector<QString>{"FNew2", "FOld"}));
  EXPECT_FALSE(main.Document().HasProgramPassword());
}

TEST_F(MainWindowTest, InstallTargetDialogEnablesTheDisksOfItsMode) {
  const auto first = MakeDisk(dir / "a.img", 64, TwoPartitions);
  const auto second = MakeDisk(dir / "b.img", 64, TwoPartitions);
  StartOn({first, second}, dir.path());
  TFInstall dialog;
  // Disk 1 counts as installed. Install mode enables only disks without the boot manager, and
  // uninstall mode only disks with it. Disk 3 has no image, so it stays disabled in both modes.
  dialog.Installed = {true, false, false, false};
  for (const bool install : {true, false}) {
    dialog.InstallMode = install;
    // Exactly the box that gets the focus is preselected. Space clears it, so all four entries are
    // expected false once Escape closes the dialog.
    dialog.Selected = {!install, install, false, false};
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), install ? "Install TALVERIN" : "Uninstall TALVERIN");
    EXPECT_EQ(Find<QCheckBox>(dialog, "FHarddisk1")->isEnabled(), !install);
    EXPECT_EQ(Find<QCheckBox>(dialog, "FHarddisk2")->isEnabled(), install);
    EXPECT_FALSE(Find<QCheckBox>(dialog, "FHarddisk3")->isEnabled());
    EXPECT_EQ(dialog.focusWidget()->objectName(), install ? "FHarddisk2" : "FHarddisk1");
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Space);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.Selected, (std::array<bool, 4>{false, false, false, false}));
  }
}

TEST_F(MainWindowTest, SecondAltEMovesFromEditToTheTalverinMenu) {
  const auto disk = MakeDisk(dir / "a.img", 64, TwoPartitions);
  StartOn({disk}, dir.path());
  TFMain main;
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  QMenu* edit = main.Menu("MEdit");
  QMenu* talverin = main.Menu("MTalverin");
  QTest::keyClick(&main, Qt::Key_E, Qt::AltModifier);
  // Menus open through the event loop, so each state is polled for up to 2000 ms rather than
  // checked at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->isVisible(); }, 2000));
  // The TALVERIN menu's text also has E as its mnemonic, so a second Alt+E inside Edit moves to
  // it, and a third moves back.
  QTest::keyClick(edit, Qt::Key_E, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return talverin->isVisible(); }, 2000));
  EXPECT_FALSE(edit->isVisible());
  QTest::keyClick(talverin, Qt::Key_E, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return edit->isVisible(); }, 2000));
  QTest::keyClick(edit, Qt::Key_Escape);
}

TEST_F(MainWindowTest, StatusBarShowsTheLongFormOfAToolButtonsHint) {
  const auto disk = MakeDisk(dir / "a.img", 64, TwoPartitions);
  StartOn({disk}, dir.path());
  TFMain main;
  const std::vector<std::pair<QString, QString>> cases = {
      {"Open", "Open active window from file"},
      {"TALVERIN Partitiontable (3rd Harddisk)", "Show window with TALVERIN partitiontable 3rd Harddisk"},
      {"Boot-Image Tabelle", "Show window with bootimage table"},
      {"TALVERIN Install/Uninstallieren (1st Harddisk))", "TALVERIN Install/Uninstallieren (1st Harddisk))"},
      {"Close active window", "Close active window"},
  };
  // The first three hints are turned into their long form. Hints with no long form are shown
  // unchanged.
  for (const auto& [hint, shown] : cases) {
    main.UpdateStatusBar(hint);
    EXPECT_EQ(main.statusBar()->currentMessage(), shown);
  }
  EXPECT_EQ(main.Command("TBInstall2")->toolTip(), "TALVERIN Install/Uninstallieren (2nd Harddisk))");
  EXPECT_EQ(main.Command("TBInstall3")->toolTip(), "TALVERIN Install/Uninstallieren (3rd Harddisk)");
  EXPECT_EQ(main.Command("MTalverin")->text(), "TALV&ERIN");
  EXPECT_EQ(main.Command("MEExtended")->shortcut(), QKeySequence(Qt::Key_F4));
}

}  // namespace
}  // namespace talverin::testing
