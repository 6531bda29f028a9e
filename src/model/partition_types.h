// Partition type names, the types treated as extended partitions, and the recognition of
// a partition's filesystem (FAT12, FAT16, FAT32, LILO) from its boot sector.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "disk/disk_access.h"

namespace talverin {

inline constexpr std::size_t PartitionTypeRowCount = 84;
inline constexpr std::size_t TypeNameWidth = 25;

// Each row is the type ID in two upper-case hex digits, ": " and the name. The order is the
// one the type picker shows; it is not sorted throughout and "4E" and "56" occur twice, and
// TypeName takes the last row of a type, so the order matters.
inline constexpr std::array<std::string_view, PartitionTypeRowCount> PartitionTypeTable{
    "00: Unused",
    "01: DOS (FAT 12 bit)",
    "02: XENIX Root",
    "03: XENIX Usr",
    "04: DOS (FAT <32MB)",
    "05: Extended Partition",
    "06: BIGDOS (FAT, VFAT)",
    "07: NTFS / HPFS",
    "08: AIX bootable",
    "09: AIX data / Coherent",
    "0A: OS/2 BM / Coher.Swap",
    "0B: FAT 32 bit",
    "0C: FAT 32 bit (BIOS-Ext)",
    "0E: BIGDOS (FAT,BIOS-Ext)",
    "0F: Ext. Part. (BIOS-Ext)",
    "10: OPUS",
    "12: Compaq Diagnostics",
    "16: PowerQuest Hidden",
    "18: AST swap",
    "19: Willowtech Photon",
    "20: Willowsoft Overture",
    "21: Oxygen FSo2",
    "22: Oxygen Extended",
    "24: NEC-DOS 3.x",
    "38: Theos",
    "3C: PartitionMagic",
    "40: Venix 80286",
    "41: Personal RISC Boot",
    "42: Secure File System",
    "4D: QNX 1.Part",
    "4E: QNX 2.Part",
    "4E: QNX 3.Part",
    "50: OnTrack Read-Only",
    "51: OnTrack Read/Write",
    "52: Microport / CP/M",
    "53: OnTrack, Aux3",
    "54: OnTrack, DDO",
    "55: EZ-Drive",
    "56: GoldenBow",
    "5C: Priam EDisk",
    "56: Golden Bow",
    "61: Speed Stor",
    "63: SCO / 386ix / GNUHurd",
    "64: Netware 286",
    "65: Netware 386 / 4.xx",
    "67: Netware",
    "68: Netware",
    "69: Netware 386 / 3.xx",
    "70: DiskSecure MuliBoot",
    "75: PC/ix",
    "7E: F.I.X.",
    "80: Old MINIX",
    "81: Linux / MINIX",
    "82: Linux swap / Solaris",
    "83: Linux nativ",
    "85: Linux extended part.",
    "86: NTFS FAT 16",
    "87: NTFS / HPFS mirror",
    "93: Amoeba FS",
    "94: Amoeba BadBlockTable",
    "99: Unix (early version)",
    "A0: Notebook swap",
    "A5: FreeBSD / BSD/386",
    "A7: NEXTSTEP",
    "AA: Olivetti FAT12",
    "B0: TALVERIN Dummy",
    "B7: BSDI filesystem",
    "B8: BSDI swap",
    "C0: CTOS",
    "C1: DR-DOS (FAT 12 bit)",
    "C4: DR-DOS (FAT 16 bit)",
    "C6: DR-DOS (Huge)",
    "C7: Syrinx Boot",
    "D8: CP/M-86",
    "DB: CP/M / Concurrent DOS",
    "E1: Speed Stor DOS access",
    "E3: DOS R/O",
    "EB: BeOS",
    "E4: Speed Stor extended",
    "F1: SpeedStor",
    "F2: DOS secondary",
    "F4: Speed Stor DOS access",
    "FE: LANstep / IBM PS2 IML",
    "FF: Xenix Bad Block Table",
};

// The row of `typeID` padded with spaces to 25 characters; of several rows with the same
// type the last one wins. An unknown type gives "XX: ???" padded the same way.
std::string TypeName(std::uint8_t typeID);

// The only types followed as links of an extended partition chain (0x85 is not one).
struct TExtendedTypeSet {
  std::array<std::uint8_t, 2> ids;
  constexpr bool contains(std::uint8_t typeID) const {
    for (std::uint8_t id : ids) {
      if (id == typeID) return true;
    }
    return false;
  }
};
inline constexpr TExtendedTypeSet ExtendedTypes{{0x05, 0x0F}};

// What a boot sector holds. The values are those the rest of the program stores and
// compares; 2 is not used.
enum class TFileSystemKind : std::uint8_t {
  NoSignature = 0,   // no 0x55, 0xAA at 510/511
  Unrecognised = 1,  // signature present, none of the kinds below
  Fat12 = 3,
  Fat16 = 4,
  Fat32 = 5,
  Lilo = 6,
};

struct TFileSystemInfo {
  TFileSystemKind Kind = TFileSystemKind::NoSignature;
  std::int32_t Sectors = 0;  // FAT kinds only
  std::string Label;         // FAT kinds only; OEM text
  bool operator==(const TFileSystemInfo&) const = default;
};

// The kind of a boot sector image. Any bytes are accepted; an image shorter than a sector
// has no signature.
TFileSystemKind FileSystemKind(std::span<const std::uint8_t> bootSector);

// Kind, sector count and volume label from a boot sector image (any bytes).
TFileSystemInfo FileSystemInfoOf(std::span<const std::uint8_t> bootSector);

// Reads `sector` of `drive` (a partition's boot sector) and recognises its filesystem.
TFileSystemInfo GetFileSystemInfo(DriveNumber drive, std::int32_t sector);

}  // namespace talverin
