/*
 * Encodes a 91-bit message, packed MSB first, into one bit per byte, with the message bits
 * followed by one parity bit per generator row. It also counts the parity checks a codeword
 * violates.
 */
#include "ldpc_encode.hpp"

#include "ldpc_tables.hpp"

namespace ftx {

void ldpc_encode(std::span<const std::uint8_t, kMessageBytes> a91,
                 std::span<std::uint8_t, kCodewordBits> codeword) {
  for (int i = 0; i < kMessageBits; ++i) codeword[i] = (a91[i / 8] >> (7 - i % 8)) & 1;
  for (int row = 0; row < kParityBits; ++row) {
    const auto& g = kLdpcGenerator[row];
    unsigned acc = 0;
    for (int b = 0; b < kMessageBytes; ++b) acc ^= g[b] & a91[b];
    // Parity of the byte-wise AND = parity of the row's dot product.
    acc ^= acc >> 4;
    // Folding by 4, 2 and 1 leaves the parity of acc's low eight bits in bit 0.
    acc ^= acc >> 2;
    acc ^= acc >> 1;
    codeword[kMessageBits + row] = acc & 1;
  }
}

int ldpc_check_failures(std::span<const std::uint8_t, kCodewordBits> codeword) {
  int failures = 0;
  for (int c = 0; c < kParityBits; ++c) {
    unsigned x = 0;
    for (int k = 0; k < kLdpcCheckDegree[c]; ++k) x ^= codeword[kLdpcCheckBits[c][k]];
    failures += x & 1;
  }
  return failures;
}

}  // namespace ftx
