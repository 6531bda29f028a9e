/*
 * Converts between code page 437 bytes and UTF-8 through a 256-entry table built once from the
 * system's iconv. In that table U+00B7 is moved onto byte 0xF9, and each code point maps back to
 * exactly one byte. Window text also turns the tilde accelerator marks into an ampersand and back,
 * while console text uses the plain byte conversion. Building the table throws std::runtime_error
 * when iconv lacks the code page or yields one character for two bytes.
 */
#include "text/oem_text.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace talverin {
namespace {

constexpr char32_t MiddleDot = 0x00B7;
constexpr std::uint8_t OemMiddleDot = 0xF9;  // the dot of the bootimage table's partition map
constexpr char ReplacementByte = '?';

// Code page 437 as glibc's iconv has it, with one change: 0xF9 is U+00B7, and the byte that
// iconv gives U+00B7 takes 0xF9's code point instead, so the table stays one to one.
struct CodePage437 {
  // unicode is indexed by OEM byte, utf8 holds that code point already encoded, and oem is the
  // reverse lookup from code point to byte.
  std::array<char32_t, 256> unicode{};
  std::array<std::string, 256> utf8;
  std::unordered_map<char32_t, std::uint8_t> oem;
};

// Standard UTF-8 encoding: for U+00B7 the two-byte branch gives 0xC0 | 0x02 = 0xC2, then 0x80 |
// 0x37 = 0xB7.
void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | codePoint >> 6);
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | codePoint >> 12);
    out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | codePoint >> 18);
    out += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

char32_t ConvertWithIconv(iconv_t converter, std::uint8_t byte) {
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[8] = {};
  char* inPointer = in;
  char* outPointer = reinterpret_cast<char*>(out);
  std::size_t inLeft = 1;
  std::size_t outLeft = sizeof out;
  // Resets the converter's state so that no earlier byte affects this one.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  // Exactly four output bytes make one UTF-32 code unit; any other count is treated as a failure.
  if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1) ||
      sizeof out - outLeft != 4) {
    throw std::runtime_error("iconv cannot convert byte " + std::to_string(byte) + " of code page 437");
  }
  // UTF-32LE puts the lowest byte first, so the bytes are put back together in that order.
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24);
}

CodePage437 BuildCodePage() {
  CodePage437 page;
  const iconv_t converter = iconv_open("UTF-32LE", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error("iconv has no conversion from code page 437 (glibc gconv modules missing?)");
  }
  for (int byte = 0; byte < 256; ++byte) page.unicode[byte] = ConvertWithIconv(converter, static_cast<std::uint8_t>(byte));
  iconv_close(converter);

  for (int byte = 0; byte < 256; ++byte) {
    // Whatever byte iconv gave U+00B7 takes 0xF9's old code point before 0xF9 takes U+00B7, so no
    // code point is lost or doubled.
    if (byte != OemMiddleDot && page.unicode[byte] == MiddleDot) page.unicode[byte] = page.unicode[OemMiddleDot];
  }
  page.unicode[OemMiddleDot] = MiddleDot;

  for (int byte = 0; byte < 256; ++byte) {
    AppendUtf8(page.utf8[byte], page.unicode[byte]);
    // A failed emplace means the code point already belongs to another byte. Checking this keeps
    // every byte unchanged through a round trip.
    if (!page.oem.emplace(page.unicode[byte], static_cast<std::uint8_t>(byte)).second) {
      throw std::runtime_error("iconv maps two bytes of code page 437 to one character");
    }
  }
  return page;
}

const CodePage437& CodePage() {
  // Built on first use. The language runs this initialisation once even across threads, and tries
  // it again on the next call if BuildCodePage threw.
  static const CodePage437 page = BuildCodePage();
  return page;
}

// Decodes the UTF-8 character at `position` and moves past it. A broken sequence gives
// nullopt and is skipped as one unit: its longest start that could still have been valid,
// at least one byte.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& position) {
  const auto byte = [&](std::size_t index) { return static_cast<std::uint8_t>(text[index]); };
  const std::uint8_t lead = byte(position);
  if (lead < 0x80) {
    ++position;
    return lead;
  }
  int length = 0;
  std::uint8_t secondLow = 0x80;
  std::uint8_t secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) secondLow = 0xA0;   // no overlong forms
    if (lead == 0xED) secondHigh = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;  // nothing above U+10FFFF
  } else {
    ++position;
    return std::nullopt;
  }
  // The lead byte keeps only its payload bits. For 0xC3 (length 2), 0xC3 & 0x1F = 0x03; with the
  // continuation byte 0xA9 the result is 0x03 << 6 | 0x29 = U+00E9.
  char32_t codePoint = lead & (0x7F >> length);
  for (int index = 1; index < length; ++index) {
    const std::size_t at = position + index;
    const std::uint8_t low = index == 1 ? secondLow : 0x80;
    const std::uint8_t high = index == 1 ? secondHigh : 0xBF;
    if (at >= text.size() || byte(at) < low || byte(at) > high) {
      // Stops at the offending byte, not after it. For E2 82 41 the position lands on 0x41, which
      // is then read as "A", so Utf8ToOem gives "?A".
      position = at;
      return std::nullopt;
    }
    codePoint = codePoint << 6 | (byte(at) & 0x3F);
  }
  position += length;
  return codePoint;
}

std::string OemToUtf8(std::string_view oemText) {
  const CodePage437& page = CodePage();
  std::string out;
  out.reserve(oemText.size() * 2);
  for (const char byte : oemText) out += page.utf8[static_cast<std::uint8_t>(byte)];
  return out;
}

std::string Utf8ToOem(std::string_view utf8Text) {
  const CodePage437& page = CodePage();
  std::string out;
  out.reserve(utf8Text.size());
  for (std::size_t position = 0; position < utf8Text.size();) {
    const std::optional<char32_t> codePoint = DecodeUtf8(utf8Text, position);
    const auto found = codePoint ? page.oem.find(*codePoint) : page.oem.end();
    out += found != page.oem.end() ? static_cast<char>(found->second) : ReplacementByte;
  }
  return out;
}

}  // namespace

std::string ToWindowText(std::string_view oemText) {
  std::string text(oemText);
  // Only the first tilde pair marks the accelerator, and only around exactly one character.
  if (const std::size_t first = text.find('~'); first != std::string::npos) {
    // In "~S~ave" the second tilde sits at first + 2, so it is erased and the first becomes "&",
    // giving "&Save". In "~ab~" both tildes stay.
    if (text.find('~', first + 1) == first + 2) {
      text.erase(first + 2, 1);
      text[first] = '&';
    }
  }
  return OemToUtf8(text);
}

std::string ToOemText(std::string_view windowText) {
  std::string text(windowText);
  if (const std::size_t ampersand = text.find('&');
      ampersand != std::string::npos && ampersand + 1 < text.size() && text[ampersand + 1] != ' ') {
    // The accelerator is one character, which in UTF-8 may take several bytes.
    std::size_t end = ampersand + 1;
    // Moves end past the accelerator's whole UTF-8 sequence: for "&Save" end goes from 1 to 2, and
    // the text becomes "~S~ave".
    DecodeUtf8(text, end);
    text = text.substr(0, ampersand) + "~" + text.substr(ampersand + 1, end - ampersand - 1) + "~" + text.substr(end);
  }
  return Utf8ToOem(text);
}

std::string ToConsoleText(std::string_view oemText) { return OemToUtf8(oemText); }

std::string FromConsoleText(std::string_view utf8Text) { return Utf8ToOem(utf8Text); }

}  // namespace talverin
