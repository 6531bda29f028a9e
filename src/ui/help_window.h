// The online help: the HTML manual "VEZev.hlp" beside the program, shown in a help window
// of the program at a topic number.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace talverin {

inline constexpr int HelpContents = 0;

// Opens (or brings forward) the help window at `topic`; HelpContents shows the contents.
void ShowHelp(int topic);

// The help window while it is open, else none.
QWidget* HelpWindow();

// Where the manual is looked for: beside the program, then the source tree's copy.
QString HelpFilePath();

// Tests record which topics were asked for instead of opening the window.
using HelpHandler = std::function<void(int topic)>;
void SetHelpHandler(HelpHandler handler);

}  // namespace talverin
