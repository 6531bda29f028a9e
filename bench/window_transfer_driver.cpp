// Copies partition 1 of a disk image to a partition file or back through the transfer
// dialog of the window mode, on Qt's offscreen platform, with the file dialog answered by
// the command line:
//   window_transfer_driver save|load IMAGE FILE [bare]
// The image becomes disk 0x80; the disk library is found beside this program. Prints the
// seconds RunTransfer took (the copy with its progress bar and message handling, without
// the start of Qt). With "bare" the same table model copies in the same kind of process,
// one step per sector, without the dialog: the difference is what the dialog costs.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "disk/disk_access.h"
#include "tables/partition_table.h"
#include "ui/dialogs/transfer_dialog.h"
#include "ui/file_chooser.h"
#include "ui/message_dialog.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5 || (std::string(argv[1]) != "save" && std::string(argv[1]) != "load") ||
      (argc == 5 && std::string(argv[4]) != "bare")) {
    std::fprintf(stderr, "usage: %s save|load IMAGE FILE [bare]\n", argv[0]);
    return 2;
  }
  const bool save = std::string(argv[1]) == "save";
  const bool bare = argc == 5;
  const std::string file = argv[3];
  setenv("TALVERIN_DISKS", argv[2], 1);
  setenv("TALVERIN_FLOPPIES", "", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The offscreen platform's notes about what it cannot do would clutter the tables.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", text.toUtf8().constData());
  });
  QApplication application(argc, argv);
  talverin::InitDiskAccess(talverin::ProgramDirectory());
  if (!talverin::DrivePresent(0x80)) {
    std::fprintf(stderr, "%s: %s is not usable as a disk\n", argv[0], argv[2]);
    return 1;
  }

  bool diskWritten = false;
  const talverin::TDiskGeometry geometry = talverin::GetGeometry(0x80);
  talverin::TPartitionTable table(talverin::TableKind::Mbr, diskWritten, geometry.TotalSectors - 1,
                                  geometry.SectorsPerTrack, 0x80);
  talverin::SetFileChooserHandler([&](const talverin::FileRequest&) { return std::filesystem::path(file); });
  int failures = 0;
  talverin::SetMessageDialogHandler([&](const QString& text, talverin::MessageKind, unsigned) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    ++failures;
    return talverin::ResultOk;
  });

  talverin::TFTransfer dialog;
  dialog.Table = &table;
  dialog.RowIndex = 0;
  dialog.Direction = save ? 1 : 0;
  // In the program the main window has painted before any copy starts, so fonts and style
  // are loaded: paint the dialog once first, in both modes, so that the time is the copy's.
  dialog.show();
  QApplication::processEvents();
  dialog.hide();
  const auto start = std::chrono::steady_clock::now();
  bool copied = true;
  if (bare) {
    std::int32_t sectors = 0;
    copied = table.OpenTransfer(0, file, save, sectors);
    for (std::int32_t step = 0; copied && step < sectors; ++step) copied = table.TransferStep();
    if (!table.CloseTransfer()) copied = false;
  } else {
    copied = dialog.RunTransfer();
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::printf("%.6f\n", seconds.count());
  return copied && failures == 0 ? 0 : 1;
}
