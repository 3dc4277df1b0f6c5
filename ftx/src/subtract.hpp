// Removal of a decoded signal: its waveform is rebuilt from the tones at the fitted
// frequency and start, its slowly varying complex amplitude measured against the
// recording, and the product taken out, so weaker signals beneath show in a later pass.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "constants.hpp"
#include "fft.hpp"

namespace ftx {

class Subtractor {
 public:
  // Allocates for buffers of up to max_samples samples at 12000 Hz.
  void init(Mode mode, int max_samples);
  // tones: one per channel symbol; f0: tone 0 in Hz; start: first sample (fractional).
  void subtract(std::span<float> x, std::span<const std::uint8_t> tones, double f0, double start);

 private:
  Mode mode_ = Mode::ft8;
  int nsps_ = 0;
  std::vector<float> pulse_;  // frequency pulse over three symbols
  std::vector<double> dphi_;
  std::vector<Cf> ref_, prod_;
  std::vector<Cf> tmpc_;
};

}  // namespace ftx
