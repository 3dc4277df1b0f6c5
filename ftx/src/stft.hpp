// Power spectrogram for the sync search: one-symbol windows, zero-padded to two
// symbols (half-tone bins), advanced by a quarter symbol.
#pragma once

#include <span>
#include <vector>

#include "fft.hpp"

namespace ftx {

class Spectrogram {
 public:
  // Allocates for windows of `nsps` samples over at most `max_samples` samples,
  // keeping bins [0, bins).
  void init(int nsps, int max_samples, int bins);
  void process(std::span<const float> x);

  int rows() const { return rows_; }
  int bins() const { return bins_; }
  int step() const { return nsps_ / 4; }
  const float* row(int r) const { return power_.data() + std::size_t(r) * bins_; }

 private:
  int nsps_ = 0, bins_ = 0, rows_ = 0, max_rows_ = 0;
  RealFft fft_;
  std::vector<float> frame_;
  std::vector<Cf> spec_;
  std::vector<float> power_;
};

}  // namespace ftx
