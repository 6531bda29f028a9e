// The 21 pictures of the tool bar, drawn at run time: no picture files to install, and sharp
// at any scale.
#pragma once

#include <QIcon>

namespace talverin {

inline constexpr int ToolIconCount = 21;

// 0 open, 1 save, 2 add, 3 edit, 4 delete, 5 activate, 6 extended table, 7..10 install on
// disk 1..4, 11 bootimage table, 12..15 partition table of disk 1..4, 16 opening text,
// 17 settings, 18 colours, 19 password, 20 help.
QIcon ToolIcon(int index);

// The program's own icon (a disk with the boot menu).
QIcon ProgramIcon();

}  // namespace talverin
