// The transfer dialog over a real image: a FAT partition saved to a file and loaded back
// with the progress shown, stopped halfway, files that cannot be opened, created, written
// or that end early, and the program staying usable while it copies.
#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "ui/dialogs/transfer_dialog.h"
#include "ui/main_window.h"
#include "ui/table_window.h"
#include "ui_test_support.h"

namespace talverin::testing {
namespace {

// These must match the sfdisk script in SetUp: the partition starts at sector 2048 and spans 16384
// sectors of 512 bytes, so kBytes is 8,388,608.
constexpr std::int32_t kFirst = 2048;
constexpr std::int32_t kSectors = 16384;  // 8 MiB
constexpr std::uint64_t kBytes = std::uint64_t{kSectors} * 512;

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 32 MiB image with one type 6 partition at sector 2048, which mkfs.fat formats in place;
    // its last argument counts 1 KiB blocks, so 8192 covers all 16384 sectors.
    image = MakeDisk(dir / "disk.img", 32, "label: dos\nstart=2048, size=16384, type=6\n");
    const auto made = RunCommand("mkfs.fat -F 16 -s 1 --offset=2048 -n PAYLOAD " + Quote(image.string()) + " 8192");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // Start-up runs before the main window is built, so the window's document already holds the
    // image's MBR, whose first table is used below.
    StartOn({image}, dir.path());
    main = std::make_unique<TFMain>();
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    transfer = &main->TransferDialog();
    // Every test copies row 0 of the first MBR table, the one partition made above.
    transfer->Table = main->Document().MbrTables[0].get();
    transfer->RowIndex = 0;
    bar = Find<QProgressBar>(*transfer, "FProgressBar");
    // The bar's values are collected for the whole test, across transfers, unless a test clears
    // them.
    QObject::connect(bar, &QProgressBar::valueChanged, [this](int value) { values.push_back(value); });
  }

  // Reads the image afresh and returns only the partition's bytes, from byte 1,048,576 (2048 ×
  // 512).
  std::vector<std::uint8_t> Partition() const {
    const auto bytes = ReadFileBytes(image);
    return {bytes.begin() + kFirst * 512, bytes.begin() + kFirst * 512 + static_cast<std::ptrdiff_t>(kBytes)};
  }
  // Overwrites the whole partition with one byte value, so a later load can be seen to restore the
  // saved contents.
  void FillPartition(std::uint8_t value) const {
    auto bytes = ReadFileBytes(image);
    std::fill_n(bytes.begin() + kFirst * 512, kBytes, value);
    WriteFileBytes(image, bytes);
  }
  // Direction 1 saves the partition to the file and 0 loads it; the file is queued for the next
  // file dialog.
  bool Run(int direction, const std::filesystem::path& file) {
    transfer->Direction = direction;
    ui.ChooseFiles({file});
    return transfer->RunTransfer();
  }

  TempDir dir;
  ScriptedUi ui;
  std::filesystem::path image;
  std::unique_ptr<TFMain> main;
  TFTransfer* transfer = nullptr;
  QProgressBar* bar = nullptr;
  std::vector<int> values;
};

TEST_F(TransferTest, SavesAPartitionWithItsProgressAndLoadsItBack) {
  const auto file = dir / "payload.par";
  QString label;
  // The label is read only while the dialog is shown, so it keeps the text seen during the copy,
  // not after the dialog closes.
  QObject::connect(bar, &QProgressBar::valueChanged, [&](int) {
    if (transfer->isVisible()) label = Find<QLabel>(*transfer, "FLProgressBar")->text();
  });
  const auto partition = Partition();
  ASSERT_TRUE(Run(1, file));
  ASSERT_EQ(ui.FileRequests.size(), 1u);
  EXPECT_EQ(ui.FileRequests[0], (FileRequest{true, "Save partition", "Partition (*.par)|*.par", "Normal.par", "par", 370}));
  EXPECT_EQ(transfer->windowTitle(), "Continious");
  EXPECT_EQ(label, "Saving partition in a file...");
  EXPECT_FALSE(transfer->isVisible());
  EXPECT_TRUE(ui.Messages.empty());
  // The bar only moves forward, one percent at a time, up to 99.
  ASSERT_FALSE(values.empty());
  for (std::size_t i = 1; i < values.size(); ++i) EXPECT_EQ(values[i], values[i - 1] + 1) << i;
  EXPECT_EQ(values.back(), 99);
  // The saved file holds exactly the partition's bytes, and a read-only fsck.fat finds a valid FAT
  // file system in it without any disk offset.
  EXPECT_EQ(ReadFileBytes(file), partition);
  const auto checked = RunCommand("fsck.fat -n " + Quote(file.string()));
  EXPECT_EQ(checked.exitCode, 0) << checked.output;

  // 0xE5 everywhere wipes the file system, so the equality below holds only if the load writes
  // every sector back.
  FillPartition(0xE5);
  values.clear();
  ASSERT_TRUE(Run(0, file));
  ASSERT_EQ(ui.FileRequests.size(), 2u);
  EXPECT_EQ(ui.FileRequests[1], (FileRequest{false, "Open partition", "Partition (*.par)|*.par", "", "par", 360}));
  EXPECT_EQ(label, "Opening partition from a file...");
  EXPECT_EQ(values.front(), 0);  // a new copy starts from an empty bar
  EXPECT_EQ(values.back(), 99);
  EXPECT_EQ(Partition(), partition);
  EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(TransferTest, StoppingHalfwayLeavesTheRecordsCopiedUpToTheNextCheck) {
  struct Case {
    const char* name;
    std::function<void(TFTransfer&)> stop;
  };
  const Case cases[] = {
      {"Cancel button", [](TFTransfer& dialog) { QTest::mouseClick(Find<QPushButton>(dialog, "FBCancel"), Qt::LeftButton); }},
      {"Esc", [](TFTransfer& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool stopped = false;
    // The user's key or click waits in the queue until the copy looks at its messages.
    const auto connection = QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
      if (value == 50 && !stopped) {
        stopped = true;
        QTimer::singleShot(0, [&] { c.stop(*transfer); });
      }
    });
    const auto file = dir / "half.par";
    EXPECT_FALSE(Run(1, file));
    // The lambda refers to this case's locals, so its connection must go before the next case, or
    // later bar updates would touch them.
    QObject::disconnect(connection);
    // 50 % is reached at sector 8192; Cancel is looked at with sector 8200, after its copy.
    EXPECT_EQ(std::filesystem::file_size(file), 8201u * 512);
    EXPECT_FALSE(transfer->isVisible());
    EXPECT_TRUE(ui.Messages.empty());
  }
}

TEST_F(TransferTest, FilesThatCannotBeReadOrWrittenWholeAreReported) {
  // Taken once, before any case, so every case compares with the untouched partition.
  const auto partition = Partition();
  const auto shortFile = dir / "short.par";
  WriteFileBytes(shortFile, std::vector<std::uint8_t>(100 * 512, 0x5A));
  struct Case {
    const char* name;
    int direction;
    std::filesystem::path file;
    QString message;
    std::int32_t sectorsLoaded;
  };
  std::vector<Case> cases = {
      {"missing file", 0, dir / "missing.par", "The file " + QString::fromStdString((dir / "missing.par").string()) +
                                                   " could not be opened. Nothing has been loaded.", 0},
      {"missing folder", 1, dir / "no" / "x.par", "The file " + QString::fromStdString((dir / "no" / "x.par").string()) +
                                                      " could not be created. Nothing has been saved.", 0},
  };
  // Added only where the device exists; writes to it fail, which the save must report as
  // incomplete.
  if (std::filesystem::exists("/dev/full")) {
    cases.push_back({"device that is full", 1, "/dev/full", "The file /dev/full could not be written completely.", 0});
  }
  // Last: it changes the partition.
  cases.push_back({"file shorter than the partition", 0, shortFile,
                   "The file " + QString::fromStdString(shortFile.string()) +
                       " ends before the partition: 100 of 16384 sectors have been loaded, the others are unchanged.",
                   100});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.Messages.clear();
    EXPECT_FALSE(Run(c.direction, c.file));
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, c.message);
    EXPECT_EQ(ui.Messages[0].Kind, MessageKind::Error);
    EXPECT_FALSE(transfer->isVisible());
    EXPECT_FALSE(transfer->IsRunning());
    // Only the short file changes the partition: its first 100 sectors, 51,200 bytes, become 0x5A;
    // the other cases expect it unchanged.
    auto expected = partition;
    std::fill_n(expected.begin(), c.sectorsLoaded * 512, 0x5A);
    EXPECT_TRUE(Partition() == expected);
  }
}

TEST_F(TransferTest, TheProgramStaysUsableWhileItCopiesButKeepsTheTableAndTheDialog) {
  main->OpenTableWindow(TableKind::Mbr, 0x80);
  TFTable* window = main->FindTableWindow(TableKind::Mbr, 0x80);
  ASSERT_NE(window, nullptr);
  window->SelectRow(0);
  bool handled = false;
  // The zero timer fires only once the copy started by the trigger below processes events, so
  // these checks run in the middle of the copy.
  QTimer::singleShot(0, [&] {
    handled = true;
    EXPECT_TRUE(transfer->IsRunning());
    EXPECT_TRUE(transfer->isVisible());
    // A second copy is not started, and the window of the table being copied stays.
    main->Command("MFSavePart")->trigger();
    EXPECT_EQ(ui.FileRequests.size(), 1u);
    EXPECT_FALSE(window->CloseWithQuestion());
    // Nor does a close that drops changes: the window stays the table's window.
    EXPECT_FALSE(window->CloseWithoutSaving());
    EXPECT_EQ(main->FindTableWindow(TableKind::Mbr, 0x80), window);
  });
  ui.ChooseFiles({dir / "busy.par"});
  main->Command("MFSavePart")->trigger();
  // handled being true proves the checks ran before trigger returned, during the copy, which still
  // wrote the full 8 MiB.
  EXPECT_TRUE(handled);
  EXPECT_EQ(std::filesystem::file_size(dir / "busy.par"), kBytes);
  ASSERT_EQ(ui.FileRequests.size(), 1u);
  EXPECT_EQ(ui.FileRequests[0].Title, "Save partition");

  // Loading asks first; only Yes goes on to the file dialog.
  ui.Answer({ResultNo});
  main->Command("MFOpenPart")->trigger();
  EXPECT_EQ(ui.FileRequests.size(), 1u);
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text,
            "Do you really want to reload the partition? (All data on the partition will be destroyed!)");
  EXPECT_EQ(ui.Messages[0].Kind, MessageKind::Confirmation);
  ui.Answer({ResultYes});
  // After Yes the open dialog is asked for, but no file is queued, so the chooser returns nullopt
  // and nothing is loaded.
  main->Command("MFOpenPart")->trigger();
  ASSERT_EQ(ui.FileRequests.size(), 2u);
  EXPECT_EQ(ui.FileRequests[1].Title, "Open partition");
  // With no copy running, the table window may close again.
  EXPECT_TRUE(window->CloseWithQuestion());
}

}  // namespace
}  // namespace talverin::testing
