#include "resample.hpp"

#include <algorithm>
#include <cmath>

namespace ftx {

namespace {

constexpr int kHalf = 16;    // kernel half-width in output samples (1.3 ms)
constexpr int kSteps = 256;  // table points per output sample
constexpr double kCutHz = 5000;
constexpr double kKaiserBeta = 8.0;

double bessel_i0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

}  // namespace

void Resampler::init(int rate) {
  rate_ = rate;
  ratio_ = double(rate) / kDecodeRate;
  if (rate == kDecodeRate) {
    table_.clear();
    return;
  }
  // Below 12 kHz input the cut-off must stay under the input's own Nyquist frequency.
  const double cut = std::min(kCutHz, 0.5 * rate);
  const double fc = cut / kDecodeRate;  // cycles per output sample
  const double i0b = bessel_i0(kKaiserBeta);
  table_.assign(2 * kHalf * kSteps + 2, 0.f);
  for (int i = 0; i <= 2 * kHalf * kSteps; ++i) {
    double u = double(i) / kSteps - kHalf;  // output samples from the centre
    double s = u == 0 ? 1.0 : std::sin(2 * M_PI * fc * u) / (2 * M_PI * fc * u);
    double r = u / kHalf;
    double w = bessel_i0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - r * r))) / i0b;
    // Per input tap: 2 fc / ratio makes the taps of one output sample sum to one.
    table_[i] = float(2 * fc / ratio_ * s * w);
  }
  // A whole-number ratio puts every output sample on an input sample: one set of taps serves
  // all, and the table's interpolation drops out (the sound card's usual 48000 Hz).
  step_ = rate % kDecodeRate == 0 && kSteps % (rate / kDecodeRate) == 0 ? rate / kDecodeRate : 0;
  taps_.clear();
  for (int j = -kHalf * step_; step_ && j < kHalf * step_; ++j)
    taps_.push_back(table_[(j * kSteps) / step_ + kHalf * kSteps]);
}

long Resampler::out_count(long n_in) const {
  return long(std::floor((n_in - 1) / ratio_)) + 1;
}

long Resampler::process(std::span<const float> in, std::span<float> out) const {
  const long n_in = long(in.size());
  if (n_in == 0) return 0;
  const long n = std::min<long>(long(out.size()), out_count(n_in));
  if (table_.empty()) {
    std::copy_n(in.begin(), n, out.begin());
    return n;
  }
  if (step_) {
    const long h = long(kHalf) * step_;
    const float* tap = taps_.data();
    for (long i = 0; i < n; ++i) {
      const long t = i * step_;
      const long k0 = std::max(0L, t - h), k1 = std::min(n_in - 1, t + h - 1);
      float acc = 0;
      for (long k = k0; k <= k1; ++k) acc += in[k] * tap[k - t + h];
      out[i] = acc;
    }
    return n;
  }
  const double reach = kHalf * ratio_;   // kernel half-width in input samples
  const double scale = kSteps / ratio_;  // table points per input sample
  for (long i = 0; i < n; ++i) {
    const double t = i * ratio_;
    long k0 = std::max(0L, long(std::ceil(t - reach)));
    long k1 = std::min(n_in - 1, long(std::floor(t + reach)));
    double acc = 0;
    double pos = (k0 - t) * scale + kHalf * kSteps;
    for (long k = k0; k <= k1; ++k, pos += scale) {
      int ip = int(pos);
      if (ip < 0 || ip >= 2 * kHalf * kSteps) continue;
      float f = float(pos - ip);
      acc += in[k] * (table_[ip] + f * (table_[ip + 1] - table_[ip]));
    }
    out[i] = float(acc);
  }
  return n;
}

}  // namespace ftx
