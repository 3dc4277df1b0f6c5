// Decoding of the (174,91) LDPC code from soft bits: belief propagation, then an
// ordered-statistics search for the codewords BP misses.
#pragma once

#include <cstdint>
#include <span>

#include "constants.hpp"

namespace ftx {

// Soft bits: positive = 1, magnitude = confidence. Writes the codeword (one bit per
// byte) and returns the number of violated parity checks (0 = a codeword).
int bp_decode(std::span<const float> llr, int max_iterations,
              std::span<std::uint8_t, kCodewordBits> codeword);

struct OsdResult {
  bool found = false;
  float distance = 0;  // sum of |llr| over the bits that disagree with the hard decisions
  int flips = 0;       // bits that disagree
};

// Re-encodes the most reliable independent 91 bits with up to `order` (0..2) of the
// least reliable of them flipped (limited to the weakest `breadth`), keeping the
// closest codeword whose CRC holds.
OsdResult osd_decode(std::span<const float> llr, int order, int breadth,
                     std::span<std::uint8_t, kCodewordBits> codeword);

}  // namespace ftx
