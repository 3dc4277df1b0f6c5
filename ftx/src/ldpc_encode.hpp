// Systematic encoder of the (174,91) LDPC code.
#pragma once

#include <cstdint>
#include <span>

#include "constants.hpp"

namespace ftx {

// codeword: one bit per byte (0/1): the 91 information bits of a91 (MSB first), then 83 parity
// bits.
void ldpc_encode(std::span<const std::uint8_t, kMessageBytes> a91,
                 std::span<std::uint8_t, kCodewordBits> codeword);

// Number of the 83 parity checks a hard-decision codeword (one bit per byte) violates.
int ldpc_check_failures(std::span<const std::uint8_t, kCodewordBits> codeword);

}  // namespace ftx
