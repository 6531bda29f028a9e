// The partition editor and the type picker over disk images with a chosen geometry, driven
// by key events and clicks: what a showing loads and enables, size and coordinates keeping
// each other in step, the checks of OK in their order, the type text, the picker's
// preselection, and a new partition written to an image and read back with sfdisk.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <regex>

#include "bootmgr/bootstrap.h"
#include "ui/dialogs/editors.h"
#include "ui/dialogs/partition_editor.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

namespace talverin::testing {
namespace {

// The test disk: 100 cylinders of 16 heads and 63 sectors (1008 sectors a cylinder).
constexpr int Cylinders = 100, Heads = 16, Sectors = 63;
// Turns a cylinder/head/sector triple of the test geometry into a zero-based sector number, with
// sectors counted from 1: Lba(2, 1, 5) = (2*16 + 1)*63 + 5 - 1 = 2083, and Lba(1, 0, 1) = 1008,
// the first sector of cylinder 1.
constexpr std::int32_t Lba(int cylinder, int head, int sector) {
  return (cylinder * Heads + head) * Sectors + sector - 1;
}

// The dialog's message texts are compared character for character with what the scripted UI
// records, so a change of wording in the catalogue has to be made here too.
const QString FirstTrack = "The first partition may only start on head 1!";
const QString Customary =
    "It is customary that partitions start at the front of a cylinder. Do you still want to keep these values?";
const QString EndBeforeStart = "The end of the partition is located in front of the beginning!";
const QString NestedExtended = "In a extended partition it's impossible to create any extended partition!";

// Builds a non-bootable row whose start and end are both inclusive sector numbers from Lba; the
// type defaults to 0x06 and the name to empty.
TPartitionRow Row(TCHS start, TCHS end, std::uint8_t type = 0x06, std::string name = {}) {
  return {.Bootable = false, .StartSector = Lba(start.Cylinder, start.Head, start.Sector),
          .EndSector = Lba(end.Cylinder, end.Head, end.Sector), .TypeID = type, .Name = std::move(name)};
}

// Replaces a field's text by typing, as a person does.
void Type(QWidget& dialog, const char* name, const QString& text) {
  auto* field = Find<QWidget>(dialog, name);
  ASSERT_NE(field, nullptr);
  // A disabled widget drops key events, so this check turns typing that would be ignored into a
  // failure that names the field.
  ASSERT_TRUE(field->isEnabled()) << name;
  field->setFocus();
  // Ctrl+A selects the whole text first, so the typed characters replace it instead of being added
  // to what the spin box or line edit already holds.
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, text);
}

int Value(QWidget& dialog, const char* name) { return Find<QSpinBox>(dialog, name)->value(); }

// Collects the three end fields in cylinder, head, sector order, so they can be compared with a
// TCHS in one expectation.
TCHS End(QWidget& dialog) {
  return {Value(dialog, "FLastCylinder"), Value(dialog, "FLastHead"), Value(dialog, "FLastSector")};
}

// Each test starts from SetUp's 100/16/63 image; a test may call StartWithGeometry again to
// replace it with another geometry.
class PartitionEditorTest : public ::testing::Test {
 protected:
  void SetUp() override { StartWithGeometry(Cylinders, Heads, Sectors); }

  void StartWithGeometry(int cylinders, int heads, int sectors) {
    const auto image = dir / "disk.img";
    // The byte size is computed in 64 bits because for 65535/255/63 it is about 539 GB, far beyond
    // an int; for the default geometry it is 100*16*63*512 = 51,609,600 bytes.
    MakeImage(image, std::uint64_t(cylinders) * heads * sectors * 512);
    // The image path carries its geometry after "@" as cylinders/heads/sectors, for example
    // "disk.img@100/16/63".
    StartOn({image.string() + "@" + std::to_string(cylinders) + "/" + std::to_string(heads) + "/" +
             std::to_string(sectors)},
            dir.path());
  }

  // All fields are set before show(), because showing is what loads the row and enables the
  // controls; the name field is made visible only for boot-manager tables.
  void Show(TFPartition& dialog, TableKind kind, bool isNew, const TPartitionRow& row) {
    dialog.Harddisk = FirstHarddisk;
    dialog.Kind = kind;
    dialog.Row = row;
    dialog.NameVisible = kind == TableKind::BootManager;
    dialog.NewRow = isNew;
    dialog.show();
  }

  // dir holds the images for the fixture's lifetime; ui queues scripted answers and records
  // messages, file requests, help topics and shown dialogs.
  TempDir dir;
  ScriptedUi ui;
};

TEST_F(PartitionEditorTest, ShowingLoadsTheRowAndEnablesWhatTheTableKindAllows) {
  struct Case {
    const char* what;
    TableKind kind;
    bool isNew;
    QString title;
    std::vector<const char*> enabled;
    std::vector<const char*> disabled;
    const char* focus;
    bool nameShown;
  };
  const char* coordinates[] = {"FFirstCylinder", "FFirstHead", "FFirstSector", "FLastCylinder", "FLastHead",
                               "FLastSector"};
  // An existing MBR row may only change its type, so its place and size are disabled and focus
  // falls on Cancel; an extended table places new rows only by cylinders, so its heads and sectors
  // are disabled.
  const std::vector<Case> cases = {
      {"new MBR row", TableKind::Mbr, true, "Add partition",
       {"FFirstCylinder", "FFirstHead", "FFirstSector", "FLastCylinder", "FLastHead", "FLastSector", "FSize", "FID",
        "FBSelectID"},
       {}, "FSize", false},
      {"existing MBR row", TableKind::Mbr, false, "Edit partition", {"FID", "FBSelectID"},
       {"FFirstCylinder", "FFirstHead", "FFirstSector", "FLastCylinder", "FLastHead", "FLastSector", "FSize"},
       "FBCancel", false},
      {"existing boot-manager row", TableKind::BootManager, false, "Edit partition", {"FID", "FBSelectID", "FName"},
       {"FFirstCylinder", "FLastHead", "FSize"}, "FName", true},
      {"new extended row", TableKind::Extended, true, "Add partition", {"FFirstCylinder", "FLastCylinder", "FSize"},
       {"FFirstHead", "FFirstSector", "FLastHead", "FLastSector"}, "FSize", false},
  };
  for (const auto& c : cases) {
    TFPartition dialog;
    Show(dialog, c.kind, c.isNew, Row({2, 1, 5}, {41, 15, 63}, 0x83, "Linux"));
    EXPECT_EQ(dialog.windowTitle(), c.title) << c.what;
    for (const char* name : c.enabled) EXPECT_TRUE(Find<QWidget>(dialog, name)->isEnabled()) << c.what << " " << name;
    for (const char* name : c.disabled) EXPECT_FALSE(Find<QWidget>(dialog, name)->isEnabled()) << c.what << " " << name;
    ASSERT_NE(dialog.focusWidget(), nullptr) << c.what;
    EXPECT_EQ(dialog.focusWidget()->objectName(), c.focus) << c.what;
    EXPECT_EQ(Find<QWidget>(dialog, "FName")->isVisible(), c.nameShown) << c.what;
    EXPECT_EQ(Find<QWidget>(dialog, "FLName")->isVisible(), c.nameShown) << c.what;
    if (c.nameShown) {
      EXPECT_EQ(Find<QLineEdit>(dialog, "FName")->text(), "Linux");
    }

    const int values[] = {2, 1, 5, 41, 15, 63};
    // Cylinders and heads count from 0, so their maximum is the count minus one; sectors count
    // from 1 up to Sectors, which is why the third field of each triple (i % 3 == 2) has minimum
    // 1.
    const int maxima[] = {Cylinders - 1, Heads - 1, Sectors, Cylinders - 1, Heads - 1, Sectors};
    for (int i = 0; i < 6; ++i) {
      auto* field = Find<QSpinBox>(dialog, coordinates[i]);
      EXPECT_EQ(field->value(), values[i]) << c.what << " " << coordinates[i];
      EXPECT_EQ(field->maximum(), maxima[i]) << coordinates[i];
      EXPECT_EQ(field->minimum(), i % 3 == 2 ? 1 : 0) << coordinates[i];
    }
    // 39 cylinders and 59 sectors of 2048-sector megabytes; the disk holds 49.
    EXPECT_EQ(Value(dialog, "FSize"), (Lba(41, 15, 63) - Lba(2, 1, 5) + 1) / 2048);
    EXPECT_EQ(Find<QSpinBox>(dialog, "FSize")->maximum(), Cylinders * Heads * Sectors / 2048);
    // The type appears as two hex digits without a prefix: 0x83 becomes "83".
    EXPECT_EQ(Find<QLineEdit>(dialog, "FID")->text(), "83");
  }
}

TEST_F(PartitionEditorTest, TypedSizeSetsTheEndToTheLastWholeCylinderWithoutTouchingTheSize) {
  struct Case {
    const char* what;
    TCHS start;
    int size;
    TCHS end;
  };
  // Worked through for size 1 from 1/0/1: the end sector is 1008 + 2048 - 1 = 3055, which lies
  // inside cylinder 3055 / 1008 = 3 rather than at its end, so the end goes back to the last
  // sector of cylinder 2, 2/15/63.
  const std::vector<Case> cases = {
      {"less than a cylinder gives the start cylinder", {1, 0, 1}, 0, {1, 15, 63}},
      {"an end inside a cylinder goes back to the one before", {1, 0, 1}, 1, {2, 15, 63}},
      {"an end in the last track of a cylinder goes back too", {1, 0, 1}, 30, {60, 15, 63}},
      {"counted from a start inside a cylinder", {3, 7, 9}, 10, {22, 15, 63}},
      {"beyond the disk the end stays in the last cylinder", {50, 0, 1}, 49, {99, 15, 63}},
  };
  for (const auto& c : cases) {
    TFPartition dialog;
    // Each case starts with a row that ends in its own start cylinder, so any change to the end
    // comes from the typed size.
    Show(dialog, TableKind::Mbr, true, Row(c.start, {c.start.Cylinder, 15, 63}));
    Type(dialog, "FSize", QString::number(c.size));
    EXPECT_EQ(End(dialog), c.end) << c.what;
    EXPECT_EQ(Value(dialog, "FSize"), c.size) << c.what << ": the end does not feed back";
    EXPECT_EQ((TCHS{Value(dialog, "FFirstCylinder"), Value(dialog, "FFirstHead"), Value(dialog, "FFirstSector")}),
              c.start)
        << c.what;
  }
}

TEST_F(PartitionEditorTest, TypedCoordinatesSetTheSize) {
  struct Case {
    const char* field;
    QString text;
    int size;
  };
  // From 1/0/1 .. 20/15/63: 20 cylinders, 9 megabytes.
  const std::vector<Case> cases = {
      {"FLastCylinder", "40", (Lba(40, 15, 63) - Lba(1, 0, 1) + 1) / 2048},
      {"FFirstCylinder", "9", (Lba(20, 15, 63) - Lba(9, 0, 1) + 1) / 2048},
      {"FLastHead", "0", (Lba(20, 0, 63) - Lba(1, 0, 1) + 1) / 2048},
      {"FFirstSector", "63", (Lba(20, 15, 63) - Lba(1, 0, 63) + 1) / 2048},
      {"FFirstCylinder", "50", 0},  // the end before the start
  };
  for (const auto& c : cases) {
    TFPartition dialog;
    Show(dialog, TableKind::Mbr, true, Row({1, 0, 1}, {20, 15, 63}));
    // For the first case, 40 as the last cylinder gives Lba(40, 15, 63) - 1008 + 1 = 40320
    // sectors, or 19 whole megabytes of 2048 sectors; a start after the end gives 0, not a
    // negative size.
    Type(dialog, c.field, c.text);
    EXPECT_EQ(Value(dialog, "FSize"), c.size) << c.field << " " << c.text.toStdString();
  }
  // A disabled field takes no keys.
  TFPartition dialog;
  Show(dialog, TableKind::Mbr, false, Row({1, 0, 1}, {20, 15, 63}));
  // Keys are sent straight to the widget, skipping Type's enabled check, to show that a disabled
  // field ignores them and keeps its value.
  QTest::keyClicks(Find<QWidget>(dialog, "FLastCylinder"), "9");
  EXPECT_EQ(Value(dialog, "FLastCylinder"), 20);
}

TEST_F(PartitionEditorTest, OkChecksTheRowInOrderWithTheirMessagesAndFocus) {
  struct Case {
    const char* what;
    TableKind kind;
    TCHS start, end;
    QString type;
    std::vector<int> answers;
    std::vector<QString> messages;
    const char* focus;  // nullptr: the dialog closed with OK
    std::uint8_t storedType;
  };
  // Answers are queued as the scripted UI's result codes, one for each question a case expects.
  const int yes = ResultYes, no = ResultNo, cancel = ResultCancel;
  const TableKind mbr = TableKind::Mbr, extended = TableKind::Extended, bootManager = TableKind::BootManager;
  // The cases fix the order of the checks: a start on head 0 is refused first, then the alignment
  // question is asked for the start and afterwards for the end, then an end before the start is
  // refused, and last an extended type inside an extended table. Each refusal puts focus on the
  // field to correct. As the cases expect, the type text is read as hex, "105" gives 0x05, and
  // letters that are not hex digits count as 0.
  const std::vector<Case> cases = {
      {"aligned", mbr, {0, 1, 1}, {9, 15, 63}, "6", {}, {}, nullptr, 0x06},
      {"start in the first track", mbr, {0, 0, 5}, {9, 15, 63}, "6", {}, {FirstTrack}, "FFirstHead", 0},
      {"start in the first track of an extended table, placed by cylinders", extended, {0, 0, 1}, {9, 15, 63}, "6", {},
       {FirstTrack}, "FFirstCylinder", 0},
      {"start on a head, No", mbr, {1, 1, 1}, {9, 15, 63}, "6", {no}, {Customary}, "FFirstHead", 0},
      {"start on a sector, Cancel", bootManager, {1, 1, 5}, {9, 15, 63}, "6", {cancel}, {Customary}, "FFirstSector", 0},
      {"start on a head, Yes", mbr, {1, 1, 1}, {9, 15, 63}, "6", {yes}, {Customary}, nullptr, 0x06},
      {"end on a head, No", mbr, {1, 0, 1}, {9, 3, 63}, "6", {no}, {Customary}, "FLastHead", 0},
      {"end on a sector, No", mbr, {1, 0, 1}, {9, 3, 7}, "6", {no}, {Customary}, "FLastSector", 0},
      {"both asked, both Yes", mbr, {1, 1, 1}, {9, 3, 63}, "6", {yes, yes}, {Customary, Customary}, nullptr, 0x06},
      {"extended tables do not ask", extended, {1, 1, 1}, {9, 3, 7}, "83", {}, {}, nullptr, 0x83},
      {"end before start", mbr, {5, 0, 1}, {2, 15, 63}, "6", {}, {EndBeforeStart}, "FLastCylinder", 0},
      {"end before start, asked first", mbr, {5, 1, 1}, {2, 15, 63}, "6", {yes}, {Customary, EndBeforeStart},
       "FLastCylinder", 0},
      {"05 in an extended table", extended, {1, 0, 1}, {9, 15, 63}, "5", {}, {NestedExtended}, "FID", 0},
      {"0f in an extended table", extended, {1, 0, 1}, {9, 15, 63}, "0f", {}, {NestedExtended}, "FID", 0},
      {"105 is not an extended type, and is stored as 05", extended, {1, 0, 1}, {9, 15, 63}, "105", {}, {}, nullptr,
       0x05},
      {"0f in an MBR", mbr, {1, 0, 1}, {9, 15, 63}, "0f", {}, {}, nullptr, 0x0F},
      {"one digit is the low digit", mbr, {1, 0, 1}, {9, 15, 63}, "b", {}, {}, nullptr, 0x0B},
      {"lower case", mbr, {1, 0, 1}, {9, 15, 63}, "a5", {}, {}, nullptr, 0xA5},
      {"letters outside the digits count as 0", mbr, {1, 0, 1}, {9, 15, 63}, "xg", {}, {}, nullptr, 0x00},
  };
  for (const auto& c : cases) {
    ui.Messages.clear();
    // Each queued answer is used by one question in turn; a case with no answers expects no
    // question at all.
    for (const int answer : c.answers) ui.Answer({answer});
    TFPartition dialog;
    Show(dialog, c.kind, true, Row(c.start, c.end));
    Type(dialog, "FID", c.type);
    // Return on whichever widget has focus triggers the dialog's default button, OK.
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
    EXPECT_EQ(MessageTexts(ui), c.messages) << c.what;
    // Only the alignment question is a confirmation with Yes, No and Cancel; every other message
    // is an error with just an OK button.
    for (const auto& message : ui.Messages) {
      const bool question = message.Text == Customary;
      EXPECT_EQ(message.Kind, question ? MessageKind::Confirmation : MessageKind::Error) << c.what;
      EXPECT_EQ(message.Buttons, question ? ButtonsYesNoCancel : unsigned{ButtonOk}) << c.what;
    }
    // A focus name means the dialog stayed open after OK; nullptr means it was accepted, and the
    // row must then hold the typed type with its coordinates unchanged.
    if (c.focus) {
      EXPECT_TRUE(dialog.isVisible()) << c.what;
      ASSERT_NE(dialog.focusWidget(), nullptr) << c.what;
      EXPECT_EQ(dialog.focusWidget()->objectName(), c.focus) << c.what;
    } else {
      EXPECT_FALSE(dialog.isVisible()) << c.what;
      EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.what;
      EXPECT_EQ(dialog.Row.TypeID, c.storedType) << c.what;
      EXPECT_EQ(dialog.Row.StartSector, Lba(c.start.Cylinder, c.start.Head, c.start.Sector)) << c.what;
      EXPECT_EQ(dialog.Row.EndSector, Lba(c.end.Cylinder, c.end.Head, c.end.Sector)) << c.what;
    }
  }
}

TEST_F(PartitionEditorTest, CancelClosesWithoutChecksAndNamesAreKeptToSixteenCharacters) {
  TFPartition dialog;
  Show(dialog, TableKind::Mbr, true, Row({0, 0, 1}, {9, 15, 63}));
  // Escape closes as Cancel even though this row starts on head 0, which OK would refuse with
  // FirstTrack; the empty message list shows that Cancel skips every check.
  QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(ui.Messages.empty());

  // An existing boot-manager row: the name and the type change, the place stays.
  Show(dialog, TableKind::BootManager, false, Row({1, 0, 1}, {9, 15, 63}, 0x06, "Old"));
  // Only the first sixteen characters are kept: "A name longer th" is exactly sixteen.
  Type(dialog, "FName", "A name longer than sixteen");
  Type(dialog, "FID", "0b");
  Click(dialog, "FBOk");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The coordinate fields of an existing row are disabled, so its start and end come back as they
  // went in.
  EXPECT_EQ(dialog.Row, Row({1, 0, 1}, {9, 15, 63}, 0x0B, "A name longer th"));

  // The name is not touched where it is not shown.
  Show(dialog, TableKind::Mbr, false, Row({1, 0, 1}, {9, 15, 63}, 0x06, ""));
  // MBR rows hide the name, so OK leaves the row's name as it was given.
  Click(dialog, "FBOk");
  EXPECT_EQ(dialog.Row.Name, "");
}

TEST_F(PartitionEditorTest, PickerSelectsTheLaterRowOfAnIdAndNoneForAnUnknownOne) {
  TFSelectID picker;
  auto* list = Find<QListWidget>(picker, "FListBox");
  // The picker lists 84 types in ascending id order, from 00 to FF.
  ASSERT_EQ(list->count(), 84);
  EXPECT_EQ(list->item(0)->text(), "00: Unused");
  EXPECT_EQ(list->item(83)->text(), "FF: Xenix Bad Block Table");
  EXPECT_EQ(picker.windowTitle(), "Partition type");
  struct Case {
    std::uint8_t type;
    int row;  // -1: none selected
  };
  // 0x3D has no row in the list, so nothing is selected; each other id picks its row, for example
  // 0x06 is row 6 and 0x4E is row 31.
  for (const auto& c : std::vector<Case>{{0x00, 0}, {0x06, 6}, {0x4E, 31}, {0x56, 40}, {0xFF, 83}, {0x3D, -1}}) {
    picker.TypeID = c.type;
    picker.show();
    const auto selected = list->selectedItems();
    if (c.row < 0) {
      EXPECT_TRUE(selected.isEmpty()) << int(c.type);
    } else {
      ASSERT_EQ(selected.size(), 1) << int(c.type);
      EXPECT_EQ(list->row(selected.front()), c.row) << int(c.type);
    }
    EXPECT_EQ(picker.focusWidget(), list);
    // Accepting sets Chosen only when a row was selected; TypeID keeps the value it was given in
    // both cases.
    picker.accept();
    EXPECT_EQ(picker.Chosen, c.row >= 0);
    EXPECT_EQ(picker.TypeID, c.type);
  }
}

TEST_F(PartitionEditorTest, SelectionButtonWritesTheChosenTypeAndKeepsAnUnknownOne) {
  struct Case {
    const char* what;
    QString typed;
    std::function<void(QDialog&)> choose;
    int result;
    QString shown;
  };
  // From 06, one Down moves to the next row, "07"; with nothing selected, Down selects the first
  // row, "00".
  const auto down = [](QDialog& picker) { QTest::keyClick(Find<QWidget>(picker, "FListBox"), Qt::Key_Down); };
  const auto nothing = [](QDialog&) {};
  // The first click selects row 11 because the list takes a double click only on the item its
  // first click pressed. The double click then both chooses and closes the picker, so this case
  // clicks neither OK nor Cancel (result -1).
  const auto doubleClick = [](QDialog& picker) {
    auto* list = Find<QListWidget>(picker, "FListBox");
    list->scrollToItem(list->item(11));
    const QRect cell = list->visualItemRect(list->item(11));  // "0B: FAT 32 bit"
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
  };
  const std::vector<Case> cases = {
      {"Down from 06 chooses 07", "6", down, QDialog::Accepted, "07"},
      {"Cancel keeps the text", "6", down, QDialog::Rejected, "6"},
      {"an unknown type stays without a choice", "3d", nothing, QDialog::Accepted, "3d"},
      {"an unknown type: Down chooses the first row", "3d", down, QDialog::Accepted, "00"},
      {"a double click chooses and closes", "83", doubleClick, -1, "0B"},
  };
  for (const auto& c : cases) {
    ui.DialogsShown.clear();
    // The handler receives the picker the editor opens, drives it and returns its result to the
    // editor.
    ui.HandleDialogs({[&](QDialog& picker) {
      picker.show();
      c.choose(picker);
      if (c.result == QDialog::Accepted) Click(picker, "FBOk");
      if (c.result == QDialog::Rejected) Click(picker, "FBCancel");
      EXPECT_FALSE(picker.isVisible()) << c.what;
      return picker.result();
    }});
    TFPartition dialog;
    Show(dialog, TableKind::Mbr, false, Row({1, 0, 1}, {9, 15, 63}));
    Type(dialog, "FID", c.typed);
    Click(dialog, "FBSelectID");
    EXPECT_EQ(ui.DialogsShown, std::vector<QString>{"FSelectID"}) << c.what;
    // An accepted choice is written back as two upper-case hex digits; a cancel, or an accept
    // without a choice, leaves the typed text.
    EXPECT_EQ(Find<QLineEdit>(dialog, "FID")->text(), c.shown) << c.what;
    EXPECT_TRUE(dialog.isVisible()) << c.what;
  }
}

TEST_F(PartitionEditorTest, HelpButtonsOpenTheirTopics) {
  TFPartition dialog;
  Show(dialog, TableKind::Mbr, true, Row({1, 0, 1}, {9, 15, 63}));
  Click(dialog, "FBHelp");
  // Picker() gives the editor's own picker dialog, shown here without FBSelectID so that its help
  // button can be clicked.
  dialog.Picker().show();
  Click(dialog.Picker(), "FBHelp");
  // Topics are recorded in click order: 420 for the editor, then 430 for the picker.
  EXPECT_EQ(ui.HelpTopics, (std::vector<int>{420, 430}));
}

// The size field takes the size of the largest disk a geometry can describe.
TEST_F(PartitionEditorTest, SizeFieldHoldsTheLargestDisk) {
  // A second StartWithGeometry replaces SetUp's image with one of the largest geometry,
  // 65535/255/63, which has 16065 sectors a cylinder.
  StartWithGeometry(65535, 255, 63);
  TFPartition dialog;
  // Cylinder 0, head 1 to its last head: the same sectors under any number of heads.
  Show(dialog, TableKind::Mbr, true, Row({0, 1, 1}, {0, 254, 63}));
  EXPECT_EQ(Find<QSpinBox>(dialog, "FSize")->maximum(), 65535LL * 255 * 63 / 2048);
  Type(dialog, "FSize", "500000");
  // The size stays as typed and is not worked out again from the new end.
  EXPECT_EQ(Value(dialog, "FSize"), 500000);
  // 500000 MB from 0/1/1 end inside cylinder 63741 (16065 sectors each): back to 63740.
  EXPECT_EQ(Value(dialog, "FLastCylinder"), 63740);
  // The whole disk from 0/1/1 ends inside cylinder 65534.
  Type(dialog, "FSize", "514072");
  EXPECT_EQ(Value(dialog, "FSize"), 514072);
  EXPECT_EQ(Value(dialog, "FLastCylinder"), 65533);
}

// Through the entry the table window uses: a new partition in the free space the MBR table
// proposes, written to the image and read back with sfdisk.
TEST_F(PartitionEditorTest, NewPartitionFromTheProposalReachesTheDisk) {
  // sfdisk writes a dos label with one FAT partition of 20 MiB at sector 2048, leaving the second
  // row free for the proposal.
  const auto image = MakeDisk(dir / "real.img", 200, "label: dos\nstart=2048, size=20M, type=6\n");
  StartOn({image}, dir.path());
  TFMain main;
  TPartitionTable& table = *main.Document().MbrTables[0];
  // Row 1 is free; RunPartitionEditor fills this copy with its proposal for the free space.
  TPartitionRow row = table.GetRow(1);
  ui.HandleDialogs({[](QDialog& dialog) {
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Add partition");
    // 255 heads and 63 sectors as sfdisk writes them: the proposal starts at cylinder 3.
    EXPECT_EQ(Value(dialog, "FFirstCylinder"), 3);
    Type(dialog, "FSize", "50");
    Type(dialog, "FID", "83");
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
    return dialog.result();
  }});
  // RunPartitionEditor returns true when the editor is accepted and false on cancel; the scripted
  // handler drives the dialog it opens.
  ASSERT_TRUE(RunPartitionEditor(main, FirstHarddisk, TableKind::Mbr, true, row));
  EXPECT_TRUE(ui.Messages.empty());
  // 50 MB from cylinder 3 end inside cylinder 9: the partition ends with cylinder 8.
  EXPECT_EQ(row.StartSector, 3 * 16065);
  // 50 MB is 102400 sectors, so the end would be 48195 + 102399 = 150594, inside cylinder 9; it
  // goes back to the last sector of cylinder 8, 144584, which leaves 96390 sectors.
  EXPECT_EQ(row.EndSector, 9 * 16065 - 1);
  EXPECT_EQ(row.TypeID, 0x83);
  // PutRow stores the row in the table and WriteToDisk writes the table to the image; the dump
  // then shows the new partition at 48195 and the first one unchanged.
  ASSERT_TRUE(table.PutRow(1, row));
  ASSERT_TRUE(table.WriteToDisk());
  const std::string dump = SfdiskDump(image);
  // \s* allows for the padding sfdisk puts before its numbers.
  EXPECT_TRUE(std::regex_search(dump, std::regex("start=\\s*48195, size=\\s*96390, type=83"))) << dump;
  EXPECT_TRUE(std::regex_search(dump, std::regex("start=\\s*2048, size=\\s*40960, type=6"))) << dump;

  // Cancel leaves the caller's row alone.
  TPartitionRow kept = table.GetRow(1);
  ui.HandleDialogs({[](QDialog& dialog) {
    dialog.show();
    Type(dialog, "FID", "7");
    Click(dialog, "FBCancel");
    return dialog.result();
  }});
  // Cancel returns false, and the caller's row still equals the table's row.
  EXPECT_FALSE(RunPartitionEditor(main, FirstHarddisk, TableKind::Mbr, false, kept));
  EXPECT_EQ(kept, table.GetRow(1));
}

}  // namespace
}  // namespace talverin::testing
