// Byte layout of track 0 as the boot manager uses it. The boot code includes the same
// numbers through a generated NASM include (resources/layout_include_generator.cpp), so
// every offset that both sides use is listed once, here.
#pragma once

// X(name, value): offsets are bytes within a 512-byte sector unless the name says otherwise.
#define TALVERIN_TRACK0_LAYOUT(X)                                                          \
  X(SectorSize, 512)                                                                       \
  X(Track0Sectors, 17)                                                                     \
  X(MinimumSectorsPerTrack, 17)                                                            \
  /* sector numbers of the boot manager's own sectors */                                   \
  X(BootManagerTableSector, 1)                                                             \
  X(BootimageSector, 2)                                                                    \
  X(PasswordSector, 3)                                                                     \
  X(KeyboardSector, 4)                                                                     \
  X(ColorSector, 5)                                                                        \
  X(TextSector, 6)                                                                         \
  X(FirstDataSector, 1)                                                                    \
  X(LastDataSector, 6)                                                                     \
  X(FirstMainCodeSector, 7)                                                                \
  X(LastMainCodeSector, 16)                                                                \
  X(MainCodeSectors, 10)                                                                   \
  /* every sector the boot manager owns ends with a format byte and the marker "Ce" */     \
  X(FormatByteOffset, 509)                                                                 \
  X(MarkerOffset, 510)                                                                     \
  X(MarkerFirst, 0x43)                                                                     \
  X(MarkerSecond, 0x65)                                                                    \
  X(CurrentDataFormat, 5)                                                                  \
  X(CurrentMainCodeVersion, 20)                                                            \
  /* MBR */                                                                                \
  X(MbrCodeSize, 432)                                                                      \
  X(MbrKeptOffset, 432)                                                                    \
  X(MbrKeptSize, 14)                                                                       \
  X(PartitionTableOffset, 446)                                                             \
  X(PartitionEntrySize, 16)                                                                \
  X(MbrEntries, 4)                                                                         \
  X(SignatureOffset, 510)                                                                  \
  X(SignatureFirst, 0x55)                                                                  \
  X(SignatureSecond, 0xAA)                                                                 \
  /* partition entry */                                                                    \
  X(EntryBootIndicator, 0)                                                                 \
  X(EntryStartChs, 1)                                                                      \
  X(EntryType, 4)                                                                          \
  X(EntryEndChs, 5)                                                                        \
  X(EntryRelativeStart, 8)                                                                 \
  X(EntrySectorCount, 12)                                                                  \
  X(BootableIndicator, 0x80)                                                               \
  /* the loader's header in the MBR (current layout) */                                    \
  X(LoaderMarkerOffset, 3)                                                                 \
  X(LoaderVersionOffset, 5)                                                                \
  X(LoaderFlagsOffset, 6)                                                                  \
  X(LoaderChecksumOffset, 7)                                                               \
  X(LoaderChecksumFirst, 9)                                                                \
  X(LoaderChecksumLast, 431)                                                               \
  X(CurrentLoaderVersion, 12)                                                              \
  X(LoaderFlagMbrChecksum, 0x01)                                                           \
  X(LoaderFlagHidden, 0x02)

// Sectors 1 to 6: the boot manager's configuration.
#define TALVERIN_DATA_SECTOR_LAYOUT(X)                                                     \
  /* sector 1: the boot manager's partition table */                                       \
  X(BootTableEntries, 15)                                                                  \
  X(BootTableDummyEntry, 240)                                                              \
  X(BootTableNames, 256)                                                                   \
  X(BootTableNameSize, 16)                                                                 \
  X(StoredCylinders, 496)                                                                  \
  X(StoredTotalSectors, 498)                                                               \
  X(StoredHeads, 502)                                                                      \
  /* sector 2: bootimage records and global options */                                     \
  X(BootimageRecords, 15)                                                                        \
  X(BootimageRecordSize, 32)                                                               \
  X(BootimageName, 0)                                                                      \
  X(BootimageNameSize, 25)                                                                 \
  X(BootimageSlots12, 26)                                                                  \
  X(BootimageSlots34, 27)                                                                  \
  X(BootimageActiveSlot, 28)                                                               \
  X(BootimageFlags, 29)                                                                    \
  X(BootimageBootDisk, 31)                                                                 \
  X(BootimageFlagFloppy, 0x01)                                                             \
  X(BootimageFlagInvisible, 0x02)                                                          \
  X(EmptySlot, 15)                                                                         \
  X(NoActiveSlot, 4)                                                                       \
  X(NamedBootimageCount, 496)                                                                   \
  X(OldSelectOffset, 501)                                                                  \
  X(FirstHotKey, 502)                                                                      \
  X(SecondHotKey, 504)                                                                     \
  X(LastBooted, 506)                                                                       \
  X(AutobootOffset, 507)                                                                   \
  X(DefaultBootimage, 508)                                                                 \
  X(AutobootNone, 255)                                                                     \
  /* sector 3: passwords (stored scrambled) */                                             \
  X(PasswordSize, 12)                                                                      \
  X(PasswordFieldSize, 14)                                                                 \
  X(ProgramPassword, 480)                                                                  \
  X(ProgramPasswordSize, 13)                                                               \
  X(PasswordDefaultBootimage, 508)                                                         \
  /* sector 4: keyboard buffers */                                                         \
  X(KeyboardBufferKeys, 16)                                                                \
  /* sector 5: colours and the first part of the opening text */                           \
  X(ColorAttributes, 2)                                                                    \
  X(ColorAttributeCount, 14)                                                                        \
  X(TextFirstPart, 32)                                                                     \
  X(TextFirstPartSize, 480)                                                                \
  /* sector 6: the rest of the opening text and its window */                              \
  X(TextSecondPartSize, 496)                                                               \
  X(TextMaximum, 976)                                                                      \
  X(TextWindowLeft, 496)                                                                   \
  X(TextWindowTop, 497)                                                                    \
  X(TextWindowRight, 498)                                                                  \
  X(TextWindowBottom, 499)

namespace talverin::layout {
// Each (name, value) pair becomes an inline constexpr int in talverin::layout, so byte values such
// as 0xAA and offsets alike are ints; code that stores them into a byte casts explicitly, and
// comparisons with uint8_t promote both sides to int. The offsets fit together: code 0..431, kept
// bytes 432..445 (432+14=446), table 446..509 (446+4*16=510), signature 510..511; in other sectors
// the format byte at 509 and the marker at 510..511 end the sector.
#define TALVERIN_LAYOUT_CONSTANT(name, value) inline constexpr int name = value;
// Both lists share one namespace, so a name in both would be a redefinition; the same value under
// different names is fine because they refer to different sectors (StoredCylinders and
// NamedBootimageCount are both 496, in sectors 1 and 2). In sector 1 the stored geometry takes
// cylinders 496..497, total 498..501 and heads 502..503, ending before the format byte at 509.
TALVERIN_TRACK0_LAYOUT(TALVERIN_LAYOUT_CONSTANT)
TALVERIN_DATA_SECTOR_LAYOUT(TALVERIN_LAYOUT_CONSTANT)
#undef TALVERIN_LAYOUT_CONSTANT
}  // namespace talverin::layout
