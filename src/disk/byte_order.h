// Little-endian access to on-disk records held in byte buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace talverin {

// Low byte first: bytes 0x34, 0x12 give 0x1234. Every reader and writer here needs offset plus its
// width within the span, since span indexing does not check.
inline std::uint16_t GetU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // The bytes are promoted to int before the shift, so the high byte keeps its eight bits.
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline std::uint32_t GetU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // Each byte is cast to unsigned 32 bits before shifting, so a top byte of 0x80 or more cannot
  // overflow a signed int.
  return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

inline void PutU16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  // The cast keeps the low eight bits; the next byte gets the value shifted down by eight.
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutU32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Big-endian reads, for the footers of VHD images.
inline std::uint16_t GetU16BigEndian(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // High byte first, as VHD footers store it: bytes 0x12, 0x34 give 0x1234.
  return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

inline std::uint32_t GetU32BigEndian(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return (static_cast<std::uint32_t>(bytes[offset]) << 24) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 16) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 8) | static_cast<std::uint32_t>(bytes[offset + 3]);
}

inline std::uint64_t GetU64BigEndian(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // The first four bytes form the high half, the next four the low half.
  return (static_cast<std::uint64_t>(GetU32BigEndian(bytes, offset)) << 32) | GetU32BigEndian(bytes, offset + 4);
}

}  // namespace talverin
