// Rate conversion of the sound card's samples to the decoder's 12000 Hz, behind a
// windowed-sinc low-pass so nothing above 6 kHz folds into the 200-3000 Hz band.
#pragma once

#include <span>
#include <vector>

namespace ftx {

inline constexpr int kDecodeRate = 12000;

class Resampler {
 public:
  // Allocates the filter table for input rate `rate` (8000..96000 Hz).
  void init(int rate);
  int rate() const { return rate_; }
  // Output samples that `n_in` input samples give.
  long out_count(long n_in) const;
  // Writes min(out.size(), out_count(in.size())) samples; returns that count.
  long process(std::span<const float> in, std::span<float> out) const;

 private:
  int rate_ = 0;
  double ratio_ = 1;          // input samples per output sample
  std::vector<float> table_;  // kernel over +-kHalf output samples, kSteps points per sample
  int step_ = 0;              // whole input samples per output sample (48000, 24000 Hz), else 0
  std::vector<float> taps_;   // then the kernel at the input samples, 2 kHalf step_ taps
};

}  // namespace ftx
