// The messages that name a hard disk: each is composed of four pieces and the disk's ordinal,
// and leaves the disk out on a machine with one hard disk.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "disk/disk_access.h"

namespace talverin {

enum MessageId {
  MsgCodeModified,
  MsgMbrTableErrors,
  MsgBackupMbr,
  MsgOtherBootManager,
  MsgNoSpace,
  MsgOlderVersion,
  MsgTooManyPartitions,
  MsgInstallNow,
  MsgIsInstalled,
  MsgIsNotInstalled,
  MsgInstalled,
  MsgUninstalled,
  MsgProtected,
  MsgDeleted,
  MsgDeleteAll,
  MsgMbrInitialized,
  MsgNotInstalled,
  MsgAlreadyInstalled,
  MsgCannotInstall,
  MsgCannotUninstall,
  TitleMbrTable,
  TitleBootManagerTable,
  TitleExtendedTable,
  MsgMbrTableModified,
  MsgBootManagerTableModified,
  // The program's own messages, composed like the catalogue's.
  MsgCannotInstallGpt = 25,
  MsgCannotInstallTrackInUse,
  MsgTableNotWritten,
  MsgExtendedNotAligned,
};

// The catalogue, and the program's own messages after it.
inline constexpr int MessageCount = 25;
inline constexpr int OwnMessageCount = 4;
inline constexpr std::size_t MessagePieceMaxLength = 130;

// Head + Before + ordinal + " " + After + Tail, or Head + Tail with the single-disk wording.
struct TComposedMessage {
  std::string_view Head;
  std::string_view Before;
  std::string_view After;
  std::string_view Tail;
};

// Indexed by MessageId; OEM text.
extern const std::array<TComposedMessage, MessageCount> MessageCatalogue;
// Indexed by MessageId - MessageCount.
extern const std::array<TComposedMessage, OwnMessageCount> OwnMessages;

// "1st" .. "4th" for the disks 0x80 .. 0x83.
std::string_view DiskOrdinal(DriveNumber disk);

// The message for `disk`, in OEM form. Without the single-disk wording `disk` must be a hard
// disk 0x80..0x83 (FatalError 201 otherwise); with it the disk is not looked at.
std::string DiskMessage(MessageId message, DriveNumber disk);

// Process-wide; cleared by InitTexts, set at start-up when exactly one hard disk is present.
void SetSingleDiskWording(bool singleDisk);
bool SingleDiskWording();

// Start-up of the texts: the single-disk wording is cleared and the usage text is fixed up
// for the program as the user started it (`programPath`: argv[0], UTF-8).
void InitTexts(std::string_view programPath);

}  // namespace talverin
