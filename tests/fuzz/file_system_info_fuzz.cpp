// Any bytes as a partition's boot sector: the information read from it keeps its rules
// (a sector count that is never negative, a label without zero bytes and no longer than
// its field, nothing but the kind for sectors that are not FAT). Besides the raw input,
// each input is also tried with the signature and a type text planted, so that the label
// and total fields are read on every run, not only once the fuzzer has guessed them.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "model/partition_types.h"

namespace {

void Check(std::span<const std::uint8_t> sector) {
  using talverin::TFileSystemKind;
  const talverin::TFileSystemInfo info = talverin::FileSystemInfoOf(sector);
  if (info.Kind != talverin::FileSystemKind(sector)) __builtin_trap();
  const bool fat = info.Kind == TFileSystemKind::Fat12 || info.Kind == TFileSystemKind::Fat16 ||
                   info.Kind == TFileSystemKind::Fat32;
  if (!fat && (info.Sectors != 0 || !info.Label.empty())) __builtin_trap();
  if (info.Sectors < 0) __builtin_trap();
  if (info.Label.size() > 11 || info.Label.find('\0') != std::string::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check(std::span(data, size));
  if (size == 0) return 0;

  std::array<std::uint8_t, 512> planted{};
  std::copy_n(data + 1, std::min<std::size_t>(size - 1, planted.size()), planted.begin());
  static constexpr struct {
    std::size_t offset;
    const char* text;
  } kTypes[] = {{54, "FAT12   "}, {54, "FAT16   "}, {82, "FAT32   "}, {2, "LILO"}};
  const auto& type = kTypes[data[0] % std::size(kTypes)];
  std::memcpy(planted.data() + type.offset, type.text, std::strlen(type.text));
  planted[510] = 0x55;
  planted[511] = 0xAA;
  Check(planted);
  return 0;
}
