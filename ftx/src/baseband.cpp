/*
 * Runs one forward real FFT over the whole analysis span, then for each candidate cuts the bins
 * around its tones, tapers the edges and inverse-transforms that short complex spectrum to get a
 * decimated baseband. set_signal must run before extract, which reuses the stored spectrum for
 * every candidate.
 */
#include "baseband.hpp"

#include <algorithm>
#include <cmath>

#include "resample.hpp"

namespace ftx {

void Baseband::init(Mode mode) {
  mode_ = mode;
  // Sizes with small factors only, divisible by the decimation.
  nfft_ = mode == Mode::ft8 ? 192000 : 92160;
  decim_ = mode == Mode::ft8 ? 60 : 18;
  // FT8 gives 192000/60 = 3200 baseband samples, and FT4 gives 92160/18 = 5120.
  nout_ = nfft_ / decim_;
  fwd_.init(nfft_);
  inv_.init(nout_);
  buf_.assign(nfft_, 0.f);
  spec_.resize(nfft_ / 2 + 1);
}

void Baseband::set_signal(std::span<const float> x) {
  const std::size_t n = std::min<std::size_t>(x.size(), buf_.size());
  std::copy_n(x.begin(), n, buf_.begin());
  std::fill(buf_.begin() + n, buf_.end(), 0.f);
  fwd_.forward(buf_, spec_);
}

double Baseband::extract(double f0, std::span<Cf> out) {
  const ModeParams& mp = params(mode_);
  // For FT8, df = 12000/192000 = 0.0625 Hz, so the 6.25-Hz spacing is 100 bins, giving lo = -150,
  // hi = 850 and edge = 50.
  const double df = double(kDecodeRate) / nfft_;
  const int i0 = int(std::lround(f0 / df));
  // Pass tones 0..n-1 with 1.5 spacings of margin below, one above; taper the outer half spacing.
  const int lo = int(std::lround(-1.5 * mp.tone_hz / df));
  const int hi = int(std::lround((mp.tones + 0.5) * mp.tone_hz / df));
  const int edge = std::max(1, int(std::lround(0.5 * mp.tone_hz / df)));
  std::fill(out.begin(), out.end(), Cf{});
  const float scale = 1.f / float(nfft_);
  for (int k = lo; k <= hi; ++k) {
    const int src = i0 + k;
    if (src < 0 || src >= int(spec_.size())) continue;
    float w = 1.f;
    const int from_edge = std::min(k - lo, hi - k);
    if (from_edge < edge) w = 0.5f - 0.5f * std::cos(float(M_PI) * (from_edge + 0.5f) / edge);
    // Negative offsets wrap to the top of the output, which puts bin i0 at 0 Hz.
    out[(k + nout_) % nout_] = spec_[src] * (w * scale);
  }
  inv_.inverse(out);
  return i0 * df;
}

}  // namespace ftx
