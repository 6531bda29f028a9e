/*
 * Reads and writes the boot manager's data sectors in track 0: its partition table, bootimage
 * records, passwords, keyboard buffers, options, colours and opening text. InitDataSectors writes
 * defaults and ClearDataSectors zeroes the whole data range. UpdateDataSectors carries sectors of
 * an older data format forward and stamps each with the current marker. Bootimages span every
 * installed hard disk: each disk keeps its own slot numbers per image, which ReadBootimages merges
 * and WriteBootimages spreads back out. Options belong to one drive and are spread over the MBR
 * flags, the bootimage, password, colour and text sectors. Every write rereads the whole sector
 * first, so bytes not named here are kept.
 */
#include "model/data_sectors.h"

#include <algorithm>

#include "disk/byte_order.h"
#include "disk/fatal_error.h"
#include "model/boot_screen_layout.h"
#include "model/track0.h"
#include "model/track0_layout.h"

namespace talverin {
namespace {

using namespace layout;

constexpr std::uint8_t kDummyType = 0xB0;
// Used both for formats older than 3 in UpdateDataSectors and by StoredHotKeys when no first hot
// key is set.
constexpr std::uint16_t kFallbackHotKey = 0x7200;

SectorBuffer Read(DriveNumber drive, int sector) {
  SectorBuffer buffer;
  ReadSector(drive, sector, buffer);
  return buffer;
}

// Drops the top bit of the disk's total before it is stored, e.g. 0x80000010 is stored as 0x10.
std::uint32_t StoredTotal(const TDiskGeometry& geometry) { return geometry.TotalSectors & 0x7FFFFFFF; }

// Non-zero bytes of a field in order: how names and passwords are read back.
std::string NonZeroBytes(std::span<const std::uint8_t> sector, std::size_t offset, std::size_t size) {
  // Zero bytes are skipped wherever they occur, not only at the end, so the bytes a, 0, b give
  // "ab".
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    if (sector[offset + i] != 0) text.push_back(static_cast<char>(sector[offset + i]));
  }
  return text;
}

// The text's characters, then zero bytes up to the field's end.
void PutZeroPadded(std::span<std::uint8_t> sector, std::size_t offset, std::size_t size, const std::string& text) {
  // A longer text is cut to the field. For example, size 12 and "secret" give 6 characters, then 6
  // zero bytes.
  const std::size_t used = std::min(size, text.size());
  std::copy_n(text.begin(), used, sector.begin() + static_cast<std::ptrdiff_t>(offset));
  std::fill_n(sector.begin() + static_cast<std::ptrdiff_t>(offset + used), size - used, 0);
}

// Records have a fixed size and are indexed the same way in the bootimage, password and keyboard
// sectors, so record i of each belongs to image i.
std::size_t RecordOffset(int image) { return static_cast<std::size_t>(BootimageRecordSize) * image; }

bool IsInstalledHarddisk(int drive) {
  const auto number = static_cast<DriveNumber>(drive);
  return DrivePresent(number) && IsInstalled(number);
}

// The installed disks from 0x80 up to the last present one.
template <typename Visit>
void ForEachInstalledDisk(Visit visit, bool downwards = false) {
  const DriveNumber last = LastHarddisk();
  // With a last hard disk outside the possible range, for example when there is none, nothing is
  // visited.
  if (last < FirstHarddisk || last > LastPossibleHarddisk) return;
  if (downwards) {
    // Downwards visits the highest drive first, so the lowest installed disk is the last one
    // visited.
    for (int drive = last; drive >= FirstHarddisk; --drive) {
      if (IsInstalledHarddisk(drive)) visit(static_cast<DriveNumber>(drive));
    }
  } else {
    for (int drive = FirstHarddisk; drive <= last; ++drive) {
      if (IsInstalledHarddisk(drive)) visit(static_cast<DriveNumber>(drive));
    }
  }
}

}  // namespace

void InitDataSectors(DriveNumber drive) {
  const TDiskGeometry geometry = GetGeometry(drive);

  SectorBuffer table{};
  // A dummy entry on the last sector of the first track keeps the boot manager's own sectors
  // out of reach of the partitions in its table.
  TEntryCodec dummy;
  dummy.TypeID = kDummyType;
  // Start and end are the same single sector, and its relative start equals its absolute LBA.
  dummy.StartSector = dummy.EndSector = CHSToLBA(drive, 0, 0, geometry.SectorsPerTrack);
  dummy.RelativeStart = static_cast<std::uint32_t>(dummy.StartSector);
  dummy.SectorCount = 1;
  EncodeEntry(drive, dummy);
  std::copy(dummy.Raw.begin(), dummy.Raw.end(), table.begin() + BootTableDummyEntry);
  // Cylinders are written only here; UpdateDataSectors refreshes total and heads but keeps them.
  PutU16(table, StoredCylinders, geometry.Cylinders);
  PutU32(table, StoredTotalSectors, StoredTotal(geometry));
  PutU16(table, StoredHeads, geometry.Heads);
  SetSectorMarker(table, CurrentDataFormat);
  WriteSector(drive, BootManagerTableSector, table);

  SectorBuffer images{};
  for (int i = 0; i < BootimageRecords; ++i) {
    const std::size_t record = RecordOffset(i);
    // A name of all spaces reads back as empty after ReadBootimages trims trailing spaces.
    std::fill_n(images.begin() + static_cast<std::ptrdiff_t>(record + BootimageName), BootimageNameSize, ' ');
    // 0xFF decodes as slot 15, the empty slot, in all four nibbles.
    images[record + BootimageSlots12] = 0xFF;
    images[record + BootimageSlots34] = 0xFF;
    images[record + BootimageFlags] = BootimageFlagFloppy;
    // The drive itself is stored; ReadBootimages accepts 0x80 on the first disk and a floppy
    // number anywhere.
    images[record + BootimageBootDisk] = drive;
  }
  PutU16(images, FirstHotKey, DefaultFirstHotKey);
  PutU16(images, SecondHotKey, DefaultSecondHotKey);
  // Same autoboot value as TBootOptions' default.
  images[AutobootOffset] = 15;
  SetSectorMarker(images, CurrentDataFormat);
  WriteSector(drive, BootimageSector, images);

  // Both stay all zero apart from the marker: no passwords and empty key buffers.
  for (int sector : {PasswordSector, KeyboardSector}) {
    SectorBuffer buffer{};
    SetSectorMarker(buffer, CurrentDataFormat);
    WriteSector(drive, sector, buffer);
  }

  // The colour sector gets no marker. Its zero tail means an empty first part of the opening text.
  SectorBuffer colors{};
  std::copy(DefaultColors.begin(), DefaultColors.end(), colors.begin() + ColorAttributes);
  WriteSector(drive, ColorSector, colors);

  SectorBuffer text{};
  SetSectorMarker(text, CurrentDataFormat);
  WriteSector(drive, TextSector, text);
}

void ClearDataSectors(DriveNumber drive) {
  const SectorBuffer zero{};
  // The bound is inclusive, and the markers are zeroed too.
  for (int sector = FirstDataSector; sector <= LastDataSector; ++sector) WriteSector(drive, sector, zero);
}

void UpdateDataSectors(DriveNumber drive) {
  // Read before any write below, since every write replaces the sector markers they come from.
  const std::uint8_t oldFormat = DataFormat(drive);
  const std::uint8_t oldMainCode = MainCodeVersion(drive);
  const TDiskGeometry geometry = GetGeometry(drive);

  SectorBuffer table = Read(drive, BootManagerTableSector);
  PutU32(table, StoredTotalSectors, StoredTotal(geometry));
  PutU16(table, StoredHeads, geometry.Heads);
  SetSectorMarker(table, CurrentDataFormat);
  WriteSector(drive, BootManagerTableSector, table);

  SectorBuffer images = Read(drive, BootimageSector);
  // Only the bootimage sector's own format byte decides this, before its marker is rewritten.
  if (images[FormatByteOffset] < 3) {
    PutU16(images, FirstHotKey, kFallbackHotKey);
    PutU16(images, SecondHotKey, 0);
  }
  SetSectorMarker(images, CurrentDataFormat);
  WriteSector(drive, BootimageSector, images);

  SectorBuffer passwords = Read(drive, PasswordSector);
  SetSectorMarker(passwords, CurrentDataFormat);
  WriteSector(drive, PasswordSector, passwords);

  SectorBuffer keys = Read(drive, KeyboardSector);
  // A keyboard sector from a format below 2 is dropped entirely rather than reinterpreted.
  if (oldFormat < 2) keys.fill(0);
  SetSectorMarker(keys, CurrentDataFormat);
  WriteSector(drive, KeyboardSector, keys);

  // Colours start as defaults and are overwritten only for the two recognised older layouts.
  std::array<std::uint8_t, ColorCount> colors = DefaultColors;
  if (oldMainCode >= 10 && oldMainCode <= 17) {
    // These versions kept 13 attributes from byte 2 on, the first 13 of today's list; the
    // menu's attribute (the 9th) had another meaning then and goes back to its default.
    const SectorBuffer first = Read(FirstHarddisk, ColorSector);
    // ColorCount - 1 is 13, the 13 attributes those versions held.
    std::copy_n(first.begin() + ColorAttributes, ColorCount - 1, colors.begin());
    colors[screen::ColorMenu] = DefaultColors[screen::ColorMenu];
  }
  // Both the format and the main code version must be known and new enough; NoVersion is excluded
  // explicitly in both tests.
  if (oldFormat > 3 && oldFormat != NoVersion && oldMainCode >= 18 && oldMainCode != NoVersion) {
    const SectorBuffer first = Read(FirstHarddisk, ColorSector);
    std::copy_n(first.begin() + ColorAttributes, ColorCount, colors.begin());
  }

  // Sector 5 carries no marker of its own: its last bytes are opening text. Whether sectors
  // 5 and 6 hold a text of a format that had one is told by sector 6's marker and format.
  SectorBuffer text = Read(drive, TextSector);
  // With no marker, or a format below 4, the stored bytes are not taken to be text.
  const bool textFormat = HasSectorMarker(text) && text[FormatByteOffset] >= 4;

  SectorBuffer colorSector = Read(drive, ColorSector);
  // Zeroing the whole sector first also clears the first part of the text, so old bytes do not
  // show up as opening text.
  if (!textFormat) colorSector.fill(0);
  std::copy(colors.begin(), colors.end(), colorSector.begin() + ColorAttributes);
  WriteSector(drive, ColorSector, colorSector);

  if (!textFormat) text.fill(0);
  SetSectorMarker(text, CurrentDataFormat);
  WriteSector(drive, TextSector, text);
}

BootManagerRows ReadBootManagerTable(DriveNumber drive) {
  const SectorBuffer table = Read(drive, BootManagerTableSector);
  BootManagerRows rows{};
  for (int i = 0; i < BootTableEntries; ++i) {
    // Entries lie back to back from byte 0 of the sector, each PartitionEntrySize bytes.
    rows[i] = DecodeRow(drive, table, static_cast<std::size_t>(PartitionEntrySize) * i,
                        "entry " + std::to_string(i + 1) + " of the boot manager's table");
    if (!rows[i].IsEmpty()) {
      // Names live in a separate area of fixed-size fields and are read only for used rows.
      rows[i].Name = NonZeroBytes(table, BootTableNames + BootTableNameSize * i, BootTableNameSize);
    }
  }
  return rows;
}

void WriteBootManagerTable(DriveNumber drive, const BootManagerRows& rows) {
  SectorBuffer table = Read(drive, BootManagerTableSector);
  for (int i = 0; i < BootTableEntries; ++i) {
    const auto entry = EncodeRow(drive, rows[i]);
    std::copy(entry.begin(), entry.end(), table.begin() + PartitionEntrySize * i);
    // An empty row's name field is left as it was on disk.
    if (!rows[i].IsEmpty()) PutZeroPadded(table, BootTableNames + BootTableNameSize * i, BootTableNameSize, rows[i].Name);
  }
  WriteSector(drive, BootManagerTableSector, table);
}

BootimageSet ReadBootimages() {
  BootimageSet result;
  DriveNumber lastMerged = NoDisk;
  // Each disk overwrites names, flags and the default. The lowest installed disk, visited last,
  // therefore decides them.
  ForEachInstalledDisk(
      [&](DriveNumber drive) {
        const SectorBuffer sector = Read(drive, BootimageSector);
        const int diskIndex = drive - FirstHarddisk;
        for (int i = 0; i < BootimageRecords; ++i) {
          TBootimage& image = result.Images[i];
          const std::size_t record = RecordOffset(i);
          std::string name(reinterpret_cast<const char*>(sector.data() + record + BootimageName), BootimageNameSize);
          // For all spaces, find_last_not_of gives npos and npos + 1 wraps to 0, so the name
          // becomes empty.
          name.erase(name.find_last_not_of(' ') + 1);
          image.Name = name;
          const std::uint8_t bootDisk = sector[record + BootimageBootDisk];
          // A floppy number is taken as stored.
          if (bootDisk < FirstHarddisk) {
            image.BootDevice = bootDisk;
          } else if (bootDisk == FirstHarddisk) {
            image.BootDevice = drive;
          }
          const std::uint8_t slots12 = sector[record + BootimageSlots12];
          const std::uint8_t slots34 = sector[record + BootimageSlots34];
          // The low nibble comes first, e.g. 0x21 gives slots 1 and 2.
          image.Positions[diskIndex] = {static_cast<std::uint8_t>(slots12 & 0x0F), static_cast<std::uint8_t>(slots12 >> 4),
                                    static_cast<std::uint8_t>(slots34 & 0x0F), static_cast<std::uint8_t>(slots34 >> 4)};
          // The active slot is trusted only from the disk the image boots from.
          if (image.BootDevice == drive) image.ActiveSlot = sector[record + BootimageActiveSlot];
          image.FloppyBoot = (sector[record + BootimageFlags] & BootimageFlagFloppy) != 0;
          image.Invisible = (sector[record + BootimageFlags] & BootimageFlagInvisible) != 0;
        }
        result.Default = sector[DefaultBootimage];
        lastMerged = drive;
      },
      /*downwards=*/true);
  if (lastMerged == NoDisk) return result;
  // Passwords and key buffers are read from one disk only: the lowest installed one.
  const SectorBuffer passwords = Read(lastMerged, PasswordSector);
  const SectorBuffer keys = Read(lastMerged, KeyboardSector);
  for (int i = 0; i < BootimageRecords; ++i) {
    result.Images[i].Password = NonZeroBytes(passwords, RecordOffset(i), BootimagePasswordLimit);
    for (int k = 0; k < KeyboardBufferKeys; ++k) {
      result.Images[i].KeyBuffer[k] = GetU16(keys, RecordOffset(i) + 2 * k);
    }
  }
  return result;
}

void WriteBootimages(const Bootimages& images, std::uint8_t defaultImage) {
  // Every installed disk gets its own copy of the three sectors.
  ForEachInstalledDisk([&](DriveNumber drive) {
    const int diskIndex = drive - FirstHarddisk;
    SectorBuffer sector = Read(drive, BootimageSector);
    int named = 0;
    for (int i = 0; i < BootimageRecords; ++i) {
      const TBootimage& image = images[i];
      const std::size_t record = RecordOffset(i);
      std::string name = image.Name.substr(0, BootimageNameSize);
      // The name is cut to the field and padded with spaces, the padding that ReadBootimages
      // trims.
      name.resize(BootimageNameSize, ' ');
      std::copy(name.begin(), name.end(), sector.begin() + static_cast<std::ptrdiff_t>(record + BootimageName));
      const auto& slots = image.Positions[diskIndex];
      // The inverse of the reading side: slots 1 and 2 give 1 + 16 * 2 = 0x21.
      sector[record + BootimageSlots12] = static_cast<std::uint8_t>((slots[0] & 0x0F) + 16 * (slots[1] & 0x0F));
      sector[record + BootimageSlots34] = static_cast<std::uint8_t>((slots[2] & 0x0F) + 16 * (slots[3] & 0x0F));
      const bool bootsHere = image.BootDevice == drive;
      // Disks the image does not boot from get NoActiveSlot.
      sector[record + BootimageActiveSlot] = bootsHere ? image.ActiveSlot : static_cast<std::uint8_t>(NoActiveSlot);
      // Only the first disk and floppy devices store the real device number. Other disks store
      // 0x80 for "boots from here", otherwise NoDisk, which ReadBootimages leaves alone.
      if (drive == FirstHarddisk || image.BootDevice < FirstHarddisk) {
        sector[record + BootimageBootDisk] = image.BootDevice;
      } else {
        sector[record + BootimageBootDisk] = bootsHere ? FirstHarddisk : NoDisk;
      }
      sector[record + BootimageFlags] = static_cast<std::uint8_t>((image.FloppyBoot ? BootimageFlagFloppy : 0) |
                                                                  (image.Invisible ? BootimageFlagInvisible : 0));
      // Counted from the name as given, before padding.
      if (!image.Name.empty()) ++named;
    }
    sector[NamedBootimageCount] = static_cast<std::uint8_t>(named);
    sector[DefaultBootimage] = defaultImage;
    WriteSector(drive, BootimageSector, sector);

    SectorBuffer passwords = Read(drive, PasswordSector);
    for (int i = 0; i < BootimageRecords; ++i) {
      // The password is cut to 12 characters and then zero-padded to the full password field.
      PutZeroPadded(passwords, RecordOffset(i), PasswordFieldSize, images[i].Password.substr(0, BootimagePasswordLimit));
    }
    passwords[PasswordDefaultBootimage] = defaultImage;
    WriteSector(drive, PasswordSector, passwords);

    SectorBuffer keys = Read(drive, KeyboardSector);
    for (int i = 0; i < BootimageRecords; ++i) {
      for (int k = 0; k < KeyboardBufferKeys; ++k) PutU16(keys, RecordOffset(i) + 2 * k, images[i].KeyBuffer[k]);
    }
    WriteSector(drive, KeyboardSector, keys);
  });
}

TextWindow OpeningTextWindow(const std::string& text) {
  // The text starts as one line; each CR LF pair adds a line and ends the current width count.
  int lines = 1;
  int width = 0;
  // A text of 0 or 1 characters counts as width 0 before the minimums apply.
  if (text.size() > 1) {
    int current = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // A lone CR or LF neither breaks a line nor adds width. For example, "ab\r\ncde" gives 2
      // lines, width 3.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        ++lines;
        width = std::max(width, current);
        current = 0;
        ++i;
      } else if (text[i] != '\r' && text[i] != '\n') {
        ++current;
      }
    }
    width = std::max(width, current);
  }
  lines = std::max(lines, screen::TextMinimumLines);
  width = std::max(width, screen::TextMinimumWidth);
  TextWindow window;
  // The window is centred on the screen's text centre by half its line count and half its width.
  const int top = screen::TextCenterRow - lines / 2;
  const int left = screen::TextCenterColumn - width / 2;
  // The text starts TextIndent columns right of the frame and ends one blank column before it.
  window.Top = static_cast<std::uint8_t>(top);
  // One frame row above and one below the text, e.g. 3 lines give Bottom = Top + 4.
  window.Bottom = static_cast<std::uint8_t>(top + lines + 1);
  window.Left = static_cast<std::uint8_t>(left);
  window.Right = static_cast<std::uint8_t>(left + width + 1 + screen::TextIndent);
  return window;
}

TBootOptions ReadOptions(DriveNumber drive) {
  TBootOptions options;
  const SectorBuffer mbr = Read(drive, 0);
  // True when the MBR matches any of three loader layouts, each told by where the two marker bytes
  // sit. Only the third layout reads the flag bit.
  options.MBRChecksum =
      (mbr[444] == MarkerFirst && mbr[445] == MarkerSecond && mbr[440] < 3 && mbr[441] == 1) ||
      (mbr[2] == MarkerFirst && mbr[3] == MarkerSecond && mbr[4] != 0 && mbr[440] < 7 && mbr[441] == 1) ||
      (mbr[3] == MarkerFirst && mbr[4] == MarkerSecond && mbr[5] < 13 && (mbr[LoaderFlagsOffset] & LoaderFlagMbrChecksum));
  options.Hidden = (mbr[LoaderFlagsOffset] & LoaderFlagHidden) != 0;

  const SectorBuffer images = Read(drive, BootimageSector);
  options.Autoboot = images[AutobootOffset];
  options.OldSelect = images[OldSelectOffset] == 1;
  options.FirstHotKey = GetU16(images, FirstHotKey);
  options.SecondHotKey = GetU16(images, SecondHotKey);

  const SectorBuffer table = Read(drive, BootManagerTableSector);
  const std::uint32_t storedTotal = GetU32(table, StoredTotalSectors);
  // A stored total of zero means nothing was stored; any other value must equal the disk's current
  // total.
  if (storedTotal != 0 && storedTotal != GetGeometry(drive).TotalSectors) {
    FatalError(fatal::StoredSizeDiffers, "the size stored in track 0 of " + DiskDescription(drive) + " (" +
                                             std::to_string(storedTotal) + " sectors) differs from the disk's (" +
                                             std::to_string(GetGeometry(drive).TotalSectors) + " sectors)");
  }

  options.ProgramPassword = NonZeroBytes(Read(drive, PasswordSector), ProgramPassword, ProgramPasswordSize);

  const SectorBuffer colors = Read(drive, ColorSector);
  std::copy_n(colors.begin() + ColorAttributes, ColorCount, options.Colors.begin());
  const SectorBuffer rest = Read(drive, TextSector);
  // The text is the tail of the colour sector followed by the head of the text sector, cut at its
  // first zero byte.
  std::string text(reinterpret_cast<const char*>(colors.data() + TextFirstPart), TextFirstPartSize);
  text.append(reinterpret_cast<const char*>(rest.data()), TextSecondPartSize);
  options.OpeningText = text.substr(0, text.find('\0'));
  return options;
}

void WriteOptions(DriveNumber drive, const TBootOptions& options) {
  SectorBuffer mbr = Read(drive, 0);
  // Only these two bits change; the other loader flags are kept.
  std::uint8_t flags = mbr[LoaderFlagsOffset] & ~(LoaderFlagMbrChecksum | LoaderFlagHidden);
  if (options.MBRChecksum) flags |= LoaderFlagMbrChecksum;
  if (options.Hidden) flags |= LoaderFlagHidden;
  mbr[LoaderFlagsOffset] = flags;
  WriteSector(drive, 0, mbr);

  SectorBuffer images = Read(drive, BootimageSector);
  images[AutobootOffset] = options.Autoboot;
  images[OldSelectOffset] = options.OldSelect ? 1 : 0;
  // Going through StoredHotKeys turns a zero first key into the fallback key.
  const auto hotKeys = StoredHotKeys(options);
  PutU16(images, FirstHotKey, hotKeys[0]);
  PutU16(images, SecondHotKey, hotKeys[1]);
  WriteSector(drive, BootimageSector, images);

  SectorBuffer passwords = Read(drive, PasswordSector);
  PutZeroPadded(passwords, ProgramPassword, ProgramPasswordSize, options.ProgramPassword.substr(0, ProgramPasswordSize));
  WriteSector(drive, PasswordSector, passwords);

  // The text is cut at its first zero byte and at 976 characters; the rest of both areas is zero.
  std::string text = options.OpeningText.substr(0, options.OpeningText.find('\0')).substr(0, TextMaximum);
  SectorBuffer colors = Read(drive, ColorSector);
  std::copy(options.Colors.begin(), options.Colors.end(), colors.begin() + ColorAttributes);
  // The first TextFirstPartSize characters go into the colour sector, the rest into the text
  // sector.
  PutZeroPadded(colors, TextFirstPart, TextFirstPartSize, text.substr(0, TextFirstPartSize));
  WriteSector(drive, ColorSector, colors);

  SectorBuffer rest = Read(drive, TextSector);
  PutZeroPadded(rest, 0, TextSecondPartSize, text.size() > TextFirstPartSize ? text.substr(TextFirstPartSize) : "");
  // The window is computed from the text as cut, so it matches what is stored.
  const TextWindow window = OpeningTextWindow(text);
  rest[TextWindowLeft] = window.Left;
  rest[TextWindowTop] = window.Top;
  rest[TextWindowRight] = window.Right;
  rest[TextWindowBottom] = window.Bottom;
  WriteSector(drive, TextSector, rest);
}

std::array<std::uint16_t, 2> StoredHotKeys(const TBootOptions& options) {
  // Without a first hot key the boot manager falls back to one fixed key.
  if (options.FirstHotKey == 0) return {kFallbackHotKey, 0};
  return {options.FirstHotKey, options.SecondHotKey};
}

// Defaults to the first hard disk.
std::uint8_t LastBootedImage(DriveNumber disk) { return Read(disk, BootimageSector)[LastBooted]; }

}  // namespace talverin
