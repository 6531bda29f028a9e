// Any bytes as OEM text for a window or the terminal, and as UTF-8 text from them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/oem_text.h"
#include "text/usage_text.h"

using namespace talverin;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsUtf8(std::string_view text) {
  // Round trip through the decoder: valid UTF-8 only ever holds characters the code page
  // gives, so converting back yields no "?" that was not there.
  std::size_t questionMarks = 0;
  for (const char c : text) questionMarks += c == '?';
  const std::string oem = FromConsoleText(text);
  std::size_t after = 0;
  for (const char c : oem) after += c == '?';
  return after == questionMarks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // As OEM text: every byte comes back from the terminal form, and from the window form when
  // no accelerator rule applies.
  const std::string console = ToConsoleText(bytes);
  Check(FromConsoleText(console) == bytes);
  const std::string window = ToWindowText(bytes);
  Check(IsUtf8(window));
  if (bytes.find('~') == std::string_view::npos && bytes.find('&') == std::string_view::npos) {
    Check(ToOemText(window) == bytes);
  }

  // As UTF-8 text: one byte for each character or broken piece, one more for the tilde pair.
  const std::string oem = ToOemText(bytes);
  Check(oem.size() <= size + 1);
  Check(FromConsoleText(bytes).size() <= size);

  // As the program's path in front of the usage text.
  const std::string prefix = UsagePrefix(bytes);
  const auto lines = FixedUpUsageText(prefix);
  Check(lines[UsageSynopsisLine].size() == prefix.size() + UsageLines[UsageSynopsisLine].size());
  return 0;
}
