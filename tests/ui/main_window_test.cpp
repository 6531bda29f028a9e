// The main window over real images: the start-up checks in their order, the enable rules,
// and the install, uninstall and master-boot-record flows, with every box answered by a
// script and the disks checked afterwards with the command line and sfdisk.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "ui/main_window.h"
#include "ui/table_window.h"
#include "ui_test_support.h"

namespace talverin::testing {
namespace {

constexpr const char* TwoPartitions = "label: dos\nstart=2048, size=20M, type=6, bootable\nsize=10M, type=b\n";

class MainWindowTest : public ::testing::Test {
 protected:
  TempDir dir;
  ScriptedUi ui;
};

TEST_F(MainWindowTest, StartupOnAPlainDiskShowsInfoOffersInstallAndOpensTheMbrTable) {
  const auto disk = MakeDisk(dir / "a.img", 64, TwoPartitions);
  StartOn({disk}, dir.path());
  TFMain main;
  ui.Answer({ResultNo});  // no installation now
  EXPECT_TRUE(main.StartupChecks());
  ASSERT_EQ(ui.DialogsShown.size(), 1u);
  EXPECT_EQ(ui.DialogsShown[0], "FAbout");
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, "The bootmanager TALVERIN is not installed. Would you like to install him now ?");
  ASSERT_NE(main.FindTableWindow(TableKind::Mbr, 0x80), nullptr);
  EXPECT_TRUE(main.Command("MBInstall")->isEnabled());
  EXPECT_FALSE(main.Command("MBUninstall")->isEnabled());
}

}  // namespace
}  // namespace talverin::testing
