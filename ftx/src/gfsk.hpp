// Continuous-phase GFSK synthesis of FT8/FT4 tone sequences at any sample rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "constants.hpp"

namespace ftx {

// Samples per symbol at the given rate: round(rate x symbol period).
int gfsk_nsps(Mode mode, double rate);

// Samples of a whole transmission: symbols x nsps.
std::size_t gfsk_samples(Mode mode, double rate);

// Gaussian frequency pulse over three symbols, 3 x nsps values.
void gfsk_pulse(Mode mode, int nsps, std::span<float> pulse);

// Synthesises params(mode).symbols tones (lowest tone at f0 Hz) with unit amplitude into
// out, given the pulse of gfsk_pulse for gfsk_nsps(mode, rate). Writes
// min(out.size(), gfsk_samples) samples and returns that count; 0 for bad arguments.
std::size_t gfsk_synth(Mode mode, std::span<const std::uint8_t> tones, double f0, double rate,
                       std::span<const float> pulse, std::span<float> out);

}  // namespace ftx
