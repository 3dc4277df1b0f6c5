#include "subtract.hpp"

#include <algorithm>
#include <cmath>

#include "resample.hpp"

namespace ftx {

namespace {

// Moving sum over `len` samples, centred, of v into out (len odd).
template <class T>
void box(const std::vector<T>& v, std::vector<T>& out, int n, int len) {
  const int h = len / 2;
  T acc{};
  for (int i = 0; i < std::min(h, n); ++i) acc = acc + v[i];
  for (int i = 0; i < n; ++i) {
    if (i + h < n) acc = acc + v[i + h];
    if (i - h - 1 >= 0) acc = acc - v[i - h - 1];
    out[i] = acc;
  }
}

}  // namespace

void Subtractor::init(Mode mode, int max_samples) {
  mode_ = mode;
  const ModeParams& mp = params(mode);
  nsps_ = int(std::lround(mp.symbol_s * kDecodeRate));
  pulse_.resize(3 * nsps_);
  const double k = M_PI * std::sqrt(2.0 / std::log(2.0));
  for (int i = 0; i < 3 * nsps_; ++i) {
    const double t = double(i) / nsps_ - 1.5;
    pulse_[i] = float((std::erf(k * mp.bt * (t + 0.5)) - std::erf(k * mp.bt * (t - 0.5))) / 2);
  }
  const int span = mp.symbols * nsps_;
  dphi_.resize(span + 2 * nsps_);
  ref_.resize(span);
  prod_.resize(max_samples);
  tmpc_.resize(max_samples);
}

void Subtractor::subtract(std::span<float> x, std::span<const std::uint8_t> tones, double f0,
                          double start) {
  const ModeParams& mp = params(mode_);
  const int nsym = mp.symbols;
  const int span = nsym * nsps_;
  // Phase increments as the transmitter makes them (Gaussian-smoothed tone steps).
  const double base = 2 * M_PI * f0 / kDecodeRate;
  const double hmod = 2 * M_PI / nsps_;
  std::fill(dphi_.begin(), dphi_.end(), base);
  for (int s = 0; s < nsym; ++s)
    for (int i = 0; i < 3 * nsps_; ++i) dphi_[s * nsps_ + i] += hmod * tones[s] * pulse_[i];
  for (int i = 0; i < 2 * nsps_; ++i) {
    dphi_[i] += hmod * tones[0] * pulse_[i + nsps_];
    dphi_[span + i] += hmod * tones[nsym - 1] * pulse_[i];
  }
  // Align to the sample grid: the signal's sample i sits at start + i.
  const int first = int(std::ceil(start));
  const double frac = first - start;
  const int n = int(x.size());
  const int lo = std::max(0, first), hi = std::min(n, first + span);
  if (hi <= lo) return;
  // exp(i phi) by rotation: the fixed carrier step times a short series for the small
  // tone deviation, with an exact restart every symbol against drift.
  const double cr = std::cos(base), ci = std::sin(base);
  double phi = base * frac;
  double re = 0, im = 0;
  for (int i = 0; i < span; ++i) {
    if (i % nsps_ == 0) re = std::cos(phi), im = std::sin(phi);
    ref_[i] = {float(re), float(im)};
    const double d = dphi_[i + nsps_] - base;
    phi += dphi_[i + nsps_];
    const double dr = 1 - d * d / 2, di = d - d * d * d / 6;
    const double sr = cr * dr - ci * di, si = cr * di + ci * dr;
    const double r2 = re * sr - im * si;
    im = re * si + im * sr;
    re = r2;
  }
  // Complex amplitude: x times the conjugate reference, low-passed (two boxes, a
  // triangle one symbol long), normalised by the same filter over the covered samples.
  const int len = (nsps_ / 2) | 1;
  const int m = hi - lo;
  for (int i = 0; i < m; ++i) prod_[i] = conj(ref_[lo + i - first]) * x[lo + i];
  box(prod_, tmpc_, m, len);
  box(tmpc_, prod_, m, len);
  // The same filter over the covered samples: the triangle's weights inside [0, m),
  // i.e. sum of (len - |d|) for d from -min(i, len-1) to min(m-1-i, len-1).
  const double full = len;
  auto half_sum = [&](int k) { return (k + 1) * full - 0.5 * k * (k + 1); };  // d = 0..k
  // Away from the ends the weight is the same for every sample: one division, not one each.
  const float inner = 2.f / float(half_sum(len - 1) + half_sum(len - 1) - full);
  for (int i = 0; i < m; ++i) {
    const int before = std::min(i, len - 1), after = std::min(m - 1 - i, len - 1);
    const float scale = before == len - 1 && after == len - 1
                            ? inner
                            : 2.f / float(half_sum(before) + half_sum(after) - full);
    const Cf a = prod_[i] * scale;
    const Cf r = ref_[lo + i - first];
    x[lo + i] -= a.re * r.re - a.im * r.im;
  }
}

}  // namespace ftx
