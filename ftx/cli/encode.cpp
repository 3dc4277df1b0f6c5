// ftx encode: message -> bits, CRC, parity and tones; optionally a WAV file of the signal.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "commands.hpp"
#include "crc.hpp"
#include "gfsk.hpp"
#include "pack.hpp"
#include "tones.hpp"
#include "wav.hpp"

namespace ftx {
namespace {

constexpr double kNoiseBandHz = 2500.0;  // SNR reference bandwidth

int usage(const char* problem) {
  if (problem) std::fprintf(stderr, "ftx encode: %s\n", problem);
  std::fputs(
      "Usage: ftx encode [--ft4] [--wav OUT [--hz F] [--rate R] [--snr DB --seed N]] MESSAGE\n"
      "Example: ftx encode --ft4 --wav t.wav --hz 1200 --snr -12 --seed 7 \"CQ K1ABC FN42\"\n",
      stderr);
  return 2;
}

// Reads count bits starting at bit index first, MSB first within each byte. For example, bit 9 is
// bit 6 of bytes[1].
std::string bit_string(std::span<const std::uint8_t> bytes, int first, int count) {
  std::string s;
  for (int i = first; i < first + count; ++i) s += ((bytes[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
  return s;
}

// Succeeds only when the whole argument was consumed and the value is finite, so "12x", an empty
// string and "inf" are all rejected.
bool parse_number(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(out);
}

// Standard normal deviates by Box-Muller on a fixed engine, so a seed gives the same noise
// with every standard library.
struct Noise {
  std::mt19937_64 rng;
  double next() {
    // u1 gets the top 53 bits plus half a step, so it lies strictly inside 0..1 and log(u1) is
    // finite. u2 may be 0, which only gives cos(0).
    const double u1 = (static_cast<double>(rng() >> 11) + 0.5) * 0x1.0p-53;
    const double u2 = static_cast<double>(rng() >> 11) * 0x1.0p-53;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }
};

}  // namespace

int run_encode(int argc, char** argv) {
  Mode mode = Mode::ft8;
  const char* wav = nullptr;
  double hz = 1500, rate = 12000, snr = 0, seed = 1;
  bool noise = false;
  std::string text;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    // Steps i onto the option's argument whenever one exists, and returns false when it is missing
    // or is not a whole finite number.
    auto value = [&](double& v) { return i + 1 < argc && parse_number(argv[++i], v); };
    if (a == "--ft4") {
      mode = Mode::ft4;
    } else if (a == "--wav") {
      if (i + 1 >= argc) return usage("--wav needs a file name");
      wav = argv[++i];
    } else if (a == "--hz") {
      if (!value(hz) || hz < 0) return usage("--hz needs a frequency in Hz");
    } else if (a == "--rate") {
      if (!value(rate) || rate < 8000 || rate > 192000 || rate != std::floor(rate))
        return usage("--rate needs a whole sample rate from 8000 to 192000 Hz");
    } else if (a == "--snr") {
      if (!value(snr)) return usage("--snr needs a number in dB");
      noise = true;
    } else if (a == "--seed") {
      if (!value(seed) || seed < 0 || seed != std::floor(seed))
        return usage("--seed needs a whole number");
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return usage(("unknown option " + a).c_str());
    } else {
      if (!text.empty()) text += ' ';
      text += a;
    }
  }
  if (text.empty()) return usage("no message given");
  const ModeParams& p = params(mode);
  // The top tone sits at hz + (tones-1)*tone_hz. For FT8 at 1500 Hz that is 1500 + 7*6.25 =
  // 1543.75 Hz, well under 6000 at 12000 Hz.
  if (hz + (p.tones - 1) * p.tone_hz >= rate / 2)
    return usage("--hz puts the signal above Nyquist");

  CallHash calls;
  std::array<std::uint8_t, kPayloadBytes> a77{};
  const std::string norm = normalise(text);
  // A failed pack exits with 1, which keeps it apart from usage and file errors (exit 2).
  if (!pack77_exact(norm, calls, a77)) {
    std::fprintf(stderr, "ftx encode: cannot be sent unchanged: \"%s\"\n", norm.c_str());
    return 1;
  }
  std::array<std::uint8_t, kMessageBytes> a91{};
  std::array<std::uint8_t, kCodewordBits> cw{};
  std::array<std::uint8_t, kMaxSymbols> tones{};
  // The returned n is the number of channel tones that were filled and is used below as their
  // count.
  const int n = payload_tones(mode, a77, a91, cw, tones);

  const int i3 = payload_i3(a77);
  std::printf("Message: %s\n", norm.c_str());
  if (i3 == 0)
    std::printf("i3.n3: 0.%d\n", payload_n3(a77));
  else
    std::printf("i3.n3: %d\n", i3);
  std::printf("Bits: %s\n", bit_string(a77, 0, kPayloadBits).c_str());
  std::printf("CRC-14: %s\n", bit_string(a91, kPayloadBits, kCrcBits).c_str());
  std::string parity;
  // The codeword holds one 0/1 entry per bit, so parity bits 91..173 print directly as digits, and
  // each tone prints as one digit too.
  for (int i = kMessageBits; i < kCodewordBits; ++i) parity += static_cast<char>('0' + cw[i]);
  std::printf("Parity: %s\n", parity.c_str());
  std::string t;
  for (int i = 0; i < n; ++i) t += static_cast<char>('0' + tones[i]);
  std::printf("Tones: %s\n", t.c_str());

  if (!wav) return 0;
  const int irate = static_cast<int>(rate);
  // The buffer covers one whole cycle at the output rate (FT8 at 12000 Hz: 15 * 12000 = 180000
  // samples), and the signal is placed start_s into it.
  std::vector<float> buffer(static_cast<std::size_t>(std::lround(p.cycle_s * rate)), 0.0f);
  std::vector<float> pulse(static_cast<std::size_t>(3 * gfsk_nsps(mode, rate)));
  gfsk_pulse(mode, gfsk_nsps(mode, rate), pulse);
  const auto start = static_cast<std::size_t>(std::lround(p.start_s * rate));
  std::vector<float> signal(gfsk_samples(mode, rate));
  gfsk_synth(mode, std::span<const std::uint8_t>(tones.data(), n), hz, rate, pulse, signal);

  // Signal power A^2/2 against the noise power that falls into 2500 Hz.
  double amp = 0.5, sigma = 0.0;
  if (noise) {
    // The noise variance per sample is chosen so that its share in 2500 Hz of the rate/2 band,
    // times the SNR ratio, equals the signal power 0.5. At 0 dB and 12000 Hz: sigma^2 = 0.5 /
    // (2500/6000) = 1.2, sigma ≈ 1.095.
    sigma = std::sqrt(0.5 / (std::pow(10.0, snr / 10.0) * kNoiseBandHz / (rate / 2)));
    // The same factor is applied to amp and sigma, so their ratio and therefore the SNR are kept,
    // and amp + 4.5 sigma comes to 0.7. With sigma 1.095, scale ≈ 0.118.
    const double scale = 0.7 / (1.0 + 4.5 * sigma);  // keep clipping beyond 4.5 sigma only
    amp = scale;
    sigma *= scale;
  }
  // Signal samples that would fall past the end of the cycle buffer are dropped.
  for (std::size_t i = 0; i < signal.size() && start + i < buffer.size(); ++i)
    buffer[start + i] = static_cast<float>(amp * signal[i]);
  if (noise) {
    // The whole-number seed drives the engine, so the same --seed gives the same noise. Noise
    // covers the whole buffer, before and after the signal too.
    Noise g{std::mt19937_64(static_cast<std::uint64_t>(seed))};
    for (float& s : buffer) s += static_cast<float>(sigma * g.next());
  }
  if (!write_wav16(wav, buffer, irate)) {
    std::fprintf(stderr, "ftx encode: cannot write %s\n", wav);
    return 2;
  }
  return 0;
}

}  // namespace ftx
