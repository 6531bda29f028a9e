// The bootimage editor over two disk images with the boot manager installed by the command
// line: what a showing loads per tab, the click rules of the boot devices and of the Active
// and Visible controls, the checks of OK, the security, keyboard-buffer and MBR-position
// dialogs; and a bootimage made in the editor, written as the table window writes it, and
// booted in QEMU with the keys typed into the capture control.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <regex>

#include "boot/qemu_harness.h"
#include "bootmgr/bootstrap.h"
#include "cli/startup.h"
#include "model/partition_entry.h"
#include "ui/dialogs/bootimage_editor.h"
#include "ui/dialogs/editors.h"
#include "ui/dialogs/key_capture.h"
#include "ui/key_events.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

namespace talverin::testing {
namespace {

// A geometry the BIOS of the emulated machine uses as it is, so that both sides agree.
constexpr int Cylinders = 20, Heads = 16, Sectors = 63;
// Sectors per cylinder: 16 × 63 = 1008. Partition n therefore starts at 1008 × (1 + 2n), so
// partition 0 starts at 1008 and partition 3 at 7056 and ends at 9071. That is well inside the 20
// × 1008 = 20160 sectors of a disk.
constexpr std::int32_t CylinderSectors = Heads * Sectors;
// Partition n (0..3) of each disk: two cylinders from cylinder 1 + 2n.
constexpr std::int32_t PartitionStart(int n) { return CylinderSectors * (1 + 2 * n); }

// The cases compare whole message texts, so these strings have to match what the dialogs show,
// letter for letter.
const QString FourOnly = "You can only indicate 4 partitions!";
const QString NoName = "Please enter a name for this bootimage!";
const QString BlankName = "The name may not start with a blank space!";
const QString NoBootDevice = "Please enter from which disk drive you want to boot your system!";
const QString NoPartition = "There is no visible partition!";
const QString NothingToBoot = "There is no visible partition, which can boot from!";
const QString LaterDisk =
    "Many Operating System are unable to boot from second (or higher harddisk if on the first harddisk is any "
    "partition visible!\r\nDo you want to keep this values?";

// Fills the slots in the order given and leaves the rest EmptySlot. Slots({2, 0}) gives {2, 0,
// Empty, Empty}, and Slots({}) gives four empty slots. The list may hold at most four rows.
MbrSlots Slots(std::initializer_list<int> rows) {
  MbrSlots slots = {EmptySlot, EmptySlot, EmptySlot, EmptySlot};
  std::size_t i = 0;
  for (int row : rows) slots[i++] = static_cast<std::uint8_t>(row);
  return slots;
}

// Starts from NewBootimage so that every other field keeps its default. Positions[0] holds the
// first disk's slots and Positions[1] the second's. activeSlot indexes a slot, not a row: with
// first = Slots({2, 0}) and activeSlot 1, row 0 is the active partition.
TBootimage Image(const std::string& name, DriveNumber boot, MbrSlots first, MbrSlots second, int activeSlot) {
  TBootimage image = NewBootimage();
  image.Name = name;
  image.BootDevice = boot;
  image.Positions[0] = first;
  image.Positions[1] = second;
  image.ActiveSlot = static_cast<std::uint8_t>(activeSlot);
  return image;
}

// Checks or unchecks a box (or chooses a radio button) from the keyboard.
void Toggle(QWidget& parent, const QString& name) {
  // Goes through focus and the Space key so that the widget's own click handling runs, not only
  // its checked state.
  auto* box = Find<QWidget>(parent, name);
  // ASSERT_NE leaves this function at once when the control is missing, so no key is sent to a
  // null pointer.
  ASSERT_NE(box, nullptr);
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Space);
}

// Assembles a flat binary into the temporary directory as <source>.bin. A failed nasm run is only
// reported, so the caller still gets the path back.
std::string Assemble(const TempDir& dir, const std::string& source) {
  const auto output = dir / (source + ".bin");
  const auto result = RunCommand("nasm -f bin -o " + Quote(output.string()) + " " +
                                 Quote(std::string(TALVERIN_SOURCE_DIR) + "/tests/boot/" + source));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return output.string();
}

class BootimageEditorTest : public ::testing::Test {
 protected:
  // Two disks, four partitions each, the boot manager installed on both by the command line;
  // `floppy` adds drive A:. Boot-manager rows are named D<disk>P<row + 1>.
  void Start(bool floppy = false, bool reportSectors = false) {
    // Each disk is a file of 20 × 1008 × 512 = 10,321,920 bytes. Its command-line entry is
    // "<path>@20/16/63", so the program uses the same geometry as the emulated BIOS.
    std::vector<std::filesystem::path> entries;
    for (int disk = 0; disk < 2; ++disk) {
      const auto image = dir / ("disk" + std::to_string(disk) + ".img");
      MakeImage(image, std::uint64_t{Cylinders} * CylinderSectors * 512);
      images.push_back(image);
      entries.push_back(image.string() + "@" + std::to_string(Cylinders) + "/" + std::to_string(Heads) + "/" +
                        std::to_string(Sectors));
    }
    // This first start comes before the MBRs and the install. The second start below comes after
    // them, so the state built from it reflects the disks as the command line left them.
    StartOn(entries, dir.path());
    std::vector<std::uint8_t> report;
    // The report sector is assembled once. Only its label bytes are changed before each
    // partition's copy is written.
    if (reportSectors) report = ReadFileBytes(Assemble(dir, "report_sector.asm"));
    // The MBRs go into the files directly: a disk the test process wrote through the disk
    // library stays locked against the command line run below.
    for (int disk = 0; disk < 2; ++disk) {
      SectorBuffer mbr{};
      // Boot signature 0x55 0xAA in the last two bytes of sector 0.
      mbr[510] = 0x55;
      mbr[511] = 0xAA;
      for (int n = 0; n < 4; ++n) {
        // Only partition 0 is marked bootable. Each partition is two cylinders long; partition 1,
        // for example, covers sectors 3024 to 5039.
        const TPartitionRow row{.Bootable = n == 0, .StartSector = PartitionStart(n),
                                .EndSector = PartitionStart(n) + 2 * CylinderSectors - 1, .TypeID = 0x83, .Name = {}};
        const auto entry = EncodeRow(static_cast<DriveNumber>(FirstHarddisk + disk), row);
        // Entry n of the partition table starts at byte 446 + 16n, so the entries lie at 446, 462,
        // 478 and 494.
        std::copy(entry.begin(), entry.end(), mbr.begin() + 446 + 16 * n);
        if (reportSectors) {
          // The report sector names its partition in the eight characters after its jump.
          const std::string label = "D" + std::to_string(disk + 1) + "P" + std::to_string(n + 1) + "    ";
          // Bytes 3 to 10 take an eight-character label such as "D1P1    ". The QEMU test below
          // reads this label back.
          std::copy(label.begin(), label.end(), report.begin() + 3);
          // The sector goes to the partition's first sector, so booting that partition runs the
          // report code.
          WriteImageSector(images[disk], PartitionStart(n), report);
        }
      }
      // The MBR is written only after all report sectors, and before the command-line installs
      // read the disks.
      WriteImageSector(images[disk], 0, mbr);
    }
    // Each disk gets its own install run, and each run must report that it installed.
    for (const char* install : {"/Install,HDD1", "/Install,HDD2"}) {
      const auto result = RunProgram(entries, install);
      ASSERT_NE(result.output.find("installed"), std::string::npos) << result.output;
    }
    StartOn(entries, dir.path());
    // 1474560 bytes is a 1.44 MB floppy image. The variable is set before StartUp runs again, so
    // that this start-up sees drive A:.
    if (floppy) {
      const auto image = dir / "floppy.img";
      MakeImage(image, 1474560);
      setenv("TALVERIN_FLOPPIES", image.c_str(), 1);
      StartUp("talverin");
    }
    // The main window is built only after the last start-up, so its document holds the installed
    // tables.
    main = std::make_unique<TFMain>();
    for (int disk = 0; disk < 2; ++disk) {
      for (int row = 0; row < 4; ++row) {
        // These in-memory names are what the editor shows as labels, such as "1. D1P1".
        Table(disk).Rows[row].Name = "D" + std::to_string(disk + 1) + "P" + std::to_string(row + 1);
      }
    }
  }

  // Valid only after Start, because it dereferences the main window's document.
  TPartitionTable& Table(int disk) { return *main->Document().BootManagerTables[disk]; }

  // Two more boot-manager rows on the first disk, in memory only: six partitions to choose from.
  void SixPartitionsOnTheFirstDisk() {
    // Rows 4 and 5 start at cylinders 9 and 11 (sectors 9072 and 11088). They end at sector 13103,
    // still inside the disk.
    for (int row : {4, 5}) {
      TPartitionRow extra{.Bootable = false, .StartSector = PartitionStart(row),
                          .EndSector = PartitionStart(row) + 2 * CylinderSectors - 1, .TypeID = 0x83,
                          .Name = "D1P" + std::to_string(row + 1)};
      ASSERT_TRUE(Table(0).PutRow(row, extra));
    }
  }

  // Replaces any dialog from an earlier case. Row and the two document pointers are set before
  // show(), because the showing is what loads them into the controls. The dialog works on the
  // document's own tables and flags through these pointers.
  TFImage& Show(const TBootimage& row) {
    dialog = std::make_unique<TFImage>(main.get());
    dialog->Row = row;
    dialog->BootManagerTables = &main->Document().BootManagerTables;
    dialog->InstalledFlags = &main->Document().InstalledFlags;
    dialog->show();
    return *dialog;
  }

  template <typename T = QWidget>
  T* Control(const QString& name) {
    return Find<T>(*dialog, name);
  }
  // The controls are named by row index 0 to 14 on whichever tab is shown.
  QRadioButton* Active(int row) { return Control<QRadioButton>(QString("FActive%1").arg(row)); }
  QCheckBox* Visible(int row) { return Control<QCheckBox>(QString("FVisible%1").arg(row)); }
  QTabBar* Tabs() { return Control<QTabBar>("FHarddisk"); }
  QString Focused() { return dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString(); }

  // The checked Visible boxes and Active buttons of the tab shown.
  std::vector<int> CheckedBoxes() {
    // Fifteen Visible boxes per tab, even though a disk here has only four or six partitions.
    std::vector<int> rows;
    for (int i = 0; i < 15; ++i) {
      if (Visible(i)->isChecked()) rows.push_back(i);
    }
    return rows;
  }
  // Returns the first checked row, or -1 when no Active button is checked.
  int CheckedActive() {
    for (int i = 0; i < 15; ++i) {
      if (Active(i)->isChecked()) return i;
    }
    return -1;
  }

  TempDir dir;
  ScriptedUi ui;
  std::vector<std::filesystem::path> images;
  std::unique_ptr<TFMain> main;
  std::unique_ptr<TFImage> dialog;
};

TEST_F(BootimageEditorTest, ShowingLoadsTheRowAndEachTabShowsItsDisk) {
  Start();
  // The boot device is the first disk. Its slots hold rows 2 and 0, and active slot 1 makes row 0
  // the active partition.
  Show(Image("Both", 0x80, Slots({2, 0}), Slots({1}), 1));
  EXPECT_EQ(dialog->windowTitle(), "Edit Bootimage");
  EXPECT_EQ(Control<QLineEdit>("FName")->text(), "Both");
  EXPECT_EQ(Focused(), "FName");
  // No floppy drives here; two hard disks.
  const std::vector<std::pair<const char*, bool>> bootButtons = {{"FBootFDD1", false}, {"FBootFDD2", false},
                                                                 {"FBootHDD1", true},  {"FBootHDD2", true},
                                                                 {"FBootHDD3", false}, {"FBootHDD4", false}};
  // Only two hard disks exist and no floppy, so only HDD1 and HDD2 can be chosen.
  for (const auto& [name, enabled] : bootButtons) EXPECT_EQ(Control(name)->isEnabled(), enabled) << name;
  EXPECT_TRUE(Control<QRadioButton>("FBootHDD1")->isChecked());

  ASSERT_TRUE(Tabs()->isVisible());
  ASSERT_EQ(Tabs()->count(), 2);
  EXPECT_EQ(Tabs()->tabText(0), "1st Harddisk");
  EXPECT_EQ(Tabs()->tabText(1), "2nd Harddisk");
  EXPECT_EQ(Tabs()->currentIndex(), 0);

  // The first disk is the boot disk: its visible partitions carry enabled Active buttons,
  // and the one in the active slot (slot 1: row 0) is checked.
  for (int i = 0; i < 15; ++i) {
    // Each disk has four partitions, so only rows 0 to 3 can be checked. The other boxes stay
    // disabled and carry no text.
    EXPECT_EQ(Visible(i)->isEnabled(), i < 4) << i;
    EXPECT_EQ(Visible(i)->text(), i < 4 ? QString("%1. D1P%1").arg(i + 1) : QString()) << i;
    // An Active button is shown only for a row whose Visible box is checked.
    EXPECT_EQ(Active(i)->isVisibleTo(dialog.get()), i == 0 || i == 2) << i;
    EXPECT_EQ(Active(i)->isEnabled(), i == 0 || i == 2) << i;
  }
  EXPECT_EQ(CheckedBoxes(), (std::vector<int>{0, 2}));
  EXPECT_EQ(CheckedActive(), 0);
  EXPECT_TRUE(Control("FLActive")->isEnabled());
  EXPECT_EQ(Control<QLabel>("FLActive")->buddy(), Active(0));
  EXPECT_EQ(Control<QLabel>("FLVisible")->buddy(), Visible(0));

  // The second disk's tab: its partitions, Active buttons shown but not to be chosen.
  QTest::mouseClick(Tabs(), Qt::LeftButton, {}, Tabs()->tabRect(1).center());
  EXPECT_EQ(Tabs()->currentIndex(), 1);
  EXPECT_EQ(Visible(1)->text(), "2. D2P2");
  // The second disk's slots hold only row 1.
  EXPECT_EQ(CheckedBoxes(), std::vector<int>{1});
  EXPECT_TRUE(Active(1)->isVisibleTo(dialog.get()));
  EXPECT_FALSE(Active(1)->isEnabled());
  EXPECT_EQ(CheckedActive(), -1);
  EXPECT_FALSE(Control("FLActive")->isEnabled());
  EXPECT_EQ(Control<QLabel>("FLActive")->buddy(), nullptr);
  EXPECT_EQ(dialog->Row.Positions[1], Slots({1})) << "loading changes nothing";
}

TEST_F(BootimageEditorTest, VisibleBoxesPlaceAtMostFourPartitionsInRowOrderAndTheActiveOneFollows) {
  Start();
  SixPartitionsOnTheFirstDisk();
  struct Case {
    const char* what;
    TBootimage row;
    std::vector<int> clicks;  // Visible boxes of the first disk, in order
    MbrSlots slots;
    int activeSlot;
    int checkedActive;
    std::vector<QString> messages;
  };
  // For example, the first case checks rows 5, 0, 3 and 1. Row 5 comes first and becomes active.
  // The next three rows sort before it, which pushes it to slot 3 and gives {0, 1, 3, 5}. The
  // fifth click, on row 4, is refused with one message.
  const std::vector<Case> cases = {
      {"a fifth box is refused", Image("Five", 0x80, Slots({}), Slots({}), 0), {5, 0, 3, 1, 4}, Slots({0, 1, 3, 5}), 3,
       5, {FourOnly}},
      {"boxes give row order, not click order", Image("Order", 0x80, Slots({}), Slots({}), 0), {3, 1}, Slots({1, 3}),
       1, 3, {}},
      {"unchecking the active one makes the lowest active", Image("Lowest", 0x80, Slots({1, 3, 4}), Slots({}), 1), {3},
       Slots({1, 4}), 0, 1, {}},
      {"the active one keeps being active when its slot moves", Image("Moves", 0x80, Slots({1, 3}), Slots({}), 1), {1},
       Slots({3}), 0, 3, {}},
      {"a new box before the active one moves it up", Image("Before", 0x80, Slots({3}), Slots({}), 0), {0},
       Slots({0, 3}), 1, 3, {}},
      {"an order from the positions dialog goes back to row order", Image("Back", 0x80, Slots({3, 1}), Slots({}), 0),
       {4}, Slots({1, 3, 4}), 1, 3, {}},
      {"on another boot disk no Active button is checked", Image("Other", 0x81, Slots({}), Slots({0}), 0), {2, 0},
       Slots({0, 2}), 0, -1, {}},
  };
  for (const auto& c : cases) {
    ui.Messages.clear();
    Show(c.row);
    // Clicks are applied in the listed order, and order matters: the active row and the refusal
    // depend on it.
    for (int row : c.clicks) Toggle(*dialog, QString("FVisible%1").arg(row));
    EXPECT_EQ(dialog->Row.Positions[0], c.slots) << c.what;
    EXPECT_EQ(dialog->Row.ActiveSlot, c.activeSlot) << c.what;
    EXPECT_EQ(CheckedActive(), c.checkedActive) << c.what;
    EXPECT_EQ(MessageTexts(ui), c.messages) << c.what;
    for (int i = 0; i < 15; ++i) {
      // After every case, an Active button is shown exactly where the row's box is checked.
      EXPECT_EQ(Active(i)->isVisibleTo(dialog.get()), Visible(i)->isChecked()) << c.what << " row " << i;
    }
  }
  // Four on each of two disks.
  Show(Image("Eight", 0x80, Slots({0, 1, 2, 3}), Slots({}), 0));
  // The limit of four is counted per disk, so four boxes on the second tab raise no message while
  // the first disk already fills its four slots.
  QTest::mouseClick(Tabs(), Qt::LeftButton, {}, Tabs()->tabRect(1).center());
  ui.Messages.clear();
  for (int row : {3, 2, 1, 0}) Toggle(*dialog, QString("FVisible%1").arg(row));
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_EQ(dialog->Row.Positions[0], Slots({0, 1, 2, 3}));
  EXPECT_EQ(dialog->Row.Positions[1], Slots({0, 1, 2, 3}));
  EXPECT_EQ(dialog->Row.ActiveSlot, 0) << "the second disk is not the boot disk";
}

TEST_F(BootimageEditorTest, BootDeviceDecidesWhichActiveButtonsCanBeChosen) {
  // With a floppy, FDD1 is enabled. FDD2 stays disabled because only one floppy image is given.
  Start(true);
  Show(Image("Switch", 0x80, Slots({0, 2}), Slots({1}), 1));
  EXPECT_TRUE(Control("FBootFDD1")->isEnabled());
  EXPECT_FALSE(Control("FBootFDD2")->isEnabled());
  // Active slot 1 of {0, 2} is row 2.
  EXPECT_EQ(CheckedActive(), 2);

  // When another disk is the boot device, the first disk's Active buttons stay visible but can't
  // be chosen, and none is checked.
  Toggle(*dialog, "FBootHDD2");
  EXPECT_EQ(dialog->Row.BootDevice, 0x81);
  EXPECT_EQ(CheckedActive(), -1);
  EXPECT_FALSE(Active(0)->isEnabled());
  EXPECT_TRUE(Active(0)->isVisibleTo(dialog.get()));
  EXPECT_FALSE(Control("FLActive")->isEnabled());

  // Back on the first disk the active slot's partition is checked again.
  Toggle(*dialog, "FBootHDD1");
  EXPECT_EQ(CheckedActive(), 2);
  EXPECT_TRUE(Active(0)->isEnabled());

  // Choosing another active partition moves the active slot.
  Toggle(*dialog, "FActive0");
  // Row 0 sits in slot 0, so choosing it sets ActiveSlot to 0.
  EXPECT_EQ(CheckedActive(), 0);
  EXPECT_EQ(dialog->Row.ActiveSlot, 0);

  // Booting from the floppy (device 0) also leaves no Active button to choose.
  Toggle(*dialog, "FBootFDD1");
  EXPECT_EQ(dialog->Row.BootDevice, 0);
  EXPECT_EQ(CheckedActive(), -1);
  EXPECT_FALSE(Active(2)->isEnabled());
}

TEST_F(BootimageEditorTest, OkChecksTheBootimageInOrderWithTheirMessagesAndFocus) {
  Start(true);
  struct Case {
    const char* what;
    TBootimage row;
    QString name;
    std::vector<int> answers;
    std::vector<QString> messages;
    const char* focus;  // nullptr: closed with OK
    int tab;            // the tab shown afterwards
  };
  // Answers are queued per case and consumed in order by the message boxes that ask.
  const int yes = ResultYes, no = ResultNo;
  // The cases follow the order in which OK checks: name, leading blank, boot device, any visible
  // partition, a visible partition on the boot disk, then the later-disk warning. Each case stops
  // at the first check that refuses.
  const std::vector<Case> cases = {
      {"no name", Image("x", 0x80, Slots({0}), Slots({}), 0), "", {}, {NoName}, "FName", 0},
      {"a leading blank", Image("x", 0x80, Slots({0}), Slots({}), 0), " DOS", {}, {BlankName}, "FName", 0},
      {"no boot device", Image("x", NoDisk, Slots({0}), Slots({}), 0), "DOS", {}, {NoBootDevice}, "FBootFDD1", 0},
      {"nothing visible, No", Image("x", 0x80, Slots({}), Slots({}), 0), "DOS", {no}, {NoPartition}, "FName", 0},
      {"nothing visible, Yes, but the boot disk needs a partition", Image("x", 0x80, Slots({}), Slots({}), 0), "DOS",
       {yes}, {NoPartition, NothingToBoot}, "FVisible0", 0},
      {"nothing visible on the boot disk", Image("x", 0x81, Slots({1}), Slots({}), 0), "DOS", {}, {NothingToBoot},
       "FVisible0", 1},
      {"nothing visible, floppy boot, Yes", Image("x", 0, Slots({}), Slots({}), 0), "Floppy", {yes}, {NoPartition},
       nullptr, 0},
      {"second disk while the first shows partitions, No", Image("x", 0x81, Slots({0, 3}), Slots({2}), 0), "Second",
       {no}, {LaterDisk}, "FVisible3", 0},
      {"second disk while the first shows partitions, Yes", Image("x", 0x81, Slots({0, 3}), Slots({2}), 0), "Second",
       {yes}, {LaterDisk}, nullptr, 0},
      {"first disk", Image("x", 0x80, Slots({0, 3}), Slots({2}), 1), "Normal", {}, {}, nullptr, 0},
  };
  for (const auto& c : cases) {
    ui.Messages.clear();
    // Answers are queued before Show, so they are ready before the first box asks.
    for (int answer : c.answers) ui.Answer({answer});
    Show(c.row);
    // Opened on the second tab, so that the checks have to bring back the one they name.
    QTest::mouseClick(Tabs(), Qt::LeftButton, {}, Tabs()->tabRect(1).center());
    auto* name = Control<QLineEdit>("FName");
    name->setFocus();
    // Select all and Delete empty the field, so the typed name fully replaces "x". Return then
    // asks for OK.
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(name, Qt::Key_Delete);
    QTest::keyClicks(name, c.name);
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(MessageTexts(ui), c.messages) << c.what;
    for (const auto& message : ui.Messages) {
      // The confirmation and the warning offer Yes/No/Cancel. Every other message is an error with
      // only OK.
      const MessageKind kind = message.Text == NoPartition ? MessageKind::Confirmation
                               : message.Text == LaterDisk ? MessageKind::Warning
                                                           : MessageKind::Error;
      EXPECT_EQ(message.Kind, kind) << c.what;
      EXPECT_EQ(message.Buttons, kind == MessageKind::Error ? unsigned{ButtonOk} : ButtonsYesNoCancel) << c.what;
    }
    if (c.focus) {
      EXPECT_TRUE(dialog->isVisible()) << c.what;
      EXPECT_EQ(Focused(), c.focus) << c.what;
      // Only the last two checks name a disk, so only they have to bring their tab back. The
      // others are checked for focus only.
      if (c.messages.back() == NothingToBoot || c.messages.back() == LaterDisk) {
        EXPECT_EQ(Tabs()->currentIndex(), c.tab) << c.what;
      }
    } else {
      EXPECT_FALSE(dialog->isVisible()) << c.what;
      EXPECT_EQ(dialog->result(), QDialog::Accepted) << c.what;
      EXPECT_EQ(dialog->Row.Name, c.name.toStdString()) << c.what;
    }
  }
}

TEST_F(BootimageEditorTest, NoBootDeviceOpensWithNoneCheckedUntilOneIsChosen) {
  Start();
  Show(Image("None", NoDisk, Slots({0}), Slots({}), 0));
  for (const char* name : {"FBootFDD1", "FBootFDD2", "FBootHDD1", "FBootHDD2", "FBootHDD3", "FBootHDD4"}) {
    EXPECT_FALSE(Control<QRadioButton>(name)->isChecked()) << name;
  }
  EXPECT_EQ(CheckedActive(), -1);
  // With no boot device chosen, OK stops at that check and puts focus on the first hard-disk
  // button.
  Click(*dialog, "FBOk");
  EXPECT_EQ(MessageTexts(ui), std::vector<QString>{NoBootDevice});
  EXPECT_EQ(Focused(), "FBootHDD1");
  QTest::keyClick(Control("FBootHDD1"), Qt::Key_Space);
  // Once HDD1 is chosen, active slot 0 (row 0) is checked.
  EXPECT_EQ(CheckedActive(), 0);
  Click(*dialog, "FBOk");
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->Row.BootDevice, 0x80);
}

TEST_F(BootimageEditorTest, SecurityFiltersThePasswordAndKeepsTwelveCharacters) {
  Start();
  struct Case {
    const char* what;
    QString typed;
    bool accept;
    std::string password;
    bool floppyBoot;
    bool invisible;
  };
  // In the second case 16 characters are typed; the field takes at most 13, and 12 are kept. With
  // Cancel the row keeps "OLD" and its defaults.
  const std::vector<Case> cases = {
      {"letters and digits in upper case, others dropped", "ab1!c-d 9", true, "AB1CD9", false, true},
      {"13 typed, 12 kept", "abcdefghijklmnop", true, "ABCDEFGHIJKL", false, true},
      {"Cancel keeps the row", "zzz", false, "OLD", true, false},
  };
  for (const auto& c : cases) {
    TBootimage row = Image("Secure", 0x80, Slots({0}), Slots({}), 0);
    row.Password = "OLD";
    Show(row);
    // The handler stands in for the dialog's exec. The editor receives the returned result as if
    // the dialog had been run.
    ui.HandleDialogs({[&](QDialog& security) {
      security.show();
      EXPECT_EQ(security.objectName(), "FSecurity");
      EXPECT_EQ(security.windowTitle(), "Edit Security");
      auto* password = Find<QLineEdit>(security, "FPassword");
      EXPECT_EQ(security.focusWidget(), password);
      EXPECT_EQ(password->text(), "OLD");
      EXPECT_TRUE(Find<QCheckBox>(security, "FFloppyBoot")->isChecked());
      // The box and the field run opposite ways: FHidden starts checked while the row is not
      // Invisible, and unchecking it with OK sets Invisible.
      EXPECT_TRUE(Find<QCheckBox>(security, "FHidden")->isChecked());
      QTest::keyClick(password, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(password, Qt::Key_Backspace);
      QTest::keyClicks(password, c.typed);
      EXPECT_LE(password->text().size(), 13) << c.what;
      Toggle(security, "FFloppyBoot");
      Toggle(security, "FHidden");
      Click(security, c.accept ? "FBOk" : "FBCancel");
      return security.result();
    }});
    Click(*dialog, "FBSecurity");
    EXPECT_EQ(dialog->Row.Password, c.password) << c.what;
    EXPECT_EQ(dialog->Row.FloppyBoot, c.floppyBoot) << c.what;
    EXPECT_EQ(dialog->Row.Invisible, c.invisible) << c.what;
  }
}

TEST_F(BootimageEditorTest, KeyboardBufferIsEditedThroughTheCaptureControl) {
  Start();
  SetScrollLockMode(false);
  for (const bool accept : {true, false}) {
    TBootimage row = Image("Keys", 0x80, Slots({0}), Slots({}), 0);
    // Buffer words carry the scan code in the high byte and the character in the low byte, as with
    // 0x1E61 for "a".
    row.KeyBuffer[0] = 0x1E61;  // a
    Show(row);
    ui.HandleDialogs({[&](QDialog& keys) {
      keys.show();
      auto* edit = Find<TFKeyBufEdit>(keys, "FKeyBufEdit");
      EXPECT_EQ(edit->text(), "a");
      // End puts the cursor after "a", so the new keys are added after it, not before.
      QTest::keyClick(edit, Qt::Key_End);
      QTest::keyClick(edit, Qt::Key_F1);
      QTest::keyClick(edit, Qt::Key_2, Qt::ControlModifier);
      QTest::keyClick(edit, accept ? Qt::Key_Return : Qt::Key_Escape);
      return keys.result();
    }});
    Click(*dialog, "FBKeyBuffer");
    EXPECT_EQ(ui.DialogsShown.back(), "FKeyBuffer");
    // With OK, F1 gives 0x3B00 and Ctrl+2 gives 0x0300. With Escape, the entries after "a" stay
    // zero.
    const std::array<std::uint16_t, 3> expected = {0x1E61, accept ? std::uint16_t{0x3B00} : std::uint16_t{0},
                                                   accept ? std::uint16_t{0x0300} : std::uint16_t{0}};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), dialog->Row.KeyBuffer.begin())) << accept;
  }
}

TEST_F(BootimageEditorTest, PositionsDialogMovesPartitionsBetweenSlotsAndKeepsTheActiveOne) {
  Start();
  // Active slot 1 of {0, 2, 3} is row 2.
  Show(Image("Order", 0x80, Slots({0, 2, 3}), Slots({}), 1));  // row 2 active
  ui.HandleDialogs({[](QDialog& positions) {
    positions.show();
    EXPECT_EQ(positions.windowTitle(), "Positions in the Master Boot Record");
    EXPECT_EQ(Find<QLabel>(positions, "FLDrive")->text(), "1st Harddisk");
    auto* first = Find<QComboBox>(positions, "FPosition1");
    auto* fourth = Find<QComboBox>(positions, "FPosition4");
    EXPECT_EQ(positions.focusWidget(), first);
    QStringList items;
    for (int i = 0; i < first->count(); ++i) items << first->itemText(i);
    // Each position list starts with "<Empty>", followed by the visible partitions in row order.
    EXPECT_EQ(items, (QStringList{"<Empty>", "1. D1P1", "2. D1P3", "3. D1P4"}));
    const std::vector<int> shown = {first->currentIndex(), Find<QComboBox>(positions, "FPosition2")->currentIndex(),
                                    Find<QComboBox>(positions, "FPosition3")->currentIndex(), fourth->currentIndex()};
    // Slots 1 to 3 show rows 0, 2 and 3; the fourth slot is empty.
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 0}));

    // The active partition into the fourth slot (typing its number finds it): it leaves the
    // second.
    QTest::keyClicks(fourth, "2");
    // Typing "2" selects item 2, "2. D1P3". A partition can fill only one slot, so the second slot
    // falls back to "<Empty>".
    EXPECT_EQ(fourth->currentIndex(), 2);
    EXPECT_EQ(Find<QComboBox>(positions, "FPosition2")->currentIndex(), 0);
    Click(positions, "FBOk");
    EXPECT_FALSE(positions.isVisible());
    return positions.result();
  }});
  Click(*dialog, "FBPositionsMBR");
  // Row 2 now sits in slot 3, so the active slot follows it from 1 to 3.
  EXPECT_EQ(dialog->Row.Positions[0], (MbrSlots{0, EmptySlot, 3, 2}));
  EXPECT_EQ(dialog->Row.ActiveSlot, 3) << "the active partition moved with its slot";
  EXPECT_EQ(CheckedActive(), 2);

  // Leaving partitions out is refused, one message each.
  ui.HandleDialogs({[](QDialog& positions) {
    positions.show();
    // Home selects "<Empty>" in the first and third lists, leaving rows 0 and 3 without a slot.
    for (const char* name : {"FPosition1", "FPosition3"}) QTest::keyClick(Find<QWidget>(positions, name), Qt::Key_Home);
    Click(positions, "FBOk");
    EXPECT_TRUE(positions.isVisible());
    Click(positions, "FBCancel");
    return positions.result();
  }});
  ui.Messages.clear();
  Click(*dialog, "FBPositionsMBR");
  EXPECT_EQ(MessageTexts(ui), (std::vector<QString>{"The partition \"1. D1P1\" was not given!",
                                                     "The partition \"3. D1P4\" was not given!"}));
  EXPECT_EQ(dialog->Row.Positions[0], (MbrSlots{0, EmptySlot, 3, 2})) << "Cancel changes nothing";
}

TEST_F(BootimageEditorTest, HelpButtonsOpenTheirTopics) {
  Start();
  Show(Image("Help", 0x80, Slots({0}), Slots({}), 0));
  Click(*dialog, "FBHelp");
  for (QDialog* sub : std::initializer_list<QDialog*>{&dialog->SecurityDialog(), &dialog->PositionsDialog()}) {
    sub->show();
    Click(*sub, "FBHelp");
  }
  // Topics in the order opened: the editor's, the security dialog's, then the positions dialog's.
  EXPECT_EQ(ui.HelpTopics, (std::vector<int>{440, 450, 461}));
}

// What a person does in the editor reaches the booted machine: a new bootimage that boots
// the second partition of the second disk with a keyboard buffer typed into the capture
// control, written to both disks as the bootimage window writes it on closing.
TEST_F(BootimageEditorTest, BootimageMadeInTheEditorBootsWithItsKeys) {
  // The report sectors are needed here, so the booted partition can name itself.
  Start(false, true);
  TImageTable& table = *main->Document().ImageTable;
  ASSERT_TRUE(table.AddRow(0));
  // A copy of the new row; RunBootimageEditor edits this copy, not the table.
  TBootimage row = table.Row(0);
  SetScrollLockMode(false);
  // The handlers run in order. The editor comes first, and the key-buffer dialog comes second
  // because the editor opens it from FBKeyBuffer.
  ui.HandleDialogs({[](QDialog& editor) {
    editor.show();
    QTest::keyClicks(Find<QWidget>(editor, "FName"), "From the editor");
    Toggle(editor, "FBootHDD2");
    auto* tabs = Find<QTabBar>(editor, "FHarddisk");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    // Rows 3 and 1 are checked and stored in row order as {1, 3}. The first box checked on the
    // boot disk becomes active, so choosing row 1 makes slot 0 active.
    Toggle(editor, "FVisible3");
    Toggle(editor, "FVisible1");
    Toggle(editor, "FActive1");
    Click(editor, "FBKeyBuffer");
    Click(editor, "FBOk");
    return editor.result();
  },
                    [](QDialog& keys) {
                      keys.show();
                      auto* edit = Find<TFKeyBufEdit>(keys, "FKeyBufEdit");
                      QTest::keyClicks(edit, "ok");
                      // Scroll Lock switches the capture, so that Return between the two presses
                      // is recorded as a key. The final Return closes the dialog.
                      QTest::keyClick(edit, Qt::Key_ScrollLock);
                      QTest::keyClick(edit, Qt::Key_Return);
                      QTest::keyClick(edit, Qt::Key_ScrollLock);
                      QTest::keyClick(edit, Qt::Key_F1);
                      QTest::keyClick(edit, Qt::Key_Return);
                      return keys.result();
                    }});
  ASSERT_TRUE(RunBootimageEditor(*main, row));
  EXPECT_EQ(MessageTexts(ui), std::vector<QString>{}) << "no check refused";
  EXPECT_EQ(row.Name, "From the editor");
  EXPECT_EQ(row.BootDevice, 0x81);
  EXPECT_EQ(row.Positions[1], Slots({1, 3}));
  EXPECT_EQ(row.ActiveSlot, 0);
  // The row goes into the table, is made the active image and is then written to both disks, in
  // that order.
  ASSERT_TRUE(table.PutRow(0, row));
  ASSERT_TRUE(table.ActivateImage(0));
  ASSERT_TRUE(table.WriteToDisk());
  TBootOptions options = main->Document().GetOptions();
  options.Autoboot = 0;  // start the default at once
  main->Document().SetOptions(options);
  // The main window is destroyed before QEMU opens the images.
  main.reset();

  QemuOptions machine;
  // QEMU gets the same 20/16/63 geometry that the disk entries gave the program.
  for (const auto& image : images) machine.disks.push_back(QemuDisk{image, {{Cylinders, Heads, Sectors}}});
  QemuMachine qemu(dir.path(), machine);
  // If the machine never exits, the screen text is printed to show where it stopped.
  ASSERT_TRUE(qemu.WaitForExit()) << qemu.ScreenText().value_or("");
  const std::string output = qemu.DebugOutput();
  std::smatch match;
  // The report sector prints its eight-character label and DL. DL=81 is the second hard disk.
  ASSERT_TRUE(std::regex_search(output, match, std::regex("BOOT (.{8}) DL=([0-9A-F]{2})"))) << output;
  EXPECT_EQ(match[1].str(), "D2P2    ");
  EXPECT_EQ(match[2].str(), "81");
  ASSERT_TRUE(std::regex_search(output, match, std::regex("KEYS=(.*)"))) << output;
  // "o" and "k" as a US keyboard types them, Enter, F1.
  EXPECT_EQ(match[1].str(), "186F 256B 1C0D 3B00 ");
}

}  // namespace
}  // namespace talverin::testing
