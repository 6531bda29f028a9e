// Fields of a FAT boot sector's parameter block that the program reads (byte offsets).
#pragma once

#include <cstddef>

namespace talverin::boot_sector {
inline constexpr std::size_t BytesPerSector = 11;
inline constexpr std::size_t TotalSectors16 = 19;
inline constexpr std::size_t SectorsPerTrack = 24;
inline constexpr std::size_t TotalSectors32 = 32;
}  // namespace talverin::boot_sector
