// Any bytes as a boot sector: the kind is one of the defined values and nothing is read
// outside the input.
#include <cstddef>
#include <cstdint>
#include <span>

#include "model/partition_types.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using talverin::TFileSystemKind;
  const TFileSystemKind kind = talverin::FileSystemKind(std::span(data, size));
  switch (kind) {
    case TFileSystemKind::NoSignature:
    case TFileSystemKind::Unrecognised:
    case TFileSystemKind::Fat12:
    case TFileSystemKind::Fat16:
    case TFileSystemKind::Fat32:
    case TFileSystemKind::Lilo:
      break;
    default:
      __builtin_trap();
  }
  if (size < 512 && kind != TFileSystemKind::NoSignature) __builtin_trap();
  return 0;
}
