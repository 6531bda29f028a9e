#include "model/partition_types.h"

#include <algorithm>
#include <limits>

#include "disk/byte_order.h"
#include "model/boot_sector_layout.h"
#include "model/track0_layout.h"

namespace talverin {
namespace {

// Boot sector fields read here (offsets within the sector).
constexpr std::size_t kOemName = 3;
constexpr std::size_t kOemNameSize = 8;
constexpr std::size_t kLiloMagic = 2;
constexpr std::size_t kFat16Label = 43;
constexpr std::size_t kFat16TypeText = 54;
constexpr std::size_t kFat32Label = 71;
constexpr std::size_t kFat32TypeText = 82;
constexpr std::size_t kLabelSize = 11;

constexpr std::string_view kFat12Text = "FAT12   ";
constexpr std::string_view kFat16Text = "FAT16   ";
constexpr std::string_view kFat32Text = "FAT32   ";
constexpr std::string_view kLiloText = "LILO";

constexpr bool RowsFit() {
  for (std::string_view row : PartitionTypeTable) {
    if (row.size() < 4 || row.size() > TypeNameWidth || row[2] != ':' || row[3] != ' ') return false;
  }
  return true;
}
static_assert(RowsFit(), "every row is \"XX: name\" of at most 25 characters");

std::string HexByte(std::uint8_t value) {
  constexpr char digits[] = "0123456789ABCDEF";
  return {digits[value >> 4], digits[value & 0x0F]};
}

bool BytesEqual(std::span<const std::uint8_t> sector, std::size_t offset, std::string_view text) {
  return std::equal(text.begin(), text.end(), sector.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char expected, std::uint8_t actual) { return static_cast<std::uint8_t>(expected) == actual; });
}

// The field's bytes without those in `dropped`. Zero bytes never stay: a label is
// stored without a terminator, and a zero inside the text would cut the name short
// wherever it is stored or shown.
std::string FieldWithout(std::span<const std::uint8_t> sector, std::size_t offset, std::size_t size,
                         char dropped) {
  std::string text;
  for (std::size_t i = offset; i < offset + size; ++i) {
    const char c = static_cast<char>(sector[i]);
    if (c != '\0' && c != dropped) text += c;
  }
  return text;
}

}  // namespace

std::string TypeName(std::uint8_t typeID) {
  const std::string hex = HexByte(typeID);
  std::string name = hex + ": ???";
  for (std::string_view row : PartitionTypeTable) {
    if (row.substr(0, 2) == hex) name = row;
  }
  name.resize(TypeNameWidth, ' ');
  return name;
}

TFileSystemKind FileSystemKind(std::span<const std::uint8_t> bootSector) {
  if (bootSector.size() < static_cast<std::size_t>(layout::SectorSize)) return TFileSystemKind::NoSignature;
  if (bootSector[layout::SignatureOffset] != layout::SignatureFirst ||
      bootSector[layout::SignatureOffset + 1] != layout::SignatureSecond) {
    return TFileSystemKind::NoSignature;
  }
  if (BytesEqual(bootSector, kFat16TypeText, kFat12Text)) return TFileSystemKind::Fat12;
  if (BytesEqual(bootSector, kFat16TypeText, kFat16Text)) return TFileSystemKind::Fat16;
  if (BytesEqual(bootSector, kFat32TypeText, kFat32Text)) return TFileSystemKind::Fat32;
  if (BytesEqual(bootSector, kLiloMagic, kLiloText)) return TFileSystemKind::Lilo;
  return TFileSystemKind::Unrecognised;
}

TFileSystemInfo FileSystemInfoOf(std::span<const std::uint8_t> bootSector) {
  TFileSystemInfo info;
  info.Kind = FileSystemKind(bootSector);
  std::size_t labelOffset = 0;
  switch (info.Kind) {
    case TFileSystemKind::Fat12:
    case TFileSystemKind::Fat16:
      labelOffset = kFat16Label;
      break;
    case TFileSystemKind::Fat32:
      labelOffset = kFat32Label;
      break;
    default:
      return info;
  }
  // The larger of the two totals. A 32-bit total beyond the largest sector number the
  // program can address (garbage, or a disk over 1 TiB) is held at that limit rather
  // than turning negative.
  const std::uint32_t total =
      std::max<std::uint32_t>(GetU16(bootSector, boot_sector::TotalSectors16), GetU32(bootSector, boot_sector::TotalSectors32));
  info.Sectors = static_cast<std::int32_t>(
      std::min<std::uint32_t>(total, static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())));
  info.Label = FieldWithout(bootSector, labelOffset, kLabelSize, ' ');
  if (info.Label.empty()) info.Label = FieldWithout(bootSector, kOemName, kOemNameSize, '\0');
  return info;
}

TFileSystemInfo GetFileSystemInfo(DriveNumber drive, std::int32_t sector) {
  SectorBuffer bootSector;
  ReadSector(drive, sector, bootSector);
  return FileSystemInfoOf(bootSector);
}

}  // namespace talverin
