// Building blocks of the receiver: FFT, rate conversion, LDPC decoding, result lines.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "crc.hpp"
#include "fft.hpp"
#include "ldpc_decode.hpp"
#include "ldpc_encode.hpp"
#include "resample.hpp"
#include "result_text.hpp"

namespace ftx {
namespace {

// Every radix path (2, 3, 4, 5, other primes) against the direct DFT, and back.
TEST(Fft, MatchesDirectTransformForMixedSizes) {
  // A fixed seed makes the random inputs, and so the pass or fail, the same on every run.
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(-1, 1);
  // The sizes factor as 1, 2^3, 4·3, 3·5, 7^2, 7·11, 2^7·5^2 and 2^8·3·5, which sends every radix
  // path through the transform.
  for (int n : {1, 8, 12, 15, 49, 77, 3200, 3840}) {
    Fft f;
    f.init(n);
    std::vector<Cf> x(n), y;
    for (auto& v : x) v = {u(rng), u(rng)};
    y = x;
    f.forward(y);
    double err = 0;
    // About 64 bins are checked, spread over the spectrum, and the stride is at least 1 so small
    // sizes check every bin; 3840 uses a stride of 60.
    for (int k = 0; k < n; k += std::max(1, n / 64)) {
      double re = 0, im = 0;
      for (int j = 0; j < n; ++j) {
        // The reference sums in double with a negative exponent, so forward must use e^(-2πijk/n).
        const double a = -2 * M_PI * double(j) * k / n;
        re += x[j].re * std::cos(a) - x[j].im * std::sin(a);
        im += x[j].re * std::sin(a) + x[j].im * std::cos(a);
      }
      err = std::max(err, std::hypot(re - y[k].re, im - y[k].im));
    }
    // The allowed error grows with sqrt(n): for 3840 it is about 6.2e-3.
    EXPECT_LT(err, 1e-4 * std::sqrt(n)) << n;
    f.inverse(y);
    // The inverse is not normalised, so forward then inverse gives n times the input, and the test
    // divides by n.
    for (int j = 0; j < n; ++j) ASSERT_NEAR(y[j].re / n, x[j].re, 1e-5) << n;
  }
  RealFft rf;
  rf.init(3840);
  std::vector<float> xr(3840);
  for (auto& v : xr) v = u(rng);
  // A real transform of 3840 samples has 3840/2+1 = 1921 bins, from DC up to Nyquist at index
  // 1920.
  std::vector<Cf> spec(1921);
  rf.forward(xr, spec);
  // The chosen bins are DC, the first bin, a middle bin, the bin below Nyquist and Nyquist itself.
  for (int k : {0, 1, 700, 1919, 1920}) {
    double re = 0, im = 0;
    for (int j = 0; j < 3840; ++j) {
      const double a = -2 * M_PI * double(j) * k / 3840;
      re += xr[j] * std::cos(a);
      im += xr[j] * std::sin(a);
    }
    EXPECT_NEAR(spec[k].re, re, 1e-3) << k;
    EXPECT_NEAR(spec[k].im, im, 1e-3) << k;
  }
}

// To 12000 Hz: a band tone keeps its level, a tone that would fold into the band is gone.
TEST(Resampler, KeepsTheBandAndStopsAliases) {
  struct Case {
    int rate;
    double hz;
    double gain_lo, gain_hi;
  };
  // At 12000 Hz out the band ends at 6000 Hz. A 9500 Hz tone from 96000 and a 10000 Hz tone from
  // 48000 lie above it and must fall below 1e-3, while the in-band tones must stay near 1.
  // Upsampling from 8000 gets the looser ±2%.
  for (const Case& c : {Case{48000, 1500, 0.99, 1.01}, Case{44100, 2900, 0.99, 1.01},
                        Case{96000, 9500, 0, 1e-3}, Case{48000, 10000, 0, 1e-3},
                        Case{8000, 3000, 0.98, 1.02}, Case{12000, 700, 0.999, 1.001}}) {
    Resampler r;
    r.init(c.rate);
    // One second of input, so the output should hold about 12000 samples.
    std::vector<float> in(c.rate);
    for (std::size_t i = 0; i < in.size(); ++i)
      in[i] = float(std::sin(2 * M_PI * c.hz * i / c.rate));
    std::vector<float> out(r.out_count(long(in.size())));
    // process must fill exactly the count that out_count gave.
    ASSERT_EQ(r.process(in, out), long(out.size()));
    EXPECT_NEAR(double(out.size()), 12000, 1);
    double e = 0;
    int n = 0;
    // 1000 samples are dropped at each end, so the filter's start and end are not measured.
    for (std::size_t i = 1000; i + 1000 < out.size(); ++i, ++n) e += out[i] * out[i];
    // A unit sine has a mean square of 1/2, so sqrt(2·mean square) gives its amplitude: a mean
    // square of 0.5 gives a gain of 1.
    const double gain = std::sqrt(2 * e / n);
    EXPECT_GE(gain, c.gain_lo) << c.rate << " " << c.hz;
    EXPECT_LE(gain, c.gain_hi) << c.rate << " " << c.hz;
  }
}

// Noisy soft bits of random messages: BP returns the codeword when the channel is
// fair, and the ordered-statistics search gets codewords BP gives up on.
TEST(Ldpc, BeliefPropagationAndOrderedStatisticsRecoverCodewords) {
  std::mt19937 rng(3);
  std::normal_distribution<float> g(0, 1);
  auto trial = [&](float level, int& bp_ok, int& osd_ok) {
    std::array<std::uint8_t, kPayloadBytes> a77{};
    for (auto& b : a77) b = std::uint8_t(rng());
    // This clears the low three bits of byte 9, so with MSB-first order no bit from index 77
    // onward is set.
    a77[9] &= 0xf8;
    std::array<std::uint8_t, kMessageBytes> a91{};
    add_crc(a77, a91);
    std::array<std::uint8_t, kCodewordBits> cw{}, out{};
    ldpc_encode(a91, cw);
    float llr[kCodewordBits];
    for (int i = 0; i < kCodewordBits; ++i)
      llr[i] = 2 * level * ((cw[i] ? level : -level) + g(rng));
    // A zero return is taken as a decoded codeword, and that codeword must then be the one that
    // was sent.
    if (bp_decode(llr, 30, out) == 0) {
      EXPECT_EQ(out, cw);
      ++bp_ok;
    }
    // OSD counts only when it finds a candidate that is the sent codeword; a wrong codeword just
    // goes uncounted.
    if (osd_decode(llr, 2, 30, out).found && out == cw) ++osd_ok;
  };
  int bp = 0, osd = 0;
  for (int t = 0; t < 100; ++t) trial(1.5f, bp, osd);
  EXPECT_GE(bp, 95);
  bp = osd = 0;
  // At level 1.05 the noise is heavier, and OSD must succeed in more than ten more of the 200
  // trials than BP does.
  for (int t = 0; t < 200; ++t) trial(1.05f, bp, osd);
  EXPECT_GT(osd, bp + 10);
}

TEST(ResultText, FormatsLikeTheModuleResult) {
  struct Case {
    double v;
    int decimals;
    const char* text;
  };
  // Halves round away from zero: 2.25, which is exact in binary, gives 2.3, while 1.005 is stored
  // just below itself and gives 1.00. Values that round to zero lose their sign, and NaN prints as
  // zero.
  for (const Case& c : {Case{-12.34, 1, "-12.3"}, Case{0.04, 1, "0.0"}, Case{-0.04, 1, "0.0"},
                        Case{1.005, 2, "1.00"}, Case{-0.5, 2, "-0.50"}, Case{1499.6, 0, "1500"},
                        Case{NAN, 1, "0.0"}, Case{2.25, 1, "2.3"}}) {
    char buf[32];
    // format_fixed returns the length, and the string is built from it, so no terminating NUL is
    // needed.
    const int n = format_fixed(c.v, c.decimals, buf);
    EXPECT_EQ(std::string(buf, n), c.text) << c.v;
  }
  // The three numbers print with 1, 2 and 0 decimals: -7.25 gives -7.3, 1.234 gives 1.23 and
  // 1234.5 gives 1235.
  Decoded d{-7.25f, 1.234f, 1234.5f, {}};
  std::snprintf(d.text.data(), d.text.size(), "CQ K1ABC FN42");
  // The line is 29 characters, so a second copy cannot fit in 40 bytes.
  std::vector<char> out(40);
  int pos = append_result_line(d, out, 0);
  EXPECT_EQ(std::string(out.data()), "-7.3\t1.23\t1235\tCQ K1ABC FN42\n");
  // A line that does not fit leaves the buffer as it was.
  EXPECT_EQ(append_result_line(d, out, pos), pos);
  EXPECT_EQ(std::string(out.data()), "-7.3\t1.23\t1235\tCQ K1ABC FN42\n");
}

}  // namespace
}  // namespace ftx
