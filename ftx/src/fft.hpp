// Mixed-radix complex FFT (factors 2, 3, 4, 5 and any other prime) for the decoder's
// odd sizes: a 3840-point symbol spectrum, a 207360-point whole-cycle spectrum.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace ftx {

struct Cf {
  float re = 0, im = 0;
};

inline Cf operator+(Cf a, Cf b) {
  return {a.re + b.re, a.im + b.im};
}
inline Cf operator-(Cf a, Cf b) {
  return {a.re - b.re, a.im - b.im};
}
inline Cf operator*(Cf a, Cf b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline Cf operator*(Cf a, float s) {
  return {a.re * s, a.im * s};
}
inline Cf conj(Cf a) {
  return {a.re, -a.im};
}
inline float norm(Cf a) {
  return a.re * a.re + a.im * a.im;
}

class Fft {
 public:
  // Allocates the twiddles and scratch for size n (n >= 1).
  void init(int n);
  int size() const { return n_; }
  // In place; the inverse is unscaled.
  void forward(std::span<Cf> x) { run(x, false); }
  void inverse(std::span<Cf> x) { run(x, true); }

 private:
  void run(std::span<Cf> x, bool inv);
  struct Stage;
  void step(const Cf* in, Cf* out, int stride, int level, bool inv) const;
  void generic(Cf* out, const Stage& st, bool inv) const;

  struct Stage {
    int p, m;  // radix, size of the sub-transforms
    int tw;    // offset of its twiddles: for k < m, j = 1..p-1: exp(-2 pi i j k / (p m))
  };
  int n_ = 0;
  std::vector<Stage> stages_;
  std::vector<Cf> tw_;
  std::vector<Cf> tmp_;
};

// Spectrum of n real samples (n even) through an n/2-point complex FFT.
class RealFft {
 public:
  void init(int n);
  int size() const { return n_; }
  // out gets bins 0..n/2 (n/2 + 1 values).
  void forward(std::span<const float> in, std::span<Cf> out);

 private:
  int n_ = 0;
  Fft half_;
  std::vector<Cf> z_;
  std::vector<Cf> tw_;  // exp(-2 pi i k / n), k < n/2
};

}  // namespace ftx
