// Sectors 1 to 6 of track 0: the boot manager's partition table, bootimages, passwords,
// keyboard buffers, options, colours and opening text.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "disk/disk_access.h"
#include "model/partition_entry.h"

namespace talverin {

inline constexpr int BootimageCount = 15;
inline constexpr int BootManagerRowCount = 15;
inline constexpr int ColorCount = 14;
inline constexpr int KeyboardBufferSize = 16;
inline constexpr std::uint8_t EmptySlot = 15;
inline constexpr std::size_t BootimageNameLimit = 25;
inline constexpr std::size_t BootimagePasswordLimit = 12;
inline constexpr std::size_t ProgramPasswordLimit = 13;
inline constexpr std::size_t PartitionNameLimit = 16;
inline constexpr std::size_t OpeningTextLimit = 976;

inline constexpr std::array<std::uint8_t, ColorCount> DefaultColors{0x71, 0x70, 0x1F, 0x71, 0x70, 0x7F, 0x1F,
                                                                    0x4E, 0x1E, 0x74, 0x70, 0x1F, 0x7F, 0x4F};
inline constexpr std::uint16_t DefaultFirstHotKey = 0x3000;
inline constexpr std::uint16_t DefaultSecondHotKey = 0x3200;

struct TBootimage {
  std::string Name;      // OEM text, up to 25
  std::string Password;  // up to 12
  // MBR slot numbers per hard disk 0x80..0x83: 0..15, 15 = empty slot.
  std::array<std::array<std::uint8_t, 4>, HarddiskCount> Positions{
      {{EmptySlot, EmptySlot, EmptySlot, EmptySlot},
       {EmptySlot, EmptySlot, EmptySlot, EmptySlot},
       {EmptySlot, EmptySlot, EmptySlot, EmptySlot},
       {EmptySlot, EmptySlot, EmptySlot, EmptySlot}}};
  std::uint8_t ActiveSlot = 0;
  DriveNumber BootDevice = NoDisk;
  std::array<std::uint16_t, KeyboardBufferSize> KeyBuffer{};
  bool FloppyBoot = true;
  bool Invisible = false;
  bool operator==(const TBootimage&) const = default;
};

using Bootimages = std::array<TBootimage, BootimageCount>;

struct TBootOptions {
  std::uint8_t Autoboot = 15;
  bool OldSelect = false;
  bool MBRChecksum = true;
  bool Hidden = false;
  std::uint16_t FirstHotKey = DefaultFirstHotKey;
  std::uint16_t SecondHotKey = DefaultSecondHotKey;
  std::array<std::uint8_t, ColorCount> Colors = DefaultColors;
  std::string OpeningText;      // OEM text, CR LF line breaks, up to 976
  std::string ProgramPassword;  // up to 13
  bool operator==(const TBootOptions&) const = default;
};

struct TextWindow {
  std::uint8_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TextWindow&) const = default;
};

using BootManagerRows = std::array<TPartitionRow, BootManagerRowCount>;

void InitDataSectors(DriveNumber drive);
void ClearDataSectors(DriveNumber drive);
void UpdateDataSectors(DriveNumber drive);

BootManagerRows ReadBootManagerTable(DriveNumber drive);
void WriteBootManagerTable(DriveNumber drive, const BootManagerRows& rows);

struct BootimageSet {
  Bootimages Images;
  std::uint8_t Default = 0;
};
BootimageSet ReadBootimages();
void WriteBootimages(const Bootimages& images, std::uint8_t defaultImage);

TBootOptions ReadOptions(DriveNumber drive);
void WriteOptions(DriveNumber drive, const TBootOptions& options);
// The two hot keys as WriteOptions stores them.
std::array<std::uint16_t, 2> StoredHotKeys(const TBootOptions& options);
// Where the boot manager shows the opening text on its 80 x 25 screen.
TextWindow OpeningTextWindow(const std::string& text);

// Byte 506 of sector 2: the bootimage the boot manager started last from this disk.
std::uint8_t LastBootedImage(DriveNumber disk = FirstHarddisk);

}  // namespace talverin
