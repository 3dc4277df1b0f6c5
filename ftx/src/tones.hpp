// Channel symbols: payload -> CRC -> LDPC codeword -> Gray-coded tones with Costas sync.
#pragma once

#include <cstdint>
#include <span>

#include "constants.hpp"

namespace ftx {

// FT8: 79 tones 0..7 from a 174-bit codeword (one bit per byte).
void ft8_tones(std::span<const std::uint8_t, kCodewordBits> codeword,
               std::span<std::uint8_t, kFt8Symbols> tones);

// FT4: 105 tones 0..3 from a 174-bit codeword (one bit per byte).
void ft4_tones(std::span<const std::uint8_t, kCodewordBits> codeword,
               std::span<std::uint8_t, kFt4Symbols> tones);

// FT4 XORs the payload with kFt4Scramble before CRC and coding (its own inverse).
void ft4_scramble(std::span<const std::uint8_t, kPayloadBytes> in,
                  std::span<std::uint8_t, kPayloadBytes> out);

// Everything between a payload and the tones. Writes params(mode).symbols tones and returns
// that count (0 when tones is too short). a91 and codeword receive the intermediate steps.
int payload_tones(Mode mode, std::span<const std::uint8_t, kPayloadBytes> a77,
                  std::span<std::uint8_t, kMessageBytes> a91,
                  std::span<std::uint8_t, kCodewordBits> codeword, std::span<std::uint8_t> tones);

}  // namespace ftx
