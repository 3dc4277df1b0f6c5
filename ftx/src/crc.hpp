// CRC-14 that protects the 77 payload bits inside the 91 LDPC information bits.
#pragma once

#include <cstdint>
#include <span>

#include "constants.hpp"

namespace ftx {

inline constexpr std::uint16_t kCrc14Poly = 0x2757;

// CRC-14 of the first nbits bits of data (MSB first), initial value 0.
std::uint16_t crc14(std::span<const std::uint8_t> data, int nbits);

// The CRC the protocol sends for a payload: taken over the 77 bits followed by 5 zero bits.
std::uint16_t payload_crc(std::span<const std::uint8_t, kPayloadBytes> a77);

// 91 information bits = 77 payload bits + CRC-14, MSB first, last 5 bits of the buffer zero.
void add_crc(std::span<const std::uint8_t, kPayloadBytes> a77,
             std::span<std::uint8_t, kMessageBytes> a91);

// CRC stored in bits 77..90 of a91.
std::uint16_t stored_crc(std::span<const std::uint8_t, kMessageBytes> a91);

// True when the stored CRC matches the payload bits.
bool crc_ok(std::span<const std::uint8_t, kMessageBytes> a91);

}  // namespace ftx
