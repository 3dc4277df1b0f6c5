// Fine time and frequency of a candidate from its baseband, per-symbol tone
// amplitudes, and the soft bit metrics the LDPC decoder takes.
#pragma once

#include <span>

#include "constants.hpp"
#include "fft.hpp"

namespace ftx {

struct FineSync {
  int start = 0;    // baseband sample of the first symbol (may be negative)
  float dfreq = 0;  // Hz above the extracted tone 0
  float score = 0;  // sync power over the whole power in the sync symbols
  int hits = 0;     // sync symbols whose strongest tone is the right one
  float frac = 0;   // the true start lies frac samples after `start` (-0.5..0.5)
};

// Searches starts guess +-range (baseband samples) and frequency offsets +-f_range
// in f_step steps for the best sync.
FineSync fine_sync(Mode mode, std::span<const Cf> z, int guess, int range, float f_range,
                   float f_step);

// Complex amplitude of every tone in every symbol (symbols x tones), with the phase
// drift of the frequency offset removed so neighbouring symbols add coherently.
void symbol_tones(Mode mode, std::span<const Cf> z, const FineSync& fs, std::span<Cf> cs);

// Soft metrics of the 174 code bits (positive = 1) from groups of `group` data symbols
// (1: per symbol; 2, 3: coherent over neighbours), scaled for the decoder.
void soft_bits(Mode mode, std::span<const Cf> cs, int group, std::span<float> llr);

// With the tones known (or guessed from the strongest tone of each symbol): fractional
// start and frequency offset at the peak of the match over all symbols.
void refine(Mode mode, std::span<const Cf> z, std::span<const std::uint8_t> tones, FineSync& fs);

// The strongest tone of every symbol (the sync tones where they belong).
void hard_tones(Mode mode, std::span<const Cf> cs, std::span<std::uint8_t> tones);

// Mean power at the sent tones (ramp symbols left out).
float sent_power(Mode mode, std::span<const Cf> cs, std::span<const std::uint8_t> tones);

// Tone of every channel symbol for a codeword (one bit per byte).
void codeword_tones(Mode mode, std::span<const std::uint8_t> codeword,
                    std::span<std::uint8_t> tones);

}  // namespace ftx
