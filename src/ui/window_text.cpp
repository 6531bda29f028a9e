/*
 * Converts between the program's OEM byte texts and Qt strings through the console and window
 * conversions of the text module.
 */
#include "ui/window_text.h"

#include "text/messages.h"
#include "text/oem_text.h"

namespace talverin {

QString WindowText(std::string_view oemText) { return QString::fromStdString(ToConsoleText(oemText)); }

QString Caption(std::string_view oemText) {
  std::string doubled;
  doubled.reserve(oemText.size());
  for (const char c : oemText) {
    doubled += c;
    // "A&B" becomes "A&&B", which Qt shows as a plain "&".
    if (c == '&') doubled += '&';
  }
  return QString::fromStdString(ToWindowText(doubled));
}

std::string HarddiskCaption(std::uint8_t disk) {
  const std::string ordinal(DiskOrdinal(disk));
  // An ordinal of "1st" gives "~1~st Harddisk".
  return "~" + ordinal.substr(0, 1) + "~" + ordinal.substr(1) + " Harddisk";
}

std::string OemText(const QString& windowText) { return FromConsoleText(windowText.toStdString()); }

}  // namespace talverin
