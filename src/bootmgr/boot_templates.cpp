/*
 * Serves the three boot-code images from arrays linked into the program, or from a source function
 * that can replace them, and unpacks an image into a caller's buffer. LoadTemplate picks the
 * source, checks the header that fits the template kind, then copies one byte from each two-byte
 * word. CheckTemplates passes an empty buffer, so it returns before any copy; its only effect is
 * that a missing or wrongly tagged loader or main-code resource ends the process through
 * FatalError.
 */
#include "bootmgr/boot_templates.h"

#include <string>

#include "disk/byte_order.h"
#include "disk/fatal_error.h"

namespace talverin {

extern const std::uint8_t kTemplateResource1[];
extern const std::size_t kTemplateResource1Size;
extern const std::uint8_t kTemplateResource2[];
extern const std::size_t kTemplateResource2Size;
extern const std::uint8_t kTemplateResource3[];
extern const std::size_t kTemplateResource3Size;

namespace {

constexpr std::uint16_t kLoaderTag = 12;
constexpr std::uint16_t kMainCodeTag = 20;

// A function-local static, so the source exists on first use; it starts empty, which selects the
// embedded arrays.
TemplateResourceSource& Source() {
  static TemplateResourceSource source;
  return source;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> EmbeddedTemplateResource(int resourceId) {
  switch (resourceId) {
    case 1: return std::span<const std::uint8_t>(kTemplateResource1, kTemplateResource1Size);
    case 2: return std::span<const std::uint8_t>(kTemplateResource2, kTemplateResource2Size);
    case 3: return std::span<const std::uint8_t>(kTemplateResource3, kTemplateResource3Size);
    default: return std::nullopt;
  }
}

void SetTemplateResourceSource(TemplateResourceSource source) { Source() = std::move(source); }

std::size_t LoadTemplate(BootTemplate which, std::span<std::uint8_t> buffer) {
  const int id = static_cast<int>(which);
  // An empty source, as at start or after SetTemplateResourceSource({}), falls back to the
  // embedded arrays.
  const auto resource = Source() ? Source()(id) : EmbeddedTemplateResource(id);
  std::size_t wordsStart = 2;
  std::size_t count = 0;
  // The neutral code's header is a single count word at offset 0, with the words from offset 2;
  // when it is missing or too short, LoadTemplate gives 0 instead of ending the process.
  if (which == BootTemplate::NeutralCode) {
    if (!resource || resource->size() < 2) return 0;  // nothing to place; callers see a too-small image
    count = GetU16(*resource, 0);
  } else {
    const std::uint16_t tag = which == BootTemplate::Loader ? kLoaderTag : kMainCodeTag;
    // The loader and the main code carry a tag word at offset 0 and a count word at offset 2, with
    // the words from offset 4.
    if (!resource || resource->size() < 4 || GetU16(*resource, 0) != tag) {
      FatalError(fatal::TemplateMissing, "boot-code template " + std::to_string(id) +
                                             (resource ? " has the wrong format" : " is missing"));
    }
    count = GetU16(*resource, 2);
    wordsStart = 4;
  }
  // This runs before the length check, so with an empty buffer any nonzero count returns here.
  if (count > buffer.size()) return 0;
  if (resource->size() < wordsStart + 2 * count) {
    FatalError(fatal::TemplateMissing, "boot-code template " + std::to_string(id) + " is cut short");
  }
  // Only the first byte of each two-byte word is kept: with a count of 3 and words from offset 4,
  // bytes 4, 6 and 8 are copied.
  for (std::size_t i = 0; i < count; ++i) buffer[i] = (*resource)[wordsStart + 2 * i];
  return count;
}

void CheckTemplates() {
  LoadTemplate(BootTemplate::MainCode, {});
  LoadTemplate(BootTemplate::Loader, {});
}

}  // namespace talverin
