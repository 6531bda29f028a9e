// The table windows over real images: the lines they show, the commands they enable and
// bind while active, delete and activate, the End key, the close question, table files,
// extended tables opened from their parents, and the chains and writes the model refuses.
// Disks are made with sfdisk and mkfs.fat, the boot manager installed with the command
// line, and the disks checked afterwards with sfdisk.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>

#include "ui/main_window.h"
#include "ui/table_window.h"
#include "ui_test_support.h"

namespace talverin::testing {
namespace {

constexpr std::int32_t kCylinder = 16065;  // sectors per cylinder of sfdisk's 255/63

// A FAT partition, and an extended partition whose two logical partitions begin in the
// cylinders after their tables, so that the chain's links start cylinders.
constexpr const char* kWithLogicals =
    "label: dos\n"
    "start=63, size=32067, type=6, bootable\n"
    "start=32130, size=353430, type=5\n"
    "start=32193, size=16002, type=6\n"
    "start=64261, size=16064, type=83\n";
// Two partitions, one of a type no name is known for; two rows free.
constexpr const char* kTwoPartitions =
    "label: dos\n"
    "start=63, size=32067, type=6, bootable\n"
    "start=32130, size=16065, type=3d\n";
// Four partitions on a 3 GiB disk, one of 2102 MB.
constexpr const char* kFourPartitions =
    "label: dos\n"
    "start=63, size=32067, type=b, bootable\n"
    "start=32130, size=353430, type=5\n"
    "start=385560, size=4305420, type=7\n"
    "start=4690980, size=160650, type=83\n"
    "start=32193, size=16002, type=6\n"
    "start=64261, size=16064, type=83\n";
// sfdisk's own layout: logical partitions and their tables on 1 MiB boundaries.
constexpr const char* kAlignedToMiB = "label: dos\nsize=20M, type=6\ntype=5\nsize=10M\nsize=10M\n";
constexpr const char* kOneLogicalAlignedToMiB = "label: dos\nsize=20M, type=6\ntype=5\nsize=10M\n";

QString Padded(const char* text, int width = 25) { return QString(text).leftJustified(width); }

class TableWindowTest : public ::testing::Test {
 protected:
  // Starts the main window over the images, shown and active, as the program does.
  void Start(const std::vector<std::filesystem::path>& images) {
    images_ = images;
    StartOn(images, dir.path());
    main = std::make_unique<TFMain>();
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
  }

  // 0x80 with the boot manager over kWithLogicals, 0x81 kTwoPartitions, 0x82 kFourPartitions
  // whose second logical partition is itself marked as an extended partition.
  void StartOnThreeDisks() {
    const auto installed = MakeDisk(dir / "installed.img", 200, kWithLogicals);
    const auto made = RunCommand("mkfs.fat -F 16 --offset=63 -n SYSTEM " + Quote(installed.string()) + " 16000");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const auto plain = MakeDisk(dir / "plain.img", 100, kTwoPartitions);
    const auto full = MakeDisk(dir / "full.img", 3072, kFourPartitions);
    SectorBuffer table = ReadImageSector(full, 64260);
    table[446 + 4] = 0x05;
    WriteImageSector(full, 64260, table);
    const auto install = RunProgram({installed, plain, full}, "/Install,HDD1");
    ASSERT_EQ(install.exitCode, 1) << install.output;
    Start({installed, plain, full});
  }

  TFTable* Open(TableKind kind, DriveNumber disk = NoDisk) {
    main->OpenTableWindow(kind, disk);
    TFTable* window = main->FindTableWindow(kind, disk);
    EXPECT_NE(window, nullptr);
    return window;
  }

  // An extended table window over the extended partition in MBR row `row`, as ShowExtended
  // makes one, without the parent waiting for it.
  TFTable* OpenExtended(DriveNumber disk, int row) {
    const TPartitionRow& extended = main->Document().MbrTables[disk - FirstHarddisk]->Row(row);
    auto table = std::make_unique<TExtendedPartitionTable>(disk, main->Document().DiskWritten, extended.EndSector,
                                                           extended.StartSector);
    auto* window = new TFPartitionTable(*main, std::move(table), disk);
    main->AddChildWindow(window);
    return window;
  }

  QAction* Command(const char* name) const { return main->Command(name); }
  static QTreeWidget& List(TFTable& window) { return *Find<QTreeWidget>(window, "FList"); }
  static QStringList Line(TFTable& window, int line) {
    QStringList texts;
    const QTreeWidgetItem* item = List(window).topLevelItem(line);
    if (!item) return {"no line"};
    for (int column = 0; column < item->columnCount(); ++column) texts << item->text(column);
    return texts;
  }
  static void Select(TFTable& window, int line) { window.SelectRow(line); }
  // Lets a closed window go.
  static void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  TempDir dir;
  ScriptedUi ui;
  std::vector<std::filesystem::path> images_;
  std::unique_ptr<TFMain> main;
};

TEST_F(TableWindowTest, LinesShowMarksCylindersTypesSizesNamesAndPartitionMaps) {
  ASSERT_NO_FATAL_FAILURE(StartOnThreeDisks());
  // Opening a window reads its table from the disk; the password comes afterwards, and the
  // window is refreshed as the flows of the main window refresh it.
  Open(TableKind::Bootimage);
  main->Document().ImageTable->Rows[1].Password = "SECRET";
  main->FindTableWindow(TableKind::Bootimage, NoDisk)->RefreshRows(0, 14);
  const QString dot = QString(QChar(0x00B7));
  struct Case {
    const char* name;
    TableKind kind;
    DriveNumber disk;
    int line;
    QStringList expected;
  };
  const Case cases[] = {
      {"active FAT partition", TableKind::Mbr, 0x81, 0, {"A", "0", "-", "1", Padded("06: BIGDOS (FAT, VFAT)"), "15 MB"}},
      {"type without a name", TableKind::Mbr, 0x81, 1, {"", "2", "-", "2", Padded("3D: ???"), "7 MB"}},
      {"free row", TableKind::Mbr, 0x81, 2, {"", "", "", "", "", ""}},
      {"2047 MB and more", TableKind::Mbr, 0x82, 2, {"", "24", "-", "291", Padded("07: NTFS / HPFS"), "2102 MB"}},
      {"boot-manager rows are numbered and named",
       TableKind::BootManager, 0x80, 0, {"1", "0", "-", "1", Padded("06: BIGDOS (FAT, VFAT)"), "15 MB", "SYSTEM"}},
      {"second boot-manager row",
       TableKind::BootManager, 0x80, 1,
       {"2", "2", "-", "23", Padded("05: Extended Partition"), "172 MB", "Extended Partiti"}},
      {"free boot-manager row", TableKind::BootManager, 0x80, 14, {"", "", "", "", "", "", ""}},
      {"default bootimage placing both partitions", TableKind::Bootimage, NoDisk, 0, {"A", "Normal", "A X  ", ""}},
      {"bootimage leaving a partition out, with a password",
       TableKind::Bootimage, NoDisk, 1, {"", "Only Partition 1", "A " + dot + "  ", "Password"}},
      {"free line after the bootimages", TableKind::Bootimage, NoDisk, 3, {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFTable* window = Open(c.kind, c.disk);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Line(*window, c.line), c.expected);
  }

  // Line counts: the kind's rows, the used ones and one more for the bootimages.
  EXPECT_EQ(main->FindTableWindow(TableKind::Mbr, 0x81)->LineCount(), 4);
  EXPECT_EQ(main->FindTableWindow(TableKind::BootManager, 0x80)->LineCount(), 15);
  EXPECT_EQ(main->FindTableWindow(TableKind::Bootimage, NoDisk)->LineCount(), 4);
  TFTable* extended = OpenExtended(0x82, 1);
  EXPECT_EQ(extended->LineCount(), 3);
  EXPECT_EQ(Line(*extended, 1), (QStringList{"", "4", "-", "4", Padded("05: Extended Partition"), "7 MB"}));

  // Captions come from the catalogue, with the disk.
  EXPECT_EQ(main->FindTableWindow(TableKind::Mbr, 0x81)->windowTitle(),
            "Master Boot Record Partitiontable  (2nd harddisk)");
  EXPECT_EQ(main->FindTableWindow(TableKind::BootManager, 0x80)->windowTitle(), "TALVERIN Partitiontable  (1st harddisk)");
  EXPECT_EQ(extended->windowTitle(), "Extended Partitiontable  (3rd harddisk)");
  EXPECT_EQ(main->FindTableWindow(TableKind::Bootimage, NoDisk)->windowTitle(), "Bootimage Table");
}

TEST_F(TableWindowTest, CommandsFollowKindInstallationSelectedRowRoomAndExtendedPartitions) {
  ASSERT_NO_FATAL_FAILURE(StartOnThreeDisks());
  // The main menu's items, then the popup items; the tool buttons follow the popup items.
  const char* names[] = {"MFOpenPart", "MEInsert", "MEEdit", "MEDelete", "MEActive", "MEExtended",
                         "PMInsert",   "PMEdit",   "PMDelete", "PMActive", "PMExtended"};
  struct Case {
    const char* name;
    TableKind kind;
    DriveNumber disk;
    int line;
    const char* expected;  // one digit per name above
  };
  const Case cases[] = {
      {"MBR table of a disk with the boot manager: read-only", TableKind::Mbr, 0x80, 0, "00000000000"},
      {"MBR table, used row", TableKind::Mbr, 0x81, 0, "11111011110"},
      {"MBR table, free row", TableKind::Mbr, 0x81, 2, "01100010000"},
      {"full MBR table with an extended partition", TableKind::Mbr, 0x82, 0, "11111101111"},
      {"boot-manager table, used row", TableKind::BootManager, 0x80, 0, "11110111101"},
      {"boot-manager table, free row", TableKind::BootManager, 0x80, 5, "01100111001"},
      {"extended table, used row", TableKind::Extended, 0x82, 0, "11111011111"},
      {"extended table, free row", TableKind::Extended, 0x82, 2, "01100010001"},
      {"bootimage table, used row", TableKind::Bootimage, NoDisk, 0, "01111011110"},
      {"bootimage table, free row", TableKind::Bootimage, NoDisk, 3, "01000010000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFTable* window = c.kind == TableKind::Extended ? OpenExtended(c.disk, 1) : Open(c.kind, c.disk);
    ASSERT_NE(window, nullptr);
    main->Area()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window->parentWidget()));
    ASSERT_TRUE(window->IsBound());
    Select(*window, c.line);
    std::string states;
    for (const char* name : names) {
      QAction* action = name[0] == 'P' ? window->findChild<QAction*>(name) : Command(name);
      states += action->isEnabled() ? '1' : '0';
    }
    EXPECT_EQ(states, c.expected);
    for (const char* name : {"Insert", "Edit", "Delete", "Active", "Extended"}) {
      EXPECT_EQ(Command(("TB" + std::string(name)).c_str())->isEnabled(),
                window->findChild<QAction*>(QString("PM") + name)->isEnabled())
          << name;
    }
    for (const char* name : {"MFOpen", "MFSave", "MFClose", "TBOpen", "TBSave"}) {
      EXPECT_TRUE(Command(name)->isEnabled()) << name;
    }
  }
}

TEST_F(TableWindowTest, TheActiveWindowHoldsTheCommandsAndReleasesThemWhenDeactivatedOrClosed) {
  ASSERT_NO_FATAL_FAILURE(StartOnThreeDisks());
  TFTable* mbr = Open(TableKind::Mbr, 0x81);
  ASSERT_TRUE(mbr->IsBound());
  Command("MFOpen")->trigger();  // the MBR window asks before loading a table file
  ASSERT_EQ(MessageTexts(ui).size(), 1u);
  EXPECT_TRUE(ui.FileRequests.empty());

  TFTable* images = Open(TableKind::Bootimage);
  EXPECT_FALSE(mbr->IsBound());
  EXPECT_TRUE(images->IsBound());
  Command("TBOpen")->trigger();  // the bootimage window opens its file dialog at once
  EXPECT_EQ(MessageTexts(ui).size(), 1u);
  ASSERT_EQ(ui.FileRequests.size(), 1u);
  EXPECT_EQ(ui.FileRequests[0].Title, "Open bootimage table");
  // Commands the bootimage window does not take stay off and reach no window.
  EXPECT_FALSE(Command("MFOpenPart")->isEnabled());
  Command("MFSavePart")->trigger();
  EXPECT_EQ(ui.FileRequests.size(), 1u);

  // Back to the MBR window: its own commands again.
  main->Area()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(mbr->parentWidget()));
  EXPECT_TRUE(mbr->IsBound());
  EXPECT_FALSE(images->IsBound());
  Select(*mbr, 0);
  EXPECT_TRUE(Command("MFOpenPart")->isEnabled());

  // Closing the last windows leaves every command off and bound to nothing.
  mbr->CloseWindow();
  images->CloseWindow();
  Settle();
  EXPECT_EQ(main->FindTableWindow(TableKind::Mbr, 0x81), nullptr);
  for (const char* name : {"MFOpen", "MFSave", "MFClose", "MFOpenPart", "MEInsert", "MEEdit", "MEDelete", "MEActive",
                           "MEExtended", "TBOpen", "TBSave", "TBInsert", "TBDelete", "TBExtended"}) {
    EXPECT_FALSE(Command(name)->isEnabled()) << name;
  }
  const std::size_t shown = ui.Messages.size();
  Command("MFOpen")->trigger();
  EXPECT_EQ(ui.Messages.size(), shown);
}

TEST_F(TableWindowTest, DeleteAsksForPartitionsButNotForBootimagesAndActivateToggles) {
  ASSERT_NO_FATAL_FAILURE(StartOnThreeDisks());
  TFTable* mbr = Open(TableKind::Mbr, 0x81);
  TPartitionTable& table = *main->Document().MbrTables[1];
  Select(*mbr, 1);
  ui.Answer({ResultNo});
  QTest::keyClick(&List(*mbr), Qt::Key_Delete);
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text,
            "Do you really want to delete this partition? (All data of this partition will be destroyed!)");
  EXPECT_EQ(ui.Messages[0].Kind, MessageKind::Warning);
  EXPECT_TRUE(table.IsUsed(1));
  ui.Answer({ResultYes});
  QTest::keyClick(&List(*mbr), Qt::Key_Delete);
  EXPECT_FALSE(table.IsUsed(1));
  EXPECT_EQ(Line(*mbr, 1), (QStringList{"", "", "", "", "", ""}));
  EXPECT_FALSE(Command("MEDelete")->isEnabled());

  // Space activates; on the active row it clears the mark.
  Select(*mbr, 0);
  QTest::keyClick(&List(*mbr), Qt::Key_Space);
  EXPECT_EQ(Line(*mbr, 0)[0], "");
  QTest::keyClick(&List(*mbr), Qt::Key_Space);
  EXPECT_EQ(Line(*mbr, 0)[0], "A");

  TFTable* images = Open(TableKind::Bootimage);
  TImageTable& bootimages = *main->Document().ImageTable;
  Select(*images, 2);
  QTest::keyClick(&List(*images), Qt::Key_Space);
  EXPECT_EQ(bootimages.Default, 2);
  EXPECT_EQ(Line(*images, 0)[0], "");
  EXPECT_EQ(Line(*images, 2)[0], "A");
  const std::size_t asked = ui.Messages.size();
  Select(*images, 0);
  QTest::keyClick(&List(*images), Qt::Key_Delete);
  EXPECT_EQ(ui.Messages.size(), asked);
  EXPECT_EQ(Line(*images, 0)[1], "Only Partition 1");
  EXPECT_EQ(Line(*images, 1)[0], "A");  // the default moved up with its bootimage
  EXPECT_EQ(images->LineCount(), 3);
}

TEST_F(TableWindowTest, AddingFindsTheFreeRowOrSaysThereIsNoneAndAnEditorCancelChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(StartOnThreeDisks());
  TFTable* full = Open(TableKind::Mbr, 0x82);
  Command("MEInsert")->trigger();
  EXPECT_EQ(MessageTexts(ui), std::vector<QString>{"No free partition available!"});

  TFTable* plain = Open(TableKind::Mbr, 0x81);
  Select(*plain, 0);
  Command("MEInsert")->trigger();
  EXPECT_EQ(plain->SelectedRow(), 2);
  EXPECT_FALSE(main->Document().MbrTables[1]->Modified);
  (void)full;

  TFTable* images = Open(TableKind::Bootimage);
  TImageTable& bootimages = *main->Document().ImageTable;
  const Bootimages before = bootimages.Rows;
  Select(*images, 0);  // before the default: it moves down and back
  Command("MEInsert")->trigger();
  // The last row is dropped by the insert and comes back as a new row.
  for (int row = 0; row < 14; ++row) EXPECT_EQ(bootimages.Rows[row], before[row]) << row;
  EXPECT_FALSE(bootimages.Modified);
  EXPECT_EQ(bootimages.Default, 0);
  EXPECT_EQ(images->LineCount(), 4);
  EXPECT_EQ(Line(*images, 0)[1], "Normal");
}

TEST_F(TableWindowTest, TheEditorsOkStoresTheRowAndAPartitionAddedInAFreeRowIsPreparedOnWriting) {
  const auto disk = MakeDisk(dir / "plain.img", 100, kTwoPartitions);
  // An old file system where the proposal for a new partition begins (cylinder 3), of
  // another size than the partition will have.
  const auto made = RunCommand("mkfs.fat -F 16 -s 1 -g 255/63 --offset=48195 " + Quote(disk.string()) + " 20000");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  ASSERT_NO_FATAL_FAILURE(Start({disk}));
  TFTable* mbr = Open(TableKind::Mbr, 0x80);

  // A double click edits; the type typed in the editor reaches the line.
  ui.HandleDialogs({[](QDialog& editor) {
    editor.show();
    auto* type = Find<QLineEdit>(editor, "FID");
    type->selectAll();
    QTest::keyClicks(type, "83");
    Click(editor, "FBOk");
    return editor.result();
  }});
  QTreeWidget& list = List(*mbr);
  const QRect line = list.visualItemRect(list.topLevelItem(1));
  // The view takes a double click only on the line the first click pressed.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, line.center());
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, line.center());
  EXPECT_EQ(ui.DialogsShown, std::vector<QString>{"FPartition"});
  EXPECT_EQ(Line(*mbr, 1)[4], Padded("83: Linux nativ"));

  // Add takes the free row and the editor's proposal as it is.
  ui.HandleDialogs({[](QDialog& editor) {
    editor.show();
    Click(editor, "FBOk");
    return editor.result();
  }});
  QTest::keyClick(&list, Qt::Key_Insert);
  EXPECT_EQ(mbr->SelectedRow(), 2);
  EXPECT_EQ(Line(*mbr, 2), (QStringList{"", "3", "-", "11", Padded("06: BIGDOS (FAT, VFAT)"), "70 MB"}));
  EXPECT_TRUE(ui.Messages.empty());

  ui.Answer({ResultYes});
  mbr->CloseWindow();
  const std::string dump = SfdiskDump(disk);
  EXPECT_NE(dump.find("start=       32130, size=       16065, type=83"), std::string::npos) << dump;
  EXPECT_NE(dump.find("start=       48195, size=      144585, type=6"), std::string::npos) << dump;
  // The old boot sector of the wrong size no longer claims the new partition.
  SectorBuffer invalidated;
  invalidated.fill(0xF6);
  EXPECT_EQ(ReadImageSector(disk, 48195), invalidated);
}

TEST_F(TableWindowTest, EndKeySelectsTheLastLineOfInterest) {
  ASSERT_NO_FATAL_FAILURE(StartOnThreeDisks());
  struct Case {
    const char* name;
    TableKind kind;
    DriveNumber disk;
    int expected;
  };
  const Case cases[] = {
      {"MBR table: the fourth line", TableKind::Mbr, 0x81, 3},
      {"boot-manager table: the highest used row", TableKind::BootManager, 0x80, 1},
      {"extended table: the highest used row", TableKind::Extended, 0x82, 1},
      {"bootimage table: the line after the last bootimage", TableKind::Bootimage, NoDisk, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFTable* window = c.kind == TableKind::Extended ? OpenExtended(c.disk, 1) : Open(c.kind, c.disk);
    Select(*window, 0);
    QTest::keyClick(&List(*window), Qt::Key_End);
    EXPECT_EQ(window->SelectedRow(), c.expected);
  }
}

TEST_F(TableWindowTest, F1OpensTheHelpAtTheTopicOfTheWindowsKind) {
  ASSERT_NO_FATAL_FAILURE(StartOnThreeDisks());
  struct Case {
    TableKind kind;
    DriveNumber disk;
    int topic;
  };
  const Case cases[] = {{TableKind::Mbr, 0x81, 534},
                        {TableKind::BootManager, 0x80, 465},
                        {TableKind::Extended, 0x82, 462},
                        {TableKind::Bootimage, NoDisk, 520}};
  for (const Case& c : cases) {
    TFTable* window = c.kind == TableKind::Extended ? OpenExtended(c.disk, 1) : Open(c.kind, c.disk);
    QTest::keyClick(&List(*window), Qt::Key_F1);
  }
  EXPECT_EQ(ui.HelpTopics, (std::vector<int>{534, 465, 462, 520}));
}

TEST_F(TableWindowTest, ClosingAModifiedWindowWritesReloadsOrStaysOpen) {
  struct Case {
    const char* name;
    int answer;
    bool staysOpen;
    bool written;
  };
  const Case cases[] = {
      {"Yes writes the table", ResultYes, false, true},
      {"No drops the changes", ResultNo, false, false},
      {"Cancel keeps the window", ResultCancel, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main.reset();
    const auto disk = MakeDisk(dir / (std::to_string(c.answer) + ".img"), 100, kTwoPartitions);
    const std::string before = SfdiskDump(disk);
    Start({disk});
    TFTable* window = Open(TableKind::Mbr, 0x80);
    int closeState = -1;
    QObject::connect(window, &TFTable::Closed, [&] { closeState = window->CloseState; });
    Select(*window, 1);
    ui.Answer({ResultYes, c.answer});
    Command("MEDelete")->trigger();
    QTest::keyClick(&List(*window), Qt::Key_Escape);  // MFClose
    ASSERT_EQ(ui.Messages.size(), 2u);
    EXPECT_EQ(ui.Messages[1].Text, "Data of the master boot record partitiontable has been modified. Save?");
    EXPECT_EQ(ui.Messages[1].Kind, MessageKind::Confirmation);
    Settle();
    TFTable* open = main->FindTableWindow(TableKind::Mbr, 0x80);
    EXPECT_EQ(open != nullptr, c.staysOpen);
    const std::string after = SfdiskDump(disk);
    if (c.written) {
      EXPECT_EQ(closeState, 1);
      EXPECT_EQ(after.find(".img2"), std::string::npos) << after;
      EXPECT_NE(after.find(".img1 : start=          63, size=       32067, type=6, bootable"), std::string::npos)
          << after;
    } else {
      EXPECT_EQ(after, before);
    }
    if (!c.staysOpen) {
      // The next window for the table shows what the disk holds.
      TFTable* again = Open(TableKind::Mbr, 0x80);
      EXPECT_EQ(Line(*again, 1)[1], c.written ? "" : "2");
    } else {
      EXPECT_EQ(closeState, -1);
      EXPECT_TRUE(main->Document().MbrTables[0]->Modified);
    }
    ui.Messages.clear();
    main->FindTableWindow(TableKind::Mbr, 0x80)->CloseWithoutSaving();
    Settle();
  }
}

TEST_F(TableWindowTest, TableFilesGoAndComeBackAndAFileOfAnotherDiskIsRefused) {
  ASSERT_NO_FATAL_FAILURE(StartOnThreeDisks());
  TFTable* mbr = Open(TableKind::Mbr, 0x81);
  const QStringList line = Line(*mbr, 1);
  ui.ChooseFiles({dir / "disk.tlt"});
  Command("MFSave")->trigger();
  ASSERT_EQ(ui.FileRequests.size(), 1u);
  EXPECT_EQ(ui.FileRequests[0], (FileRequest{true, "Save partition", "Partitiontable (*.tlt)|*.tlt", "Normal.tlt", "tlt", 370}));

  Select(*mbr, 1);
  ui.Answer({ResultYes});
  Command("MEDelete")->trigger();
  ui.Answer({ResultNo});  // no reload: no file dialog
  Command("MFOpen")->trigger();
  EXPECT_EQ(ui.FileRequests.size(), 1u);
  ui.Answer({ResultYes});
  ui.ChooseFiles({dir / "disk.tlt"});
  Command("MFOpen")->trigger();
  ASSERT_EQ(ui.FileRequests.size(), 2u);
  EXPECT_EQ(ui.FileRequests[1], (FileRequest{false, "Open partition", "Partitiontable (*.tlt)|*.tlt", "", "tlt", 360}));
  EXPECT_EQ(ui.Messages.back().Text,
            "Do you really want to reload the partitiontable? (All data on the harddisk could be destroyed!)");
  EXPECT_EQ(Line(*mbr, 1), line);

  std::ofstream(dir / "other.tlt") << "[Global]\r\nCylinder=12\r\nHeads=16\r\nSectors=63\r\n";
  ui.Answer({ResultYes});
  ui.ChooseFiles({dir / "other.tlt"});
  Command("MFOpen")->trigger();
  EXPECT_EQ(ui.Messages.back().Text, "This File contains invalid datas for this harddisk!");
  EXPECT_EQ(ui.Messages.back().Kind, MessageKind::Error);
  EXPECT_EQ(Line(*mbr, 1), line);

  // The bootimage table: no question before loading.
  TFTable* images = Open(TableKind::Bootimage);
  const QStringList first = Line(*images, 0);
  ui.ChooseFiles({dir / "images.tli"});
  Command("MFSave")->trigger();
  EXPECT_EQ(ui.FileRequests.back(),
            (FileRequest{true, "Save bootimage table", "Bootimage Table (*.tli)|*.tli", "Normal.tli", "tli", 370}));
  Select(*images, 0);
  Command("MEDelete")->trigger();
  EXPECT_NE(Line(*images, 0), first);
  const std::size_t asked = ui.Messages.size();
  ui.ChooseFiles({dir / "images.tli"});
  Command("MFOpen")->trigger();
  EXPECT_EQ(ui.Messages.size(), asked);
  EXPECT_EQ(ui.FileRequests.back(),
            (FileRequest{false, "Open bootimage table", "Bootimage Table (*.tli)|*.tli", "", "tli", 360}));
  EXPECT_EQ(Line(*images, 0), first);
  EXPECT_EQ(images->LineCount(), 4);

  // A file that cannot be written is reported, not taken for saved.
  ui.ChooseFiles({dir / "missing-folder" / "images.tli"});
  Command("MFSave")->trigger();
  EXPECT_EQ(ui.Messages.back().Text, "The file " + QString::fromStdString((dir / "missing-folder" / "images.tli").string()) +
                                         " could not be written.");
  EXPECT_EQ(ui.Messages.back().Kind, MessageKind::Error);
}

TEST_F(TableWindowTest, ExtendedTablesOpenInsideEachOtherWhileTheirParentsWait) {
  ASSERT_NO_FATAL_FAILURE(StartOnThreeDisks());
  TFTable* mbr = Open(TableKind::Mbr, 0x82);
  Select(*mbr, 0);  // not extended: the command takes the extended row
  QPointer<TFTable> child;
  QPointer<TFTable> grandchild;
  bool parentDisabled = false;
  bool childDisabled = false;
  QTimer::singleShot(0, [&] {
    child = qobject_cast<TFTable*>(main->Area()->activeSubWindow()->widget());
    ASSERT_NE(child, mbr);
    parentDisabled = !mbr->parentWidget()->isEnabled();
    QTimer::singleShot(0, [&] {
      grandchild = qobject_cast<TFTable*>(main->Area()->activeSubWindow()->widget());
      childDisabled = !child->parentWidget()->isEnabled();
      // The innermost window holds the commands: Esc closes it.
      QTest::keyClick(&List(*grandchild), Qt::Key_Escape);
    });
    // An extended table offers the nested one in its popup menu and tool bar (not in the menu).
    Select(*child, 1);
    EXPECT_FALSE(Command("MEExtended")->isEnabled());
    child->findChild<QAction*>("PMExtended")->trigger();
    // Back in the child, which holds the commands again.
    EXPECT_TRUE(child->parentWidget()->isEnabled());
    EXPECT_TRUE(child->IsBound());
    child->CloseWindow();
  });
  Command("MEExtended")->trigger();
  EXPECT_EQ(mbr->SelectedRow(), 1);
  EXPECT_TRUE(parentDisabled);
  EXPECT_TRUE(childDisabled);
  Settle();
  EXPECT_TRUE(child.isNull());
  EXPECT_TRUE(grandchild.isNull());
  EXPECT_TRUE(mbr->parentWidget()->isEnabled());
  EXPECT_TRUE(mbr->IsBound());
  EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(TableWindowTest, ClosingTheMainWindowAsksTheWaitingExtendedTableFirst) {
  ASSERT_NO_FATAL_FAILURE(StartOnThreeDisks());
  QApplication::setQuitOnLastWindowClosed(false);
  TFTable* mbr = Open(TableKind::Mbr, 0x82);
  Select(*mbr, 1);
  bool refused = false;
  bool closed = false;
  QTimer::singleShot(0, [&] {
    auto* extended = qobject_cast<TFTable*>(main->Area()->activeSubWindow()->widget());
    Select(*extended, 0);
    Command("MEActive")->trigger();
    ui.Answer({ResultCancel});
    refused = !main->close();
    // Cancel kept both: the parent is not closed behind its extended table.
    EXPECT_EQ(main->FindTableWindow(TableKind::Mbr, 0x82), mbr);
    EXPECT_EQ(extended->CloseState, 0);
    ui.Answer({ResultNo});
    closed = main->close();
  });
  Command("MEExtended")->trigger();
  QApplication::setQuitOnLastWindowClosed(true);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(closed);
  EXPECT_EQ(MessageTexts(ui), std::vector<QString>(2, "Data of the extended partitiontable has been modified. Save?"));
  Settle();
  EXPECT_TRUE(main->Area()->subWindowList().isEmpty());
}

TEST_F(TableWindowTest, ShowsTheExtendedTablesTheyCanReadAndRefusesOthersWithABox) {
  const auto aligned = MakeDisk(dir / "aligned.img", 100, kAlignedToMiB);
  const auto single = MakeDisk(dir / "single.img", 100, kOneLogicalAlignedToMiB);
  Start({aligned, single});
  // Another window's changes must survive the refusal.
  TFTable* other = Open(TableKind::Mbr, 0x81);
  Select(*other, 0);
  Command("MEActive")->trigger();
  ASSERT_TRUE(main->Document().MbrTables[1]->Modified);

  TFTable* mbr = Open(TableKind::Mbr, 0x80);
  Select(*mbr, 1);
  Command("MEExtended")->trigger();
  EXPECT_EQ(MessageTexts(ui),
            std::vector<QString>{"The extended partitiontable on the 1st harddisk cannot be shown: its tables do not "
                                 "start at cylinder boundaries (another program wrote them). Nothing was changed."});
  EXPECT_EQ(ui.Messages[0].Kind, MessageKind::Error);
  EXPECT_EQ(main->Area()->activeSubWindow()->widget(), mbr);
  EXPECT_TRUE(mbr->parentWidget()->isEnabled());
  EXPECT_TRUE(main->Document().MbrTables[1]->Modified);
}

TEST_F(TableWindowTest, AWriteTheModelRefusesIsReportedAndTheWindowKeepsItsChanges) {
  const auto disk = MakeDisk(dir / "single.img", 100, kOneLogicalAlignedToMiB);
  const std::string before = SfdiskDump(disk);
  Start({disk});
  TFTable* mbr = Open(TableKind::Mbr, 0x80);
  Select(*mbr, 1);
  bool checked = false;
  QTimer::singleShot(0, [&] {
    auto* extended = qobject_cast<TFTable*>(main->Area()->activeSubWindow()->widget());
    ASSERT_EQ(extended->Kind, TableKind::Extended);
    EXPECT_EQ(Line(*extended, 0)[5], "10 MB");
    Select(*extended, 0);
    Command("MEActive")->trigger();
    // The chain's table would have to go into the first partition's cylinder.
    ui.Answer({ResultYes});
    extended->CloseWindow();
    EXPECT_EQ(extended->CloseState, 0);
    ASSERT_EQ(ui.Messages.size(), 2u);
    EXPECT_EQ(ui.Messages[0].Text, "Data of the extended partitiontable has been modified. Save?");
    EXPECT_EQ(ui.Messages[1].Text,
              "The partitiontable cannot be written: an extended partition table would lie inside a partition. "
              "Nothing has been written.");
    EXPECT_EQ(ui.Messages[1].Kind, MessageKind::Error);
    EXPECT_EQ(Line(*extended, 0)[0], "A");
    checked = true;
    ui.Answer({ResultNo});
    extended->CloseWindow();
  });
  Command("MEExtended")->trigger();
  EXPECT_TRUE(checked);
  EXPECT_EQ(SfdiskDump(disk), before);
}

}  // namespace
}  // namespace talverin::testing
