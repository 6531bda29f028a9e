// Where the program's OEM texts meet Qt: message texts, captions with mnemonics, and typed
// text going back to OEM bytes.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace talverin {

// A text shown as it is (message boxes, list cells, labels without mnemonics).
QString WindowText(std::string_view oemText);
// A caption of a menu item, button or label: "~F~ile" becomes "&File", and a literal "&"
// is doubled so that Qt does not take it for a mnemonic.
QString Caption(std::string_view oemText);
// "~1~st Harddisk" for disk 0x80: the ordinal's digit is the mnemonic.
std::string HarddiskCaption(std::uint8_t disk);
// What the user typed, as OEM bytes.
std::string OemText(const QString& windowText);

}  // namespace talverin
