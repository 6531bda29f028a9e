// Any bytes as the key text of a bootimage table file, and as keyboard codes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "disk/keyboard_codes.h"

using namespace talverin;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The keys read are packed at the front; their text reads back as keys again.
  const KeyBuffer keys = ParseKeyBuffer(text);
  bool ended = false;
  for (const KeyboardCode code : keys) {
    if (code == 0) ended = true;
    Check(!ended || code == 0);
  }
  const std::string written = KeyBufferText(keys);
  const KeyBuffer reread = ParseKeyBuffer(written);
  Check((keys[0] == 0) == (reread[0] == 0));

  KeyCode(text);
  HasKeyName(ParseHexWord(text));

  // The bytes as 16 codes: every name has a code, and table keys survive their text form.
  KeyBuffer codes{};
  std::memcpy(codes.data(), data, std::min(size, sizeof codes));
  for (const KeyboardCode code : codes) {
    const std::string name = KeyName(code);
    Check(!name.empty() && (code == 0 || KeyCode(name) != 0));
  }
  KeyBuffer tableKeys{};
  for (std::size_t i = 0; i < tableKeys.size(); ++i) {
    if (codes[i] != 0) tableKeys[i] = KeyNameTable[codes[i] % KeyNameTable.size()].Code;
  }
  KeyBuffer packed{};
  std::size_t count = 0;
  for (const KeyboardCode code : tableKeys) {
    if (code != 0) packed[count++] = code;
  }
  Check(ParseKeyBuffer(KeyBufferText(tableKeys)) == packed);

  if (size >= 2) {
    KeyMessageToCode({.ScanCode = data[0],
                      .Character = data[1],
                      .Shift = (data[size - 1] & 1) != 0,
                      .Ctrl = (data[size - 1] & 2) != 0,
                      .Alt = (data[size - 1] & 4) != 0});
  }
  return 0;
}
