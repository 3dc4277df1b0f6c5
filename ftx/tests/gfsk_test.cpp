/*
 * Checks the waveform synthesiser on the tone sequence of the first row of each fixture table. The
 * synth helper builds a pulse three symbols long, sizes the output with gfsk_samples and runs
 * gfsk_synth, so each test sees the full call order a caller must follow. local_hz estimates the
 * frequency inside one symbol, so the result can be compared with f0 plus tone times spacing. The
 * tests cover sample counts, frequency, phase continuity, ramps and the refusal of short inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures.hpp"
#include "gfsk.hpp"

namespace ftx {
namespace {

constexpr double kPi = 3.141592653589793;

struct Synth {
  std::vector<float> out;
  int nsps = 0;
};

Synth synth(Mode mode, const std::vector<std::uint8_t>& tones, double f0, double rate) {
  Synth s;
  s.nsps = gfsk_nsps(mode, rate);
  // The pulse buffer holds three symbol periods.
  std::vector<float> pulse(3 * static_cast<std::size_t>(s.nsps));
  gfsk_pulse(mode, s.nsps, pulse);
  s.out.resize(gfsk_samples(mode, rate));
  // gfsk_synth returns the number of samples written, and here it must fill the whole buffer.
  EXPECT_EQ(gfsk_synth(mode, tones, f0, rate, pulse, s.out), s.out.size());
  return s;
}

std::vector<std::uint8_t> fixture_tones(Mode mode) {
  const auto rows =
      test::message_table(mode == Mode::ft8 ? "ft8_messages.tsv" : "ft4_messages.tsv");
  std::vector<std::uint8_t> t;
  // The tones are stored as ASCII digits, and each digit is turned into its value.
  for (char c : rows.front().tones) t.push_back(static_cast<std::uint8_t>(c - '0'));
  return t;
}

// Frequency of a unit sinusoid around sample c: x[n-1] + x[n+1] = 2 cos(w) x[n], least squares.
double local_hz(const std::vector<float>& x, std::size_t c, int half, double rate) {
  // Summing over 2·half+1 samples around c gives cos(w) = num/den, and then hz = w·rate/2π.
  // Samples c-half-1 through c+half+1 must exist.
  double num = 0, den = 0;
  for (std::size_t n = c - half; n <= c + half; ++n) {
    num += x[n] * (x[n - 1] + x[n + 1]);
    den += 2.0 * x[n] * x[n];
  }
  return std::acos(num / den) * rate / (2 * kPi);
}

TEST(Gfsk, SampleCountsPerModeAndRate) {
  const struct {
    Mode mode;
    double rate;
    std::size_t nsps;
  } cases[] = {
      {Mode::ft8, 12000, 1920}, {Mode::ft8, 44100, 7056}, {Mode::ft8, 48000, 7680},
      {Mode::ft4, 12000, 576},  {Mode::ft4, 44100, 2117}, {Mode::ft4, 48000, 2304},
  };
  for (const auto& c : cases) {
    const auto tones = fixture_tones(c.mode);
    // FT8 has 79 symbols and FT4 has 105. The counts scale with the rate, and FT4 at 44100 gives
    // 2116.8, which rounds to 2117.
    const std::size_t nsym = c.mode == Mode::ft8 ? 79 : 105;
    EXPECT_EQ(static_cast<std::size_t>(gfsk_nsps(c.mode, c.rate)), c.nsps);
    EXPECT_EQ(synth(c.mode, tones, 1000, c.rate).out.size(), nsym * c.nsps);
  }
}

TEST(Gfsk, MidSymbolFrequencyIsToneFrequencyAndPhaseIsContinuous) {
  for (Mode mode : {Mode::ft8, Mode::ft4}) {
    for (double rate : {12000.0, 44100.0, 48000.0}) {
      SCOPED_TRACE(testing::Message() << (mode == Mode::ft8 ? "FT8 " : "FT4 ") << rate);
      const auto tones = fixture_tones(mode);
      const double f0 = 1234.56, spacing = params(mode).tone_hz;
      const Synth s = synth(mode, tones, f0, rate);
      // The first and last symbols are skipped because they are ramped.
      for (std::size_t i = 1; i + 1 < tones.size(); ++i) {
        // The window reaches nsps/8 on each side of the symbol's centre, so it stays well inside
        // one symbol.
        const std::size_t mid = i * s.nsps + s.nsps / 2;
        EXPECT_NEAR(local_hz(s.out, mid, s.nsps / 8, rate), f0 + tones[i] * spacing, 0.5)
            << "symbol " << i;
      }
      // No jump anywhere: one sample moves the phase by at most the top tone's increment.
      const double max_step = 2 * std::sin(kPi * (f0 + 8 * spacing) / rate);
      // Two samples of a unit sine a phase step Δ apart differ by at most 2·sin(Δ/2), so a larger
      // step means a phase jump.
      for (std::size_t n = 1; n < s.out.size(); ++n)
        ASSERT_LE(std::fabs(s.out[n] - s.out[n - 1]), max_step) << "sample " << n;
      // Ramped ends, full amplitude inside.
      EXPECT_NEAR(s.out.front(), 0.0, 1e-6);
      EXPECT_LT(std::fabs(s.out.back()), 0.05);
      float peak = 0;
      // The peak is taken over the second symbol, which lies past the opening ramp.
      for (std::size_t n = s.nsps; n < 2u * s.nsps; ++n) peak = std::max(peak, std::fabs(s.out[n]));
      EXPECT_NEAR(peak, 1.0, 0.01);
    }
  }
}

TEST(Gfsk, RefusesTooFewTonesOrPulse) {
  std::vector<float> out(100), pulse(3 * 1920);
  // 78 tones is one short of the 79 that FT8 needs.
  std::vector<std::uint8_t> tones(78);
  EXPECT_EQ(gfsk_synth(Mode::ft8, tones, 1000, 12000, pulse, out), 0u);
  tones.resize(79);
  EXPECT_EQ(gfsk_synth(Mode::ft8, tones, 1000, 12000, std::span<const float>(pulse).first(10), out),
            0u);
  // The output buffer is far shorter than a full signal, yet the call returns out.size(), so the
  // synthesiser fills only what fits.
  EXPECT_EQ(gfsk_synth(Mode::ft8, tones, 1000, 12000, pulse, out), out.size());
}

}  // namespace
}  // namespace ftx
