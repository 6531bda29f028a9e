// Conversion between the program's texts (OEM bytes, code page 437, "~" around an accelerator
// letter) and the UTF-8 texts of windows and terminals.
#pragma once

#include <string>
#include <string_view>

namespace talverin {

// For a window: the first "~x~" becomes "&x", then the bytes become UTF-8. The byte 0xF9 is
// shown as U+00B7 (the middle dot of the bootimage table) and 0xFA as U+2219, so every byte
// comes back unchanged through ToOemText.
std::string ToWindowText(std::string_view oemText);

// From a window: the first "&x" (x not a space) becomes "~x~", then the UTF-8 text becomes OEM
// bytes, one byte for each character. A character that code page 437 lacks, and each broken
// UTF-8 sequence, becomes "?".
std::string ToOemText(std::string_view windowText);

// For the terminal and back: the same conversion without the accelerator rules.
std::string ToConsoleText(std::string_view oemText);
std::string FromConsoleText(std::string_view utf8Text);

}  // namespace talverin
