/*
 * Computes a power spectrogram row by row. init sizes every buffer for the longest input, then
 * process fills one row of bin norms per quarter-symbol step.
 */
#include "stft.hpp"

#include <algorithm>

namespace ftx {

void Spectrogram::init(int nsps, int max_samples, int bins) {
  nsps_ = nsps;
  bins_ = std::min(bins, nsps + 1);
  max_rows_ = max_samples >= nsps ? (max_samples - nsps) / step() + 1 : 0;
  fft_.init(2 * nsps);
  // The frame holds two windows, and copy_n fills only the first, so the back half stays zero from
  // assign and serves as zero padding.
  frame_.assign(2 * nsps, 0.f);
  spec_.resize(nsps + 1);
  power_.assign(std::size_t(max_rows_) * bins_, 0.f);
}

void Spectrogram::process(std::span<const float> x) {
  const int n = int(x.size());
  rows_ = n >= nsps_ ? std::min(max_rows_, (n - nsps_) / step() + 1) : 0;
  for (int r = 0; r < rows_; ++r) {
    std::copy_n(x.begin() + std::size_t(r) * step(), nsps_, frame_.begin());
    fft_.forward(frame_, spec_);
    float* p = power_.data() + std::size_t(r) * bins_;
    for (int b = 0; b < bins_; ++b) p[b] = norm(spec_[b]);
  }
}

}  // namespace ftx
