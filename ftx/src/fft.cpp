/*
 * A mixed-radix FFT: init splits n into a chain of radices and precomputes each stage's twiddles,
 * and run transforms recursively by decimation in time. The recursion writes into the member
 * scratch tmp_, which run copies back, so one Fft object serves one transform at a time and needs
 * init first. RealFft packs n real samples as n/2 complex values, transforms them with its own
 * half-size Fft and separates the even and odd halves.
 */
#include "fft.hpp"

#include <cmath>

namespace ftx {

void Fft::init(int n) {
  n_ = n;
  stages_.clear();
  tw_.clear();
  int m = n;
  auto add = [&](int p) {
    m /= p;
    stages_.push_back({p, m, int(tw_.size())});
    for (int k = 0; k < m; ++k)
      for (int j = 1; j < p; ++j) {
        const double a = -2.0 * M_PI * double(j) * k / (double(p) * m);
        tw_.push_back({float(std::cos(a)), float(std::sin(a))});
      }
  };
  // Radix 4 is taken while it divides, then leftover 2s, 3s and 5s: 3840 gives stages 4, 4, 4, 4,
  // 3, 5.
  for (int p : {4, 2, 3, 5})
    while (m % p == 0) add(p);
  int p = 7;
  // Factors 2, 3 and 5 are gone, so each odd p that still divides m is prime.
  while (m > 1) {
    while (m % p == 0) add(p);
    p += 2;
  }
  tmp_.resize(n);
}

void Fft::run(std::span<Cf> x, bool inv) {
  // n = 1 has no stages and its transform is the input itself.
  if (n_ <= 1) return;
  // The recursion reads x with strides and cannot work in place, so it writes into tmp_ and the
  // result is copied back.
  step(x.data(), tmp_.data(), 1, 0, inv);
  for (int i = 0; i < n_; ++i) x[i] = tmp_[i];
}

namespace {

// The radix-P butterflies of one stage, one loop per radix and direction: no branch on either
// inside the loop.
template <int P, bool Inv>
void butterflies(Cf* out, int m, const Cf* tw) {
  constexpr float s = Inv ? 1.f : -1.f;  // sign of the imaginary unit in the butterflies
  Cf a[P];
  // Twiddles sit k-major, p - 1 per k, as init pushed them, so tw advances by p - 1 each
  // butterfly.
  for (int k = 0; k < m; ++k, tw += P - 1) {
    a[0] = out[k];
    for (int j = 1; j < P; ++j) a[j] = out[k + j * m] * (Inv ? conj(tw[j - 1]) : tw[j - 1]);
    if constexpr (P == 2) {
      out[k] = a[0] + a[1];
      out[k + m] = a[0] - a[1];
    } else if constexpr (P == 4) {
      Cf t0 = a[0] + a[2], t1 = a[0] - a[2], t2 = a[1] + a[3], t3 = a[1] - a[3];
      Cf jt3{-s * t3.im, s * t3.re};  // t3 times -i (forward) or i (inverse)
      out[k] = t0 + t2;
      out[k + 2 * m] = t0 - t2;
      out[k + m] = t1 + jt3;
      out[k + 3 * m] = t1 - jt3;
    } else if constexpr (P == 3) {
      // sin(2π/3); mid is a0 + sum × cos(2π/3).
      const float sn = s * 0.86602540378f;
      Cf sum = a[1] + a[2], dif = a[1] - a[2];
      Cf mid = a[0] + sum * -0.5f;
      Cf rot{-sn * dif.im, sn * dif.re};
      out[k] = a[0] + sum;
      out[k + m] = mid + rot;
      out[k + 2 * m] = mid - rot;
    } else {
      // cos and sin of 2π/5 and 4π/5.
      constexpr float c1 = 0.30901699437f, c2 = -0.80901699437f;
      constexpr float s1 = 0.95105651630f, s2 = 0.58778525229f;
      Cf t1 = a[1] + a[4], t2 = a[2] + a[3], t3 = a[1] - a[4], t4 = a[2] - a[3];
      Cf b1 = a[0] + t1 * c1 + t2 * c2, b2 = a[0] + t1 * c2 + t2 * c1;
      Cf u1 = t3 * s1 + t4 * s2, u2 = t3 * s2 - t4 * s1;
      Cf r1{-s * u1.im, s * u1.re}, r2{-s * u2.im, s * u2.re};
      out[k] = a[0] + t1 + t2;
      out[k + m] = b1 + r1;
      out[k + 4 * m] = b1 - r1;
      out[k + 2 * m] = b2 + r2;
      out[k + 3 * m] = b2 - r2;
    }
  }
}

template <int P>
void butterflies(Cf* out, int m, const Cf* tw, bool inv) {
  if (inv)
    butterflies<P, true>(out, m, tw);
  else
    butterflies<P, false>(out, m, tw);
}

}  // namespace

// Decimation in time: out[0..p m) = DFT of in[0], in[stride], ... Recurses on the p
// interleaved sub-sequences, then combines them with radix-p butterflies.
void Fft::step(const Cf* in, Cf* out, int stride, int level, bool inv) const {
  const Stage& st = stages_[level];
  const int p = st.p, m = st.m;
  // At the last level each sub-transform has size 1, so the p strided inputs are copied and the
  // butterflies form a size-p DFT.
  if (m == 1) {
    for (int j = 0; j < p; ++j) out[j] = in[j * stride];
  } else {
    // Sub-sequence j, every p-th input from offset j, is transformed into the contiguous block
    // out[j m .. j m + m).
    for (int j = 0; j < p; ++j) step(in + j * stride, out + j * m, stride * p, level + 1, inv);
  }
  const Cf* tw = tw_.data() + st.tw;
  switch (p) {
    case 2: return butterflies<2>(out, m, tw, inv);
    case 3: return butterflies<3>(out, m, tw, inv);
    case 4: return butterflies<4>(out, m, tw, inv);
    case 5: return butterflies<5>(out, m, tw, inv);
    default: return generic(out, st, inv);
  }
}

// Radix p > 5 (sizes with larger prime factors): a plain DFT per butterfly.
void Fft::generic(Cf* out, const Stage& st, bool inv) const {
  const int p = st.p, m = st.m;
  const Cf* tw = tw_.data() + st.tw;
  std::vector<Cf> a(p);
  for (int k = 0; k < m; ++k, tw += p - 1) {
    a[0] = out[k];
    for (int j = 1; j < p; ++j) a[j] = out[k + j * m] * (inv ? conj(tw[j - 1]) : tw[j - 1]);
    for (int q = 0; q < p; ++q) {
      Cf acc{};
      for (int j = 0; j < p; ++j) {
        // Reducing j q mod p keeps the angle below 2π.
        const double ang = (inv ? 2.0 : -2.0) * M_PI * double((j * q) % p) / p;
        acc = acc + a[j] * Cf{float(std::cos(ang)), float(std::sin(ang))};
      }
      out[k + q * m] = acc;
    }
  }
}

void RealFft::init(int n) {
  n_ = n;
  half_.init(n / 2);
  z_.resize(n / 2);
  tw_.resize(n / 2);
  for (int k = 0; k < n / 2; ++k) {
    double a = -2.0 * M_PI * k / n;
    tw_[k] = {float(std::cos(a)), float(std::sin(a))};
  }
}

void RealFft::forward(std::span<const float> in, std::span<Cf> out) {
  const int m = n_ / 2;
  // Even samples become real parts and odd ones imaginary parts.
  for (int k = 0; k < m; ++k) z_[k] = {in[2 * k], in[2 * k + 1]};
  half_.forward(z_);
  // Bin 0 is the even-sample sum plus the odd-sample sum and bin m their difference, both real.
  out[0] = {z_[0].re + z_[0].im, 0};
  out[m] = {z_[0].re - z_[0].im, 0};
  for (int k = 1; k < m; ++k) {
    Cf a = z_[k], b = conj(z_[m - k]);
    Cf even = (a + b) * 0.5f;
    Cf d = (a - b) * 0.5f;
    Cf odd{d.im, -d.re};  // d / i
    // Z[k] and conj Z[m - k] separate the even-sample and odd-sample spectra, and tw_[k] turns the
    // odd one before adding; out needs m + 1 values.
    out[k] = even + tw_[k] * odd;
  }
}

}  // namespace ftx
