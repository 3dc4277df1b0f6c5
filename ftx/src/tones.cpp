#include "tones.hpp"

#include "crc.hpp"
#include "ldpc_encode.hpp"

namespace ftx {

void ft8_tones(std::span<const std::uint8_t, kCodewordBits> codeword,
               std::span<std::uint8_t, kFt8Symbols> tones) {
  // Sync at symbols 0, 36 and 72; 29 data symbols after each of the first two.
  int bit = 0;
  for (int s = 0; s < kFt8Symbols; ++s) {
    const int pos = s % 36;
    if (pos < 7) {
      tones[s] = kFt8Costas[pos];
      continue;
    }
    const int v = (codeword[bit] << 2) | (codeword[bit + 1] << 1) | codeword[bit + 2];
    bit += 3;
    tones[s] = kFt8Gray[v];
  }
}

void ft4_tones(std::span<const std::uint8_t, kCodewordBits> codeword,
               std::span<std::uint8_t, kFt4Symbols> tones) {
  // Ramp, then four blocks of [4 Costas + 29 data] with the last block's data missing,
  // a final Costas and the closing ramp: R S D S D S D S R.
  int s = 0, bit = 0;
  tones[s++] = 0;
  for (int block = 0; block < 4; ++block) {
    for (int k = 0; k < 4; ++k) tones[s++] = kFt4Costas[block][k];
    if (block == 3) break;
    for (int k = 0; k < 29; ++k, bit += 2)
      tones[s++] = kFt4Gray[(codeword[bit] << 1) | codeword[bit + 1]];
  }
  tones[s] = 0;
}

void ft4_scramble(std::span<const std::uint8_t, kPayloadBytes> in,
                  std::span<std::uint8_t, kPayloadBytes> out) {
  for (int i = 0; i < kPayloadBytes; ++i) out[i] = in[i] ^ kFt4Scramble[i];
  out[kPayloadBytes - 1] &= 0xf8;
}

int payload_tones(Mode mode, std::span<const std::uint8_t, kPayloadBytes> a77,
                  std::span<std::uint8_t, kMessageBytes> a91,
                  std::span<std::uint8_t, kCodewordBits> codeword, std::span<std::uint8_t> tones) {
  const int n = params(mode).symbols;
  if (static_cast<int>(tones.size()) < n) return 0;
  if (mode == Mode::ft4) {
    std::array<std::uint8_t, kPayloadBytes> scrambled{};
    ft4_scramble(a77, scrambled);
    add_crc(scrambled, a91);
  } else {
    add_crc(a77, a91);
  }
  ldpc_encode(a91, codeword);
  if (mode == Mode::ft4)
    ft4_tones(codeword, tones.first<kFt4Symbols>());
  else
    ft8_tones(codeword, tones.first<kFt8Symbols>());
  return n;
}

}  // namespace ftx
