/*
 * Composes the messages that name a hard disk from two constant tables of four pieces each: the
 * catalogue, then the program's own messages after it. DiskMessage picks the table by MessageId.
 * It then either puts the disk's ordinal between the middle pieces or, while the process-wide
 * single-disk flag is set, joins only the first and last pieces. InitTexts clears that flag at
 * start-up, and a later SetSingleDiskWording call can turn it on.
 */
#include "text/messages.h"

#include <atomic>

#include "disk/fatal_error.h"
#include "text/usage_text.h"

namespace talverin {

// The entries must follow MessageId in order, since DiskMessage indexes by the enum value. An
// empty Before and After lets the ordinal follow Head directly, as in "The 1st harddisk has been
// protected."
constexpr std::array<TComposedMessage, MessageCount> MessageCatalogue = {{
    {"The bootstrap program ", "on the ", "harddisk ", "was modified by another program! Repair?"},
    {"The master boot record partitiontable ", "of the ", "harddisk ", "contains errors! Please correct them!"},
    {"Would you like to backup the master boot record ", "of the ", "harddisk ",
     "so that you can restore the system later on?"},
    {"On the ", "", "", "harddisk there is possible an other bootmanager installed. Still Install?"},
    {"The ", "", "", "harddisk does not have enough space to install TALVERIN!"},
    {"The ", "", "", "harddisk contains an older version of TALVERIN!\r\nUpdate?"},
    {"There are more than 4 partitions", " on the ", "harddisk", ". Uninstalling is therefore impossible!)"},
    {"The bootmanager TALVERIN is not installed", " on ", "harddisk", ". Would you like to install him now ?"},
    {"TALVERIN is installed", " on the ", "harddisk", "."},
    {"TALVERIN is not installed", " on the ", "harddisk", "."},
    {"TALVERIN has been installed", " on the ", "harddisk", "."},
    {"TALVERIN has been uninstalled", " on the ", "harddisk", "."},
    {"The ", "", "", "harddisk has been protected."},
    {"The ", "", "", "harddisk has been deleted."},
    {"Should the entire ", "", "", "harddisk be deleted? (Y/N) "},
    {"The bootstrap in the master boot record ", "on the ", "harddisk ", "has been initialized."},
    {"TALVERIN is not installed", " on the ", "harddisk", "!"},
    {"TALVERIN is already installed", " on the ", "harddisk", "."},
    {"TALVERIN cannot be installed", " on the ", "harddisk", "."},
    {"TALVERIN cannot be uninstalled", " on the ", "harddisk", "."},
    {"Master Boot Record Partitiontable", "  (", "harddisk)", ""},
    {"TALVERIN Partitiontable", "  (", "harddisk)", ""},
    {"Extended Partitiontable", "  (", "harddisk)", ""},
    {"Data of the master boot record partitiontable ", "(", "harddisk) ", "has been modified. Save?"},
    {"Data of the TALVERIN partitiontable ", "(", "harddisk) ", "has been modified. Save?"},
}};

// Reached by MessageId minus MessageCount, so MsgCannotInstallGpt (25) is entry 0 and
// MsgExtendedNotAligned (28) is entry 3.
constexpr std::array<TComposedMessage, OwnMessageCount> OwnMessages = {{
    {"TALVERIN cannot be installed", " on the ", "harddisk",
     ". The disk is partitioned with a GUID partition table (GPT), which TALVERIN would overwrite."},
    {"TALVERIN cannot be installed", " on the ", "harddisk",
     ". A partition begins in the first 17 sectors, which TALVERIN needs for itself."},
    {"The partitiontable", " on the ", "harddisk",
     " cannot be written: an extended partition table would lie inside a partition. Nothing has been written."},
    {"The extended partitiontable", " on the ", "harddisk",
     " cannot be shown: its tables do not start at cylinder boundaries (another program wrote them). Nothing was"
     " changed."},
}};

namespace {

// Evaluated at compile time: any piece longer than MessagePieceMaxLength makes the static_assert
// below fail the build.
template <std::size_t Count>
consteval bool PiecesFit(const std::array<TComposedMessage, Count>& messages) {
  for (const TComposedMessage& message : messages) {
    for (const std::string_view piece : {message.Head, message.Before, message.After, message.Tail}) {
      if (piece.size() > MessagePieceMaxLength) return false;
    }
  }
  return true;
}
static_assert(PiecesFit(MessageCatalogue) && PiecesFit(OwnMessages));

constexpr std::array<std::string_view, HarddiskCount> Ordinals = {"1st", "2nd", "3rd", "4th"};

// Atomic, so a setter and a reader on different threads do not race; it starts cleared.
std::atomic<bool> singleDiskWording = false;

}  // namespace

std::string_view DiskOrdinal(DriveNumber disk) {
  if (disk < FirstHarddisk || disk > LastPossibleHarddisk) {
    FatalError(fatal::InvalidDriveOrRow, "no ordinal for drive " + DriveName(disk));
  }
  return Ordinals[disk - FirstHarddisk];
}

std::string DiskMessage(MessageId message, DriveNumber disk) {
  // Valid values run from 0 to 28 across both tables; anything outside that range is reported
  // through FatalError.
  if (message < 0 || message >= MessageCount + OwnMessageCount) {
    FatalError(fatal::InvalidDriveOrRow, "no message " + std::to_string(static_cast<int>(message)));
  }
  const TComposedMessage& pieces =
      message < MessageCount ? MessageCatalogue[message] : OwnMessages[message - MessageCount];
  // For MsgIsInstalled on the second hard disk this builds "TALVERIN is installed" + " on the " +
  // "2nd" + " " + "harddisk" + "."; with the single-disk wording only "TALVERIN is installed."
  // remains.
  std::string text(pieces.Head);
  // With the single-disk wording DiskOrdinal is never called, so the drive number goes unchecked.
  if (!singleDiskWording) {
    text += pieces.Before;
    text += DiskOrdinal(disk);
    text += ' ';
    text += pieces.After;
  }
  text += pieces.Tail;
  return text;
}

void SetSingleDiskWording(bool singleDisk) { singleDiskWording = singleDisk; }

bool SingleDiskWording() { return singleDiskWording; }

void InitTexts(std::string_view programPath) {
  // Clearing first keeps a wording set earlier in the process from carrying over.
  SetSingleDiskWording(false);
  FixUpUsageText(UsagePrefix(programPath));
}

}  // namespace talverin
