// The settings and colour dialogs over images with the boot manager, opened through the
// main window's entry points and driven through their controls with real key and mouse
// events; what OK wrote is read back from every disk, and Cancel must leave the disks as
// they were. The boot-screen picture beside the controls is checked for following them.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include "model/boot_screen.h"
#include "model/data_sectors.h"
#include "ui/boot_screen_view.h"
#include "ui/dialogs/editors.h"
#include "ui/dialogs/key_capture.h"
#include "ui/dialogs/options_dialogs.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

namespace talverin::testing {
namespace {

constexpr std::uint8_t AutobootOff = 255;

// Characters of one row of a screen.
std::string Row(const TextScreen& screen, int row) {
  std::string text;
  for (int column = 0; column < TextScreen::Columns; ++column) {
    text += static_cast<char>(screen.At(column, row).Character);
  }
  return text;
}

class OptionsDialogsTest : public ::testing::Test {
 protected:
  // Disks with the boot manager, bootimages "Alpha" and "Bravo", and `change` applied to the
  // options of every disk.
  void Start(int disks, const std::function<void(TBootOptions&)>& change = {}) {
    for (int i = 0; i < disks; ++i) {
      images.push_back(MakeDisk(dir / ("disk" + std::to_string(i) + ".img"), 32,
                                "label: dos\nstart=2048, size=20M, type=6, bootable\n"));
    }
    for (int i = 0; i < disks; ++i) {
      const auto result = RunProgram(images, "/Install,HDD" + std::to_string(i + 1));
      ASSERT_NE(result.output.find("installed"), std::string::npos) << result.output;
    }
    StartOn(images, dir.path());
    Bootimages named{};
    named[0].Name = "Alpha";
    named[1].Name = "Bravo";
    named[0].BootDevice = named[1].BootDevice = FirstHarddisk;
    WriteBootimages(named, 1);
    for (int i = 0; i < disks; ++i) {
      const auto disk = static_cast<DriveNumber>(FirstHarddisk + i);
      TBootOptions options = ReadOptions(disk);
      options.OpeningText = "Welcome";
      options.Colors[screen::ColorUnused] = 0xAB;
      if (change) change(options);
      WriteOptions(disk, options);
    }
    main = std::make_unique<TFMain>();
  }

  // Runs a dialog through the main window's entry point: `drive` works its controls, then
  // OK or Cancel is clicked.
  void Run(void (*entry)(TFMain&), const std::function<void(QDialog&)>& drive, const char* button) {
    ui.HandleDialogs({[&](QDialog& dialog) {
      dialog.show();
      dialog.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
      shown = &dialog;
      drive(dialog);
      Click(dialog, button);
      return dialog.result();
    }});
    entry(*main);
  }

  // Track 0 of every disk, to see that nothing was written.
  std::vector<SectorBuffer> Track0() const {
    std::vector<SectorBuffer> sectors;
    for (const auto& image : images) {
      for (int sector = 0; sector < 17; ++sector) sectors.push_back(ReadImageSector(image, sector));
    }
    return sectors;
  }

  TBootOptions Stored(int disk) const { return ReadOptions(static_cast<DriveNumber>(FirstHarddisk + disk)); }
  TextScreen Preview() const { return Find<TBootScreenPreview>(*shown, "BootScreen")->View().Screen(); }
  QString Note() const { return Find<TBootScreenPreview>(*shown, "BootScreen")->Note(); }

  TempDir dir;
  ScriptedUi ui;
  std::vector<std::filesystem::path> images;
  std::unique_ptr<TFMain> main;
  QDialog* shown = nullptr;
};

// ---- Settings ----

TEST_F(OptionsDialogsTest, SettingsShowTheStoredOptions) {
  struct Case {
    const char* what;
    std::uint8_t autoboot;
    bool oldSelect, hidden, checksum;
    bool autobootChecked;
    QString time;
    QString hotKeys;
  };
  const std::vector<Case> cases = {
      {"automatic boot off", AutobootOff, false, false, true, false, "", "<Alt-B><Alt-M>"},
      {"a time of 0 is a time", 0, true, true, false, true, "0", "<Alt-B><Alt-M>"},
      {"the longest time", 99, false, true, true, true, "99", "<Alt-B><Alt-M>"},
  };
  Start(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TBootOptions options = Stored(0);
    options.Autoboot = c.autoboot;
    options.OldSelect = c.oldSelect;
    options.Hidden = c.hidden;
    options.MBRChecksum = c.checksum;
    main->Document().SetOptions(options);
    Run(RunOptionsDialog, [&](QDialog& dialog) {
      EXPECT_EQ(dialog.windowTitle(), "TALVERIN Settings");
      EXPECT_EQ(Find<QCheckBox>(dialog, "FAutoboot")->isChecked(), c.autobootChecked);
      EXPECT_EQ(Find<TTimeField>(dialog, "FTime")->Text(), c.time);
      EXPECT_EQ(Find<QRadioButton>(dialog, "FOldSelect2")->isChecked(), c.oldSelect);
      EXPECT_EQ(Find<QRadioButton>(dialog, "FOldSelect1")->isChecked(), !c.oldSelect);
      EXPECT_EQ(Find<QCheckBox>(dialog, "FShowSelect")->isChecked(), !c.hidden);
      EXPECT_EQ(Find<QCheckBox>(dialog, "FMBRChecksum")->isChecked(), c.checksum);
      EXPECT_EQ(Find<TFKeyBufEdit>(dialog, "FKeyBufEdit")->text(), c.hotKeys);
      EXPECT_EQ(dialog.focusWidget(), Find<QWidget>(dialog, "FAutoboot"));
      // The menu as it will appear: the countdown at its full time, or none.
      const std::string status = Row(Preview(), screen::StatusRow);
      const bool countdown = c.autobootChecked && !c.hidden;
      EXPECT_EQ(status.find("Autoboot in " + c.time.toStdString() + " s") != std::string::npos, countdown) << status;
      EXPECT_EQ(Note().isEmpty(), !c.hidden) << Note().toStdString();
    }, "FBCancel");
  }
}

// The rules of the automatic boot's check box and time field, each from the stored value
// through typing, arrows and clicks to what OK stores.
TEST_F(OptionsDialogsTest, AutobootAndTimeFollowEachOther) {
  struct Case {
    const char* what;
    std::uint8_t before;
    std::function<void(QDialog&)> act;
    bool checked;
    QString time;
    std::uint8_t stored;
  };
  const auto time = [](QDialog& dialog) { return Find<TTimeField>(dialog, "FTime"); };
  const auto clearTime = [=](QDialog& dialog) {
    time(dialog)->setFocus();
    QTest::keyClick(time(dialog), Qt::Key_End);
    QTest::keyClick(time(dialog), Qt::Key_Backspace);
    QTest::keyClick(time(dialog), Qt::Key_Backspace);
  };
  const std::vector<Case> cases = {
      {"checking an empty time proposes 15", AutobootOff,
       [](QDialog& dialog) { Click(dialog, "FAutoboot"); }, true, "15", 15},
      {"unchecking empties the time", 30, [](QDialog& dialog) { Click(dialog, "FAutoboot"); }, false, "", AutobootOff},
      {"clearing the time unchecks", 30, clearTime, false, "", AutobootOff},
      {"typing a time checks, and 0 stays 0", AutobootOff,
       [=](QDialog& dialog) { QTest::keyClicks(time(dialog), "0"); }, true, "0", 0},
      {"a letter goes at once", AutobootOff, [=](QDialog& dialog) { QTest::keyClicks(time(dialog), "a"); }, false, "",
       AutobootOff},
      {"letters between digits go", AutobootOff,
       [=](QDialog& dialog) { QTest::keyClicks(time(dialog), "4x2"); }, true, "42", 42},
      {"up from empty", AutobootOff, [=](QDialog& dialog) { QTest::keyClick(time(dialog), Qt::Key_Up); }, true, "1", 1},
      {"up stops at 99", 99, [=](QDialog& dialog) { QTest::keyClick(time(dialog), Qt::Key_Up); }, true, "99", 99},
      {"down stops at 0", 0, [=](QDialog& dialog) { QTest::keyClick(time(dialog), Qt::Key_Down); }, true, "0", 0},
  };
  Start(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TBootOptions options = Stored(0);
    options.Autoboot = c.before;
    main->Document().SetOptions(options);
    Run(RunOptionsDialog, [&](QDialog& dialog) {
      c.act(dialog);
      EXPECT_EQ(Find<QCheckBox>(dialog, "FAutoboot")->isChecked(), c.checked);
      EXPECT_EQ(time(dialog)->Text(), c.time);
      // The picture follows at once.
      const bool countdown = c.stored != AutobootOff;
      const std::string status = Row(Preview(), screen::StatusRow);
      EXPECT_EQ(status.find("Autoboot in " + c.time.toStdString() + " s") != std::string::npos, countdown) << status;
    }, "FBOk");
    EXPECT_EQ(Stored(0).Autoboot, c.stored);
  }
}

TEST_F(OptionsDialogsTest, OkWritesEverySettingToEveryDiskAndCancelNothing) {
  Start(2);
  const TBootOptions before = Stored(0);
  const auto edit = [](QDialog& dialog) {
    auto* time = Find<TTimeField>(dialog, "FTime");
    QTest::keyClick(time, Qt::Key_End);
    QTest::keyClick(time, Qt::Key_Backspace);
    QTest::keyClick(time, Qt::Key_Backspace);
    QTest::keyClicks(time, "7");
    Click(dialog, "FOldSelect2");
    Click(dialog, "FShowSelect");
    // And one by keyboard.
    Find<QWidget>(dialog, "FMBRChecksum")->setFocus();
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Space);
    // Both hot keys replaced: F5 and Alt+Q.
    auto* keys = Find<TFKeyBufEdit>(dialog, "FKeyBufEdit");
    keys->setFocus();
    QTest::keyClick(keys, Qt::Key_End);
    QTest::keyClick(keys, Qt::Key_Backspace);
    QTest::keyClick(keys, Qt::Key_Backspace);
    QTest::keyClick(keys, Qt::Key_F5);
    QTest::keyClick(keys, Qt::Key_Q, Qt::AltModifier);
    EXPECT_EQ(keys->text(), "<F5><Alt-Q>");
  };

  const auto track0 = Track0();
  Run(RunOptionsDialog, edit, "FBCancel");
  EXPECT_EQ(Track0(), track0) << "Cancel wrote to a disk";

  Run(RunOptionsDialog, [&](QDialog& dialog) {
    edit(dialog);
    // The status line names the new hot keys; the menu is hidden now.
    EXPECT_NE(Row(Preview(), screen::StatusRow).find("<F5> <Alt-Q> Show all"), std::string::npos)
        << Row(Preview(), screen::StatusRow);
    EXPECT_FALSE(Note().isEmpty());
  }, "FBOk");
  for (int disk = 0; disk < 2; ++disk) {
    SCOPED_TRACE(disk);
    TBootOptions expected = before;
    expected.Autoboot = 7;
    expected.OldSelect = true;
    expected.Hidden = true;
    expected.MBRChecksum = !before.MBRChecksum;
    expected.FirstHotKey = 0x3F00;
    expected.SecondHotKey = 0x1000;
    EXPECT_EQ(Stored(disk), expected) << "the text, colours and password pass through";
  }
}

// A key typed where the last showing left the insertion point must land among the two
// that are stored, even when there are fewer keys now.
TEST_F(OptionsDialogsTest, HotKeysAfterTheLastShowingKeepTheirPlace) {
  Start(1);
  Run(RunOptionsDialog, [](QDialog& dialog) {
    auto* keys = Find<TFKeyBufEdit>(dialog, "FKeyBufEdit");
    keys->setFocus();
    QTest::keyClick(keys, Qt::Key_End);
    EXPECT_EQ(keys->Cursor, 2);
  }, "FBCancel");
  TBootOptions options = Stored(0);
  options.FirstHotKey = 0x4400;
  options.SecondHotKey = 0;
  main->Document().SetOptions(options);
  Run(RunOptionsDialog, [](QDialog& dialog) {
    auto* keys = Find<TFKeyBufEdit>(dialog, "FKeyBufEdit");
    EXPECT_EQ(keys->text(), "<F10>");
    QTest::keyClick(keys, Qt::Key_F5);
    EXPECT_EQ(keys->text(), "<F10><F5>");
  }, "FBOk");
  EXPECT_EQ(Stored(0).FirstHotKey, 0x4400);
  EXPECT_EQ(Stored(0).SecondHotKey, 0x3F00);

  // Without any hot key the disk gets the one the boot manager falls back to, and the
  // picture said so beforehand.
  Run(RunOptionsDialog, [&](QDialog& dialog) {
    auto* keys = Find<TFKeyBufEdit>(dialog, "FKeyBufEdit");
    QTest::keyClick(keys, Qt::Key_End);
    QTest::keyClick(keys, Qt::Key_Backspace);
    QTest::keyClick(keys, Qt::Key_Backspace);
    EXPECT_EQ(keys->text(), "");
    EXPECT_NE(Row(Preview(), screen::StatusRow).find("<Ctrl-PrtSc> Show all"), std::string::npos);
  }, "FBOk");
  EXPECT_EQ(Stored(0).FirstHotKey, 0x7200);
  EXPECT_EQ(Stored(0).SecondHotKey, 0);
}

// ---- Colours ----

TEST_F(OptionsDialogsTest, ColorsShowTheFirstItemAndClearItsBlinkBitEvenWithoutAClick) {
  Start(2, [](TBootOptions& options) { options.Colors[screen::ColorMenuBorder] = 0x9E; });
  Run(RunColorsDialog, [&](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "TALVERIN Colors");
    auto* items = Find<QListWidget>(dialog, "FItems");
    ASSERT_EQ(items->count(), 13);
    EXPECT_EQ(items->item(5)->text(), "Passwort Box (Headline)");
    EXPECT_EQ(items->item(7)->text(), "Backgrund");
    EXPECT_EQ(items->currentRow(), 0);
    EXPECT_EQ(dialog.focusWidget(), items);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(Find<QAbstractButton>(dialog, QString("FGColor%1").arg(i))->text(), i == 0xE ? "FG" : "") << i;
    }
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(Find<QAbstractButton>(dialog, QString("BGColor%1").arg(i))->text(), i == 1 ? "BG" : "") << i;
    }
    auto* sample = Find<QLabel>(dialog, "FColorDisplay");
    EXPECT_EQ(sample->text(), "Text Text");
    EXPECT_EQ(sample->palette().color(QPalette::WindowText), TextModeColor(0xE));
    EXPECT_EQ(sample->palette().color(QPalette::Window), TextModeColor(1));
  }, "FBOk");
  for (int disk = 0; disk < 2; ++disk) {
    EXPECT_EQ(Stored(disk).Colors[screen::ColorMenuBorder], 0x1E) << disk;
    EXPECT_EQ(Stored(disk).Colors[screen::ColorUnused], 0xAB) << "byte 11 is no item's";
  }
}

// Each item changes its own attribute, by mouse or by keys; the picture shows the screen
// the attribute appears on, in the new colours.
TEST_F(OptionsDialogsTest, ColorsChangeTheItemsAttributeByMouseAndKeys) {
  struct Case {
    int item;
    std::function<void(QDialog&)> choose;
    int attribute;
    std::uint8_t expected;
    int column, row;  // a cell of the picture in that attribute
  };
  const auto clickPanels = [](int foreground, int background) {
    return [=](QDialog& dialog) {
      Click(dialog, QString("FGColor%1").arg(foreground));
      Click(dialog, QString("BGColor%1").arg(background));
    };
  };
  // Alt+F reaches the marked foreground panel, arrows move the mark; Alt+B the same for the
  // background.
  const auto byKeys = [](QDialog& dialog) {
    QTest::keyClick(&dialog, Qt::Key_F, Qt::AltModifier);
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Right);
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Down);
    QTest::keyClick(&dialog, Qt::Key_B, Qt::AltModifier);
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Left);
  };
  const std::vector<Case> cases = {
      {7, clickPanels(12, 3), screen::ColorBackground, 0x3C, 0, 0},
      {5, clickPanels(15, 0), screen::ColorPasswordHeader, 0x0F, screen::PasswordHeaderColumn + 1, screen::PasswordTop},
      // The text's default 0x4E: foreground E, right and down is F, then 4 + 4 = 8 is past
      // the last row and stays F; background 4, left is 3.
      {11, byKeys, screen::ColorText, 0x3F, 30, 11},
      {10, clickPanels(9, 7), screen::ColorTime, 0x79, screen::CountdownColumn, screen::StatusRow},
  };
  Start(1, [](TBootOptions& options) { options.Autoboot = 20; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    const TBootOptions before = Stored(0);
    Run(RunColorsDialog, [&](QDialog& dialog) {
      auto* items = Find<QListWidget>(dialog, "FItems");
      items->setFocus();
      for (int i = 0; i < c.item; ++i) QTest::keyClick(items, Qt::Key_Down);
      ASSERT_EQ(items->currentRow(), c.item);
      c.choose(dialog);
      const TextCell cell = Preview().At(c.column, c.row);
      EXPECT_EQ(cell.Attribute, c.expected) << Row(Preview(), c.row);
    }, "FBOk");
    TBootOptions expected = before;
    // Selecting an item on the way clears the blink bits of the items passed.
    for (int i = 0; i <= c.item; ++i) expected.Colors[TFColors::ItemAttribute(i)] &= 0x7F;
    expected.Colors[c.attribute] = c.expected;
    EXPECT_EQ(Stored(0).Colors, expected.Colors);
  }
}

TEST_F(OptionsDialogsTest, HelpOpensEachDialogsTopic) {
  Start(1);
  using Entry = void (*)(TFMain&);
  for (const auto& [entry, topic] :
       {std::pair<Entry, int>{RunOptionsDialog, 531}, std::pair<Entry, int>{RunColorsDialog, 532}}) {
    ui.HelpTopics.clear();
    Run(entry, [](QDialog& dialog) { Click(dialog, "FBHelp"); }, "FBCancel");
    EXPECT_EQ(ui.HelpTopics, std::vector<int>{topic});
  }
}

TEST_F(OptionsDialogsTest, ColorsCancelWritesNothing) {
  Start(1);
  const auto track0 = Track0();
  Run(RunColorsDialog, [](QDialog& dialog) {
    Click(dialog, "FGColor3");
    Click(dialog, "BGColor5");
  }, "FBCancel");
  EXPECT_EQ(Track0(), track0);
}

}  // namespace
}  // namespace talverin::testing
