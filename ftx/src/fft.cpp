#include "fft.hpp"

#include <cmath>

namespace ftx {

void Fft::init(int n) {
  n_ = n;
  factors_.clear();
  int m = n;
  for (int p : {4, 2, 3, 5}) {
    while (m % p == 0) {
      factors_.push_back(p);
      m /= p;
    }
  }
  for (int p = 7; m > 1; p += 2) {
    while (m % p == 0) {
      factors_.push_back(p);
      m /= p;
    }
  }
  tw_.resize(n);
  for (int k = 0; k < n; ++k) {
    double a = -2.0 * M_PI * k / n;
    tw_[k] = {float(std::cos(a)), float(std::sin(a))};
  }
  tmp_.resize(n);
}

void Fft::run(std::span<Cf> x, bool inv) {
  if (n_ <= 1) return;
  step(x.data(), tmp_.data(), n_, 1, 0, inv);
  for (int i = 0; i < n_; ++i) x[i] = tmp_[i];
}

// Decimation in time: out[0..n) = DFT of in[0], in[stride], ... Recurses on the p
// interleaved sub-sequences, then combines them with radix-p butterflies.
void Fft::step(const Cf* in, Cf* out, int n, int stride, int level, bool inv) {
  const int p = factors_[level];
  const int m = n / p;
  if (m == 1) {
    for (int j = 0; j < p; ++j) out[j] = in[j * stride];
  } else {
    for (int j = 0; j < p; ++j) step(in + j * stride, out + j * m, m, stride * p, level + 1, inv);
  }
  const int tstep = n_ / n;  // twiddle stride for size n
  auto tw = [&](int e) {
    Cf w = tw_[(std::size_t(e) * tstep) % n_];
    return inv ? conj(w) : w;
  };
  const float s = inv ? 1.f : -1.f;  // sign of the imaginary unit in the butterflies
  switch (p) {
    case 2:
      for (int k = 0; k < m; ++k) {
        Cf a = out[k], b = out[k + m] * tw(k);
        out[k] = a + b;
        out[k + m] = a - b;
      }
      break;
    case 4:
      for (int k = 0; k < m; ++k) {
        Cf a0 = out[k], a1 = out[k + m] * tw(k), a2 = out[k + 2 * m] * tw(2 * k),
           a3 = out[k + 3 * m] * tw(3 * k);
        Cf t0 = a0 + a2, t1 = a0 - a2, t2 = a1 + a3, t3 = a1 - a3;
        Cf jt3{-s * t3.im, s * t3.re};  // t3 * (-+i)
        out[k] = t0 + t2;
        out[k + 2 * m] = t0 - t2;
        out[k + m] = t1 + jt3;
        out[k + 3 * m] = t1 - jt3;
      }
      break;
    case 3: {
      const float c = -0.5f, sn = s * 0.86602540378f;
      for (int k = 0; k < m; ++k) {
        Cf a0 = out[k], a1 = out[k + m] * tw(k), a2 = out[k + 2 * m] * tw(2 * k);
        Cf sum = a1 + a2, dif = a1 - a2;
        Cf mid = a0 + sum * c;
        Cf rot{-sn * dif.im, sn * dif.re};
        out[k] = a0 + sum;
        out[k + m] = mid + rot;
        out[k + 2 * m] = mid - rot;
      }
      break;
    }
    default: {
      Cf buf[64];
      for (int k = 0; k < m; ++k) {
        for (int j = 0; j < p; ++j) buf[j] = out[k + j * m] * tw(j * k);
        for (int q = 0; q < p; ++q) {
          Cf acc = buf[0];
          for (int j = 1; j < p; ++j) acc = acc + buf[j] * tw(((j * q) % p) * m);
          out[k + q * m] = acc;
        }
      }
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
  for (int k = 0; k < m; ++k) z_[k] = {in[2 * k], in[2 * k + 1]};
  half_.forward(z_);
  out[0] = {z_[0].re + z_[0].im, 0};
  out[m] = {z_[0].re - z_[0].im, 0};
  for (int k = 1; k < m; ++k) {
    Cf a = z_[k], b = conj(z_[m - k]);
    Cf even = (a + b) * 0.5f;
    Cf d = (a - b) * 0.5f;
    Cf odd{d.im, -d.re};  // d / i
    out[k] = even + tw_[k] * odd;
  }
}

}  // namespace ftx
