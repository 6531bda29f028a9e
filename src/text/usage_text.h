// The command-line usage text, with the program's own path in front of its synopsis.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace talverin {

inline constexpr int UsageLineCount = 29;
inline constexpr int UsageSynopsisLine = 2;      // the line the prefix goes in front of
inline constexpr int UsageLastAlignedLine = 6;   // lines 3..6 are indented under it

// The lines as written, before the fix-up (OEM text).
extern const std::array<std::string_view, UsageLineCount> UsageLines;

// The prefix for the synopsis: the program as the user typed it to start it (argv[0]: its
// directory, as given, and its name), or its full path when argv[0] is empty; OEM text.
std::string UsagePrefix(std::string_view programPath);

// The lines with `prefix` in front of the synopsis and lines 3..6 indented by its length.
// Lines are never cut: a long path would otherwise cut switches off the synopsis.
std::array<std::string, UsageLineCount> FixedUpUsageText(std::string_view prefix);

// The process's usage text: the lines as written until FixUpUsageText runs (once, at
// start-up; running it again starts from the lines as written).
const std::array<std::string, UsageLineCount>& UsageText();
void FixUpUsageText(std::string_view prefix);

}  // namespace talverin
