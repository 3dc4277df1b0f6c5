// The receiver: synthesised round trips, a dense band, noise, hostile buffers, the
// sample recordings against WSJT-X's decodes, and the FT4 recordings jt9 decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "decode.hpp"
#include "gfsk.hpp"
#include "pack.hpp"
#include "tones.hpp"
#include "wav.hpp"

namespace ftx {
namespace {

// One message for make_cycle: text that must pack exactly, frequency handed to the synthesiser in
// Hz, offset in seconds and SNR in dB.
struct Signal {
  std::string text;
  double hz, dt, snr;  // dt: start minus the nominal 0.5 s
};

// Adds the signals and white noise (SNR in 2500 Hz) into a cycle at `rate`; the
// noise has unit variance, the signals the amplitude their SNR asks for.
std::vector<float> make_cycle(Mode mode, int rate, const std::vector<Signal>& signals,
                              unsigned seed, double seconds = 0) {
  const ModeParams& mp = params(mode);
  std::vector<float> x(std::size_t((seconds > 0 ? seconds : mp.cycle_s) * rate));
  std::mt19937 rng(seed);
  std::normal_distribution<float> gauss(0, 1);
  for (auto& v : x) v = gauss(rng);
  // The share of unit-variance white noise that falls in 2500 Hz: at 12000 Hz it is 2500 / 6000,
  // about 0.417.
  const double noise_2500 = 2500.0 / (rate / 2.0);
  const int nsps = gfsk_nsps(mode, rate);
  std::vector<float> pulse(3 * nsps), wave(gfsk_samples(mode, rate));
  gfsk_pulse(mode, nsps, pulse);
  for (const Signal& s : signals) {
    // A fresh table per signal, so pack77_exact knows only the signal's own calls.
    CallHash calls;
    calls.clear();
    std::array<std::uint8_t, kPayloadBytes> a77{};
    std::array<std::uint8_t, kMessageBytes> a91{};
    std::array<std::uint8_t, kCodewordBits> cw{};
    std::array<std::uint8_t, kMaxSymbols> tones{};
    EXPECT_TRUE(pack77_exact(s.text, calls, a77)) << s.text;
    payload_tones(mode, a77, a91, cw, tones);
    gfsk_synth(mode, tones, s.hz, rate, pulse, wave);
    // A sinusoid of amplitude A has mean power A² / 2, so for a unit-amplitude wave this gives snr
    // dB over the noise in 2500 Hz: at -10 dB and 12000 Hz, sqrt(2 * 0.417 * 0.1) is about 0.289.
    const double amp = std::sqrt(2 * noise_2500 * std::pow(10, s.snr / 10));
    // Samples that would land before 0 or past the buffer are dropped, so negative offsets and
    // long waves are simply cut.
    const long start = std::lround((mp.start_s + s.dt) * rate);
    for (std::size_t i = 0; i < wave.size(); ++i) {
      const long j = start + long(i);
      if (j >= 0 && j < long(x.size())) x[j] += float(amp * wave[i]);
    }
  }
  return x;
}

std::vector<Decoded> run(Decoder& d, std::span<const float> x, int rate,
                         const DecodeOptions& opt = {}) {
  CallHash calls;
  calls.clear();
  std::vector<Decoded> out(kMaxMessages);
  const int n = d.decode(x, rate, calls, out, opt);
  // A refused decode returns a negative count; max with 0 turns that into an empty list.
  out.resize(std::max(n, 0));
  return out;
}

// Thirty distinct calls; message() pairs call i with call i + 7 modulo 30, so the two calls of one
// message always differ.
const char* const kCalls[] = {"K1ABC",  "W9XYZ",  "DL2XYZ", "G4ABC",  "PA3XYZ", "OH2ABC",
                              "JA1XYZ", "VK2ABC", "F5XYZ",  "SP9ABC", "EA3XYZ", "ON4ABC",
                              "K2XYZ",  "W1AW",   "I2ABC",  "OK1XYZ", "HA5ABC", "YO3XYZ",
                              "LZ1ABC", "S51XYZ", "9A2ABC", "OE3XYZ", "HB9ABC", "SM5XYZ",
                              "LA9ABC", "OZ1XYZ", "EI2ABC", "GM4XYZ", "CT1ABC", "UA3XYZ"};
const char* const kGrids[] = {"FN42", "JO22", "KP20", "PM95", "JN58", "IO91", "QF56", "EM79"};

// A realistic message for signal i: CQ with a locator, a report, or a roger.
std::string message(int i) {
  const int n = std::size(kCalls);
  const std::string a = kCalls[i % n], b = kCalls[(i + 7) % n];
  // i % 4 picks the form: i = 5 gives the report -15 (10 + 5 % 9), and i = 6 the roger R-07 (1 + 6
  // % 9).
  switch (i % 4) {
    case 0:
      return "CQ " + a + " " + kGrids[i % 8];
    case 1:
      return b + " " + a + " -" + std::to_string(10 + i % 9);
    case 2:
      return b + " " + a + " R-0" + std::to_string(1 + i % 9);
    default:
      return b + " " + a + " RR73";
  }
}

// One table row: the mode and SNR, how many of kTrials must decode, and the frequency and time
// tolerances, which apply only when all trials must decode.
struct RoundTrip {
  Mode mode;
  double snr;
  int min_decoded;  // of kTrials
  double hz_tol, dt_tol;
};
constexpr int kTrials = 20;

class RoundTrips : public testing::TestWithParam<RoundTrip> {};

// Random start and sub-bin frequency; trials alternate between 12000 and 48000 Hz.
TEST_P(RoundTrips, DecodeTheSentTextAtItsFrequencyTimeAndLevel) {
  const RoundTrip& c = GetParam();
  Decoder d;
  d.init(c.mode);
  // The seed depends on mode and SNR, so each row draws its own repeatable positions.
  std::mt19937 rng(unsigned(100 + c.snr * 3 + int(c.mode)));
  const double dt_lo = c.mode == Mode::ft8 ? -1.0 : -0.5, dt_hi = c.mode == Mode::ft8 ? 2.0 : 0.8;
  std::uniform_real_distribution<double> udt(dt_lo, dt_hi), uhz(300, 2600);
  int decoded = 0, strays = 0;
  for (int t = 0; t < kTrials; ++t) {
    const int rate = t % 2 ? 48000 : 12000;
    const Signal s{message(t), uhz(rng), udt(rng), c.snr};
    const auto x = make_cycle(c.mode, rate, {s}, 1000 + t);
    const auto found = run(d, x, rate);
    for (const Decoded& m : found) {
      // Any decode other than the sent text counts as a stray, and none is allowed.
      if (s.text != m.text.data()) {
        ++strays;
        continue;
      }
      ++decoded;
      if (c.min_decoded < kTrials) continue;  // levels and positions are checked at the strong row
      EXPECT_NEAR(m.hz, s.hz, c.hz_tol) << s.text << " at " << rate;
      // Decoded dt is measured from the buffer's start, so the expectation adds the mode's nominal
      // start to the drawn offset.
      EXPECT_NEAR(m.dt, params(c.mode).start_s + s.dt, c.dt_tol) << s.text << " at " << rate;
      EXPECT_NEAR(m.snr, s.snr, 2.0) << s.text << " at " << rate;
    }
  }
  std::printf("%s at %.0f dB: %d of %d decoded\n", c.mode == Mode::ft8 ? "FT8" : "FT4", c.snr,
              decoded, kTrials);
  EXPECT_GE(decoded, c.min_decoded);
  EXPECT_EQ(strays, 0);
}

// Strong rows need all 20 trials and check the tolerances; weak rows need 14 (20 * 7 / 10).
INSTANTIATE_TEST_SUITE_P(Table, RoundTrips,
                         testing::Values(RoundTrip{Mode::ft8, -14, kTrials, 1.0, 0.05},
                                         RoundTrip{Mode::ft8, -18, kTrials * 7 / 10, 1.0, 0.05},
                                         RoundTrip{Mode::ft4, -10, kTrials, 2.0, 0.02},
                                         RoundTrip{Mode::ft4, -14, kTrials * 7 / 10, 2.0, 0.02}));

// Thirty signals in pairs 10-30 Hz apart, a weak one beside a strong one: everything
// at -12 dB or more decodes, and subtraction finds signals a single look misses.
TEST(Decode, DenseBandDecodesAllAboveMinus12AndSubtractionAddsDecodes) {
  std::vector<Signal> band;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> udt(-0.3, 0.7);
  const double strong[] = {6, 0, -4, 3, -8};
  const double weak[] = {-12, -15, -10, -18, -12};
  for (int p = 0; p < 15; ++p) {
    // Pairs lie 155 Hz apart, plus 0.37 Hz more per pair, giving each pair its own fractional
    // offset: p = 2 gives 630.74 Hz.
    const double f = 320 + 155 * p + 0.37 * p;
    band.push_back({message(2 * p), f, udt(rng), strong[p % 5]});
    // (7p) % 21 is 0, 7 or 14, so the weak partner sits 10, 17 or 24 Hz above the strong one.
    band.push_back({message(2 * p + 1), f + 10 + (7 * p) % 21, udt(rng), weak[p % 5]});
  }
  const auto x = make_cycle(Mode::ft8, 12000, band, 77);
  Decoder d;
  d.init(Mode::ft8);
  const auto with = run(d, x, 12000);
  DecodeOptions once;
  once.subtract = false;
  const auto without = run(d, x, 12000, once);
  std::set<std::string> got;
  for (const Decoded& m : with) got.insert(m.text.data());
  for (const Signal& s : band)
    if (s.snr >= -12) {
      EXPECT_TRUE(got.count(s.text)) << s.text << " at " << s.snr << " dB";
    }
  for (const Decoded& m : with) {
    const bool sent = std::any_of(band.begin(), band.end(),
                                  [&](const Signal& s) { return s.text == m.text.data(); });
    EXPECT_TRUE(sent) << "not sent: " << m.text.data();
  }
  // The same decoder runs both passes; with subtraction it must return strictly more messages than
  // the single look.
  EXPECT_GT(with.size(), without.size());
}

// Noise alone never yields a message.
TEST(Decode, NoiseOnlyDecodesNothing) {
  for (Mode mode : {Mode::ft8, Mode::ft4}) {
    Decoder d;
    d.init(mode);
    for (unsigned seed = 0; seed < 40; ++seed) {
      const auto x = make_cycle(mode, 12000, {}, 5000 + seed);
      const auto found = run(d, x, 12000);
      // The streamed message is evaluated only when the expectation fails, when found is
      // non-empty, so found[0] exists then.
      EXPECT_TRUE(found.empty()) << (mode == Mode::ft8 ? "FT8" : "FT4") << " seed " << seed << ": "
                                 << found[0].text.data();
    }
  }
}

// Bad rates are refused; NaN, infinity, silence and clipping decode what they can;
// a short buffer decodes what it holds; past the cycle and 2 s nothing is read.
TEST(Decode, HostileAndOddBuffers) {
  Decoder d;
  d.init(Mode::ft8);
  CallHash calls;
  calls.clear();
  std::vector<Decoded> out(kMaxMessages);
  std::vector<float> x(12000 * 15, 0.f);
  // The rates just outside 8000..96000 Hz are refused with -1.
  EXPECT_EQ(d.decode(x, 7999, calls, out), -1);
  EXPECT_EQ(d.decode(x, 96001, calls, out), -1);
  EXPECT_EQ(d.decode({}, 12000, calls, out), 0);
  EXPECT_EQ(d.decode(x, 12000, calls, out), 0);  // silence

  const Signal s{"CQ K1ABC FN42", 1000.3, 0.1, -5};
  auto sig = make_cycle(Mode::ft8, 12000, {s}, 3);
  auto nan = sig;
  // Every 97th sample becomes NaN, plus two infinities; decode must not report failure, whatever
  // it finds.
  for (std::size_t i = 0; i < nan.size(); i += 97) nan[i] = std::nanf("");
  nan[5] = INFINITY;
  nan[6] = -INFINITY;
  const int n_nan = d.decode(nan, 12000, calls, out);
  EXPECT_GE(n_nan, 0);
  std::vector<float> all_nan(x.size(), std::nanf(""));
  // With nothing but NaN there is nothing to decode.
  EXPECT_EQ(d.decode(all_nan, 12000, calls, out), 0);
  std::vector<float> huge(x.size(), 3e38f);
  EXPECT_GE(d.decode(huge, 12000, calls, out), 0);
  auto clipped = sig;
  for (auto& v : clipped) v = v > 0 ? 1.f : -1.f;  // hard clipping keeps the tones
  const auto found_clipped = run(d, clipped, 12000);
  // After hard clipping the single signal must still decode, and alone.
  ASSERT_EQ(found_clipped.size(), 1u);
  EXPECT_STREQ(found_clipped[0].text.data(), s.text.c_str());

  // 13.3 s holds the whole signal (it ends at 13.24 s).
  const auto short_found =
      run(d, std::span<const float>(sig).first(std::size_t(13.3 * 12000)), 12000);
  ASSERT_EQ(short_found.size(), 1u);
  EXPECT_STREQ(short_found[0].text.data(), s.text.c_str());

  // A 40-s buffer: the signal of this cycle decodes, one 20 s in is beyond reach.
  auto late = make_cycle(Mode::ft8, 12000, {s, {"CQ W9XYZ EN52", 1500, 19.5, 0}}, 4, 40);
  const auto long_found = run(d, late, 12000);
  ASSERT_EQ(long_found.size(), 1u);
  EXPECT_STREQ(long_found[0].text.data(), s.text.c_str());
}

// A decode line of WSJT-X: HHMMSS SNR DT FREQ ~ MESSAGE [country note after 2+ blanks].
struct RefLine {
  // hz and dt as the reference prints them; dt counts from the nominal 0.5-s start, unlike
  // Decoded::dt.
  int snr;
  double dt, hz;
  std::string text;
};

std::vector<RefLine> read_ref(const std::string& path) {
  std::vector<RefLine> out;
  std::ifstream in(path);
  std::string line;
  // The groups capture SNR, dt, frequency and the text after the '~' or '+' marker; the leading
  // time field is skipped.
  static const std::regex re(R"(^\s*\d+\s+(-?\d+)\s+(-?[\d.]+)\s+(\d+)\s+[~+]\s+(.*)$)");
  static const std::regex hashed(R"(<[^>]*>)");
  std::smatch m;
  while (std::getline(in, line)) {
    if (!std::regex_match(line, m, re)) continue;
    std::string text = m[4];
    // Two blanks in a row start an appended note, which is cut off along with trailing blanks.
    const auto note = text.find("  ");
    if (note != std::string::npos) text.resize(note);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Any call in angle brackets becomes <...>, so texts compare equal whether or not the hashed
    // call was known.
    out.push_back({std::stoi(m[1]), std::stod(m[2]), std::stod(m[3]),
                   std::regex_replace(text, hashed, "<...>")});
  }
  return out;
}

// Applies the same rewriting to decoder output, so both sides compare on equal terms.
std::string unhashed(const char* text) {
  static const std::regex hashed(R"(<[^>]*>)");
  return std::regex_replace(std::string(text), hashed, "<...>");
}

// Matches on the rewritten text, frequency within hz_tol, and dt within dt_tol once the decoder's
// dt is moved back by 0.5 s.
bool matches(const RefLine& r, const Decoded& m, double hz_tol, double dt_tol) {
  return unhashed(m.text.data()) == r.text && std::fabs(m.hz - r.hz) <= hz_tol &&
         std::fabs(m.dt - 0.5 - r.dt) <= dt_tol;
}

// Share of WSJT-X's reference messages decoded from the 25 recordings. Raise the floor
// as the decoder improves; never lower it.
constexpr double kRecordingFloor = 0.88;
// The number of decodes found in neither the reference nor the peer list, counted over all
// recordings.
constexpr int kMaxUnconfirmed = 2;

TEST(Recordings, FindTheReferenceMessagesAndLittleElse) {
  const std::string dir = std::string(FTX_SHARED_DIR) + "/ftx-samples/ft8/";
  std::vector<std::string> names;
  {
    // If the sample directory is missing, the test stops here and names that directory.
    std::ifstream probe(dir + "191111_110130.txt");
    ASSERT_TRUE(probe) << "recordings not found in " << dir;
  }
  for (const char* n :
       {"191111_110115", "191111_110130", "191111_110145", "191111_110200", "191111_110215",
        "191111_110615", "191111_110630", "191111_110645", "191111_110700"})
    names.push_back(n);
  // %02d gives 20m_busy_01 to 20m_busy_16; with the nine names above there are 25 recordings.
  for (int i = 1; i <= 16; ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "20m_busy_%02d", i);
    names.push_back(n);
  }
  Decoder d;
  d.init(Mode::ft8);
  int refs = 0, hits = 0, unconfirmed = 0;
  for (const std::string& name : names) {
    WavAudio audio;
    std::string error;
    ASSERT_TRUE(read_wav(dir + name + ".wav", audio, error)) << name << ": " << error;
    const auto found = run(d, audio.samples, audio.rate);
    const auto ref = read_ref(dir + name + ".txt");
    // The peer list only confirms extra decodes; it is not counted as a target.
    const auto peer = read_ref(std::string(FTX_FIXTURES_DIR) + "/jt9/" + name + ".txt");
    refs += int(ref.size());
    for (const RefLine& r : ref) {
      // A reference counts as found if any decode matches it within 3 Hz and 0.15 s.
      const bool hit = std::any_of(found.begin(), found.end(),
                                   [&](const Decoded& m) { return matches(r, m, 3, 0.15); });
      hits += hit;
    }
    for (const Decoded& m : found) {
      const std::string t = unhashed(m.text.data());
      auto same = [&](const RefLine& r) { return r.text == t; };
      if (std::none_of(ref.begin(), ref.end(), same) &&
          std::none_of(peer.begin(), peer.end(), same)) {
        ++unconfirmed;
        std::printf("unconfirmed in %s: %s\n", name.c_str(), m.text.data());
      }
    }
  }
  // The reference total is pinned, so the floor always applies to the same set of messages.
  EXPECT_EQ(refs, 469);
  std::printf("recordings: %d of %d reference messages (%.1f %%), %d unconfirmed\n", hits, refs,
              100.0 * hits / refs, unconfirmed);
  // At 0.88 of 469 that is 412.72, so at least 413 hits.
  EXPECT_GE(hits, kRecordingFloor * refs);
  EXPECT_LE(unconfirmed, kMaxUnconfirmed);
}

// FT4 recordings made with the own encoder: everything jt9 -5 decoded is decoded.
TEST(Recordings, Ft4FindsEverythingJt9Found) {
  Decoder d;
  d.init(Mode::ft4);
  for (const char* name : {"ft4_a", "ft4_b", "ft4_c"}) {
    const std::string base = std::string(FTX_FIXTURES_DIR) + "/ft4/" + name;
    WavAudio audio;
    std::string error;
    ASSERT_TRUE(read_wav(base + ".wav", audio, error)) << name << ": " << error;
    const auto found = run(d, audio.samples, audio.rate);
    const auto peer = read_ref(base + ".txt");
    EXPECT_FALSE(peer.empty()) << name;
    // jt9 places FT4 signals a few Hz off (2195 Hz for one sent at 2200 Hz): a quarter
    // of the tone spacing.
    for (const RefLine& r : peer) {
      // 6 Hz and 0.1 s are allowed, wider in frequency than the FT8 check because of the offset
      // noted above.
      const bool hit = std::any_of(found.begin(), found.end(),
                                   [&](const Decoded& m) { return matches(r, m, 6, 0.1); });
      EXPECT_TRUE(hit) << name << ": " << r.text;
    }
  }
}

// Runs the decoder tool with stdout and stderr sent to files in the temp directory. When asked, it
// reads them back into out and err, and it returns the exit code, or -1 when the tool did not exit
// normally.
int run_cli(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
  const std::string dir = testing::TempDir();
  const std::string o = dir + "ftx_decode_out.txt", e = dir + "ftx_decode_err.txt";
  const int st =
      std::system((std::string(FTX_CLI_PATH) + " decode " + args + " >" + o + " 2>" + e).c_str());
  auto slurp = [](const std::string& path) {
    std::ifstream f(path);
    return std::string((std::istreambuf_iterator<char>(f)), {});
  };
  if (out) *out = slurp(o);
  if (err) *err = slurp(e);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The tool prints the recording's five messages; a float copy at 48000 Hz gives the
// same; files it cannot read are named with exit code 2, the others still decode.
TEST(DecodeCli, PrintsMessagesAndNamesUnreadableFiles) {
  const std::string rec = std::string(FTX_SHARED_DIR) + "/ftx-samples/ft8/191111_110130.wav";
  std::string out, err;
  ASSERT_EQ(run_cli("'" + rec + "'", &out, &err), 0) << err;
  std::set<std::string> texts;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    texts.insert(line.substr(line.rfind('\t') + 1));
  const std::set<std::string> want{"CQ TA6CQ KN70", "OH3NIV ZS6S -03", "CQ R7IW LN35",
                                   "CQ DX R6WA LN32", "TK4LS YC1MRF 73"};
  EXPECT_EQ(texts, want);

  const std::string dir = testing::TempDir();
  WavAudio audio;
  std::string error;
  ASSERT_TRUE(read_wav(rec, audio, error));
  // 32-bit float at 48000 Hz, by sample repetition behind the decoder's own low-pass.
  std::vector<std::uint8_t> f32;
  auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) f32.push_back(std::uint8_t(v >> (8 * i)));
  };
  // Four frames per input sample, each frame two channels of 4-byte floats, so data is frames * 8
  // bytes.
  const std::uint32_t frames = std::uint32_t(audio.samples.size() * 4), data = frames * 8;
  f32.insert(f32.end(), {'R', 'I', 'F', 'F'});
  put(36 + data, 4);
  f32.insert(f32.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  // The fmt chunk: size 16, format 3 (IEEE float), 2 channels, 48000 Hz, 384000 bytes per second,
  // block align 8, 32 bits per sample.
  put(16, 4), put(3, 2), put(2, 2), put(48000, 4), put(48000 * 8, 4), put(8, 2), put(32, 2);
  f32.insert(f32.end(), {'d', 'a', 't', 'a'});
  put(data, 4);
  for (float v : audio.samples)
    for (int k = 0; k < 4; ++k) {
      std::uint32_t u;
      std::memcpy(&u, &v, 4);
      put(u, 4);
      put(0, 4);  // second channel: ignored
    }
  const std::string float_wav = dir + "ftx_float48k.wav";
  std::ofstream(float_wav, std::ios::binary).write(reinterpret_cast<char*>(f32.data()), f32.size());

  const std::string bad = dir + "ftx_not_riff.wav", cut = dir + "ftx_cut.wav",
                    pcm24 = dir + "ftx_24.wav";
  std::ofstream(bad) << "hello";
  // Only the first 2000 bytes: a whole header with the data chunk cut short.
  std::ofstream(cut, std::ios::binary).write(reinterpret_cast<char*>(f32.data()), 2000);
  auto p24 = f32;
  // Byte 20 holds the format code and byte 34 the bits per sample, so the header now claims 24-bit
  // PCM over the float body.
  p24[20] = 1, p24[34] = 24;  // PCM, 24 bits
  std::ofstream(pcm24, std::ios::binary).write(reinterpret_cast<char*>(p24.data()), p24.size());

  // One unreadable file makes the exit code 2, yet every printed line comes from the float copy,
  // prefixed by its path and a tab.
  ASSERT_EQ(run_cli(float_wav + " " + bad + " " + cut + " " + pcm24, &out, &err), 2);
  texts.clear();
  std::istringstream lines2(out);
  for (std::string line; std::getline(lines2, line);) {
    EXPECT_EQ(line.rfind(float_wav + "\t", 0), 0u) << line;
    texts.insert(line.substr(line.rfind('\t') + 1));
  }
  EXPECT_EQ(texts, want);
  for (const std::string& f : {bad, cut, pcm24})
    EXPECT_NE(err.find(f + ":"), std::string::npos) << err;
  // The cut file must be reported as truncated.
  EXPECT_NE(err.find("truncated"), std::string::npos) << err;
  // Without arguments the tool prints its usage and exits with 2.
  EXPECT_EQ(run_cli("", nullptr, &err), 2);
  EXPECT_NE(err.find("Usage:"), std::string::npos);
  for (const std::string& f : {float_wav, bad, cut, pcm24}) std::remove(f.c_str());
}

}  // namespace
}  // namespace ftx
