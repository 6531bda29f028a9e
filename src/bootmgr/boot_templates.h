// The three boot-code images the program carries, in their resource format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace talverin {

enum class BootTemplate { NeutralCode = 1, Loader = 2, MainCode = 3 };

// Copies the image into `buffer` and gives its size N; gives 0 and leaves the buffer alone
// when N exceeds buffer.size() (the limit). The loader and the main code end the process
// with FatalError 216 when their resource is missing or carries the wrong tag.
std::size_t LoadTemplate(BootTemplate which, std::span<std::uint8_t> buffer);

// Start-up check of the main code and the loader resources (FatalError 216).
void CheckTemplates();

// Where the resources come from; tests replace the embedded ones through this seam.
using TemplateResourceSource = std::function<std::optional<std::span<const std::uint8_t>>(int resourceId)>;
void SetTemplateResourceSource(TemplateResourceSource source);  // empty: the embedded resources
std::optional<std::span<const std::uint8_t>> EmbeddedTemplateResource(int resourceId);

}  // namespace talverin
