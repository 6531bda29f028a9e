// Copies one partition of a disk image to a partition file or back through the partition
// transfer, one step per sector as the progress dialog drives it:
//   partition_copy_driver save|load IMAGE FIRST_SECTOR SECTOR_COUNT FILE
// The image becomes disk 0x80; the disk library is found beside this program.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "disk/disk_access.h"
#include "model/partition_transfer.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s save|load IMAGE FIRST_SECTOR SECTOR_COUNT FILE\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  if (mode != "save" && mode != "load") {
    std::fprintf(stderr, "%s: the mode is save or load, not %s\n", argv[0], argv[1]);
    return 2;
  }
  setenv("TALVERIN_DISKS", argv[2], 1);
  setenv("TALVERIN_FLOPPIES", "", 1);
  talverin::InitDiskAccess(talverin::ProgramDirectory());
  if (!talverin::DrivePresent(0x80)) {
    std::fprintf(stderr, "%s: %s is not usable as a disk\n", argv[0], argv[2]);
    return 1;
  }

  const std::int32_t first = static_cast<std::int32_t>(std::strtol(argv[3], nullptr, 10));
  const std::int32_t count = static_cast<std::int32_t>(std::strtol(argv[4], nullptr, 10));
  const talverin::TPartitionRow row{false, first, first + count - 1, 0x83, ""};
  talverin::TPartitionTransferSlot slot;
  std::int32_t steps = 0;
  if (!slot.OpenTransfer(0x80, row, argv[5], mode == "save", steps)) {
    std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[5]);
    return 1;
  }
  std::int32_t failed = 0;
  for (std::int32_t i = 0; i < steps; ++i) {
    if (!slot.TransferStep()) ++failed;
  }
  if (!slot.CloseTransfer() || failed != 0) {
    std::fprintf(stderr, "%s: %d of %d steps failed\n", argv[0], failed, steps);
    return 1;
  }
  return 0;
}
