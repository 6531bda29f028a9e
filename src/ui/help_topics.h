// The topics of the manual that the windows open. Each is an anchor "topic-NNN" in
// help/manual.html; the numbers are the ones the program has always used, so that help
// files and the program agree.
#pragma once

namespace talverin::help_topic {

inline constexpr int CommandLine = 230;
inline constexpr int OpenFile = 360;  // every open dialog of a table, partition or text
inline constexpr int SaveFile = 370;  // every save dialog of a table, partition or text
inline constexpr int OpenMbr = 400;
inline constexpr int SaveMbr = 410;
inline constexpr int PartitionEditor = 420;
inline constexpr int PartitionType = 430;
inline constexpr int BootimageEditor = 440;
inline constexpr int Security = 450;
inline constexpr int KeyboardBuffer = 460;
inline constexpr int PositionsMbr = 461;
inline constexpr int ExtendedTable = 462;
inline constexpr int Install = 463;
inline constexpr int Uninstall = 464;
inline constexpr int BootManagerTable = 465;
inline constexpr int BootimageTable = 520;
inline constexpr int OpeningText = 530;  // also the progress of a partition transfer
inline constexpr int Settings = 531;
inline constexpr int Colors = 532;
inline constexpr int Password = 533;
inline constexpr int MbrTable = 534;

inline constexpr int All[] = {
    CommandLine,      OpenFile,       SaveFile,       OpenMbr,      SaveMbr,       PartitionEditor, PartitionType,
    BootimageEditor,  Security,       KeyboardBuffer, PositionsMbr, ExtendedTable, Install,         Uninstall,
    BootManagerTable, BootimageTable, OpeningText,    Settings,     Colors,        Password,        MbrTable};

}  // namespace talverin::help_topic
