// Protocol constants shared by the FT8 and FT4 transmit and receive paths.
#pragma once

#include <array>
#include <cstdint>

namespace ftx {

enum class Mode { ft8, ft4 };

inline constexpr int kPayloadBits = 77;  // source-encoded message
inline constexpr int kCrcBits = 14;
inline constexpr int kMessageBits = kPayloadBits + kCrcBits;  // 91, LDPC information bits
inline constexpr int kCodewordBits = 174;
inline constexpr int kParityBits = kCodewordBits - kMessageBits;  // 83
inline constexpr int kPayloadBytes = 10;                          // 77 bits, MSB first
inline constexpr int kMessageBytes = 12;                          // 91 bits, MSB first

inline constexpr int kFt8Symbols = 79;
inline constexpr int kFt8DataSymbols = 58;
inline constexpr int kFt4Symbols = 105;
inline constexpr int kFt4DataSymbols = 87;
inline constexpr int kMaxSymbols = kFt4Symbols;

inline constexpr std::array<std::uint8_t, 7> kFt8Costas{3, 1, 4, 0, 6, 5, 2};
inline constexpr std::array<std::array<std::uint8_t, 4>, 4> kFt4Costas{{
    {0, 1, 3, 2},
    {1, 0, 2, 3},
    {2, 3, 1, 0},
    {3, 2, 0, 1},
}};

// Gray maps: bit group value -> tone, so that neighbouring tones differ in one bit.
inline constexpr std::array<std::uint8_t, 8> kFt8Gray{0, 1, 3, 2, 5, 6, 4, 7};
inline constexpr std::array<std::uint8_t, 4> kFt4Gray{0, 1, 3, 2};

// FT4 XORs the 77 payload bits with this vector before CRC and coding, so that
// no message (all-zero free text, say) sends a long run of one tone.
inline constexpr std::array<std::uint8_t, kPayloadBytes> kFt4Scramble{0x4a, 0x5e, 0x89, 0xb4, 0xb0,
                                                                      0x8a, 0x79, 0x55, 0xbe, 0x28};

struct ModeParams {
  int symbols;      // channel symbols per transmission
  int tones;        // FSK alphabet size
  double symbol_s;  // symbol period, s
  double bt;        // Gaussian bandwidth-time product
  double tone_hz;   // tone spacing, Hz
  double cycle_s;   // cycle length, s
  double start_s;   // nominal start of the signal in the cycle, s
};

inline constexpr ModeParams kFt8{kFt8Symbols, 8, 0.160, 2.0, 6.25, 15.0, 0.5};
inline constexpr ModeParams kFt4{kFt4Symbols, 4, 0.048, 1.0, 20.833333333333333, 7.5, 0.5};

constexpr const ModeParams& params(Mode m) {
  return m == Mode::ft8 ? kFt8 : kFt4;
}

}  // namespace ftx
