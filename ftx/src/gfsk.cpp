#include "gfsk.hpp"

#include <algorithm>
#include <cmath>

namespace ftx {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPulseK = 5.336446;  // pi * sqrt(2 / ln 2)

// Abramowitz & Stegun 7.1.26; its 1.5e-7 error is far below what the audio path resolves.
double erf_as(double x) {
  const double s = x < 0 ? -1.0 : 1.0;
  x = std::fabs(x);
  const double t = 1.0 / (1.0 + 0.3275911 * x);
  const double y =
      1.0 - (((((1.061405429 * t - 1.453152027) * t) + 1.421413741) * t - 0.284496736) * t +
             0.254829592) *
                t * std::exp(-x * x);
  return s * y;
}

}  // namespace

int gfsk_nsps(Mode mode, double rate) {
  return static_cast<int>(std::lround(rate * params(mode).symbol_s));
}

std::size_t gfsk_samples(Mode mode, double rate) {
  return static_cast<std::size_t>(params(mode).symbols) *
         static_cast<std::size_t>(gfsk_nsps(mode, rate));
}

void gfsk_pulse(Mode mode, int nsps, std::span<float> pulse) {
  const double bt = params(mode).bt;
  const std::size_t n = std::min(pulse.size(), static_cast<std::size_t>(3 * nsps));
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / nsps - 1.5;
    pulse[i] = static_cast<float>(
        (erf_as(kPulseK * bt * (t + 0.5)) - erf_as(kPulseK * bt * (t - 0.5))) / 2.0);
  }
}

std::size_t gfsk_synth(Mode mode, std::span<const std::uint8_t> tones, double f0, double rate,
                       std::span<const float> pulse, std::span<float> out) {
  const int nsym = params(mode).symbols;
  const int nsps = gfsk_nsps(mode, rate);
  if (nsps < 8 || static_cast<int>(tones.size()) < nsym ||
      pulse.size() < static_cast<std::size_t>(3 * nsps))
    return 0;
  const std::size_t total = std::min(out.size(), gfsk_samples(mode, rate));
  const double base = kTwoPi * f0 / rate;
  const double peak = kTwoPi / nsps;  // modulation index 1: one tone step per symbol
  // Tone of symbol i, with the first and last symbol repeated once beyond either end so
  // that the frequency settles smoothly into the lead-in and lead-out.
  auto tone = [&](int i) { return tones[i < 0 ? 0 : (i >= nsym ? nsym - 1 : i)]; };
  // Phase increment at position d of the increment sequence, which runs one symbol ahead
  // of the output: symbol i's pulse covers d = i*nsps .. i*nsps + 3*nsps - 1.
  auto increment = [&](long d) {
    double inc = base;
    const long first = d / nsps - 2;
    for (long i = first; i <= d / nsps; ++i) {
      const long j = d - i * nsps;
      if (i < -1 || i > nsym || j < 0 || j >= 3L * nsps) continue;
      inc += peak * tone(static_cast<int>(i)) * pulse[static_cast<std::size_t>(j)];
    }
    return inc;
  };
  double phi = 0.0;
  for (std::size_t k = 0; k < total; ++k) {
    out[k] = static_cast<float>(std::sin(phi));
    phi = std::fmod(phi + increment(static_cast<long>(k) + nsps), kTwoPi);
  }
  // Raised-cosine ramps against key clicks.
  const int nramp = nsps / 8;
  const std::size_t full = gfsk_samples(mode, rate);
  for (int i = 0; i < nramp; ++i) {
    const double c = std::cos(kTwoPi * i / (2.0 * nramp));
    if (static_cast<std::size_t>(i) < total) out[i] *= static_cast<float>((1.0 - c) / 2.0);
    const std::size_t e = full - static_cast<std::size_t>(nramp - i);
    if (e < total) out[e] *= static_cast<float>((1.0 + c) / 2.0);
  }
  return total;
}

}  // namespace ftx
