/*
 * Computes the 14-bit CRC one bit at a time with the register starting at zero, and lays out the
 * 91 information bits as the 77 payload bits followed by that CRC. add_crc and crc_ok both go
 * through payload_crc, so sending and checking work on the same 82 bits.
 */
#include "crc.hpp"

#include <algorithm>
#include <array>

namespace ftx {

std::uint16_t crc14(std::span<const std::uint8_t> data, int nbits) {
  std::uint32_t reg = 0;
  for (int i = 0; i < nbits; ++i) {
    const std::uint32_t in = (data[i / 8] >> (7 - i % 8)) & 1u;
    const std::uint32_t top = (reg >> 13) & 1u;
    // The shift keeps 14 bits, and the polynomial is applied when the bit leaving the top differs
    // from the incoming bit.
    reg = ((reg << 1) & 0x3fffu);
    if (top ^ in) reg ^= kCrc14Poly;
  }
  return static_cast<std::uint16_t>(reg);
}

std::uint16_t payload_crc(std::span<const std::uint8_t, kPayloadBytes> a77) {
  // 77 bits plus 5 zeros = 82 bits; buffer bytes past bit 76 are masked off.
  std::array<std::uint8_t, 11> buf{};
  std::copy(a77.begin(), a77.end(), buf.begin());
  // 0xf8 keeps payload bits 72..76 and clears bits 77..79, so that stale bits never enter the zero
  // padding.
  buf[9] &= 0xf8;
  return crc14(buf, 82);
}

void add_crc(std::span<const std::uint8_t, kPayloadBytes> a77,
             std::span<std::uint8_t, kMessageBytes> a91) {
  std::fill(a91.begin(), a91.end(), 0);
  std::copy(a77.begin(), a77.end(), a91.begin());
  a91[9] &= 0xf8;
  const std::uint16_t crc = payload_crc(a77);
  // CRC bits 77..90: 3 bits into byte 9, 8 into byte 10, 3 into byte 11.
  a91[9] |= static_cast<std::uint8_t>(crc >> 11);
  a91[10] = static_cast<std::uint8_t>(crc >> 3);
  a91[11] = static_cast<std::uint8_t>((crc & 0x7) << 5);
}

std::uint16_t stored_crc(std::span<const std::uint8_t, kMessageBytes> a91) {
  return static_cast<std::uint16_t>(((a91[9] & 0x07) << 11) | (a91[10] << 3) | (a91[11] >> 5));
}

bool crc_ok(std::span<const std::uint8_t, kMessageBytes> a91) {
  std::array<std::uint8_t, kPayloadBytes> a77{};
  std::copy(a91.begin(), a91.begin() + kPayloadBytes, a77.begin());
  return payload_crc(a77) == stored_crc(a91);
}

}  // namespace ftx
