#include "decode.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "crc.hpp"
#include "demod.hpp"
#include "ldpc_decode.hpp"

namespace ftx {

namespace {

constexpr int kBpIterations = 30;
constexpr float kSnrOffsetDb = 0.4f;  // calibrated: synthesised signals read their true SNR
constexpr float kOsdMaxDistance = 18.f;
constexpr int kOsdMaxFlips = 36;
constexpr int kOsdMinHits = 9;
constexpr float kMinHz = 200, kMaxHz = 3000;

int nsps12(Mode m) {
  return int(std::lround(params(m).symbol_s * kDecodeRate));
}

int spec_rows_max(int samples, int nsps) {
  return (samples - nsps) / (nsps / 4) + 1;
}

}  // namespace

void Decoder::init(Mode mode) {
  mode_ = mode;
  bb_.init(mode);
  const int n = bb_.span_samples();
  x_.assign(n, 0.f);
  const int nsps = nsps12(mode);
  const int bins =
      int((kMaxHz + params(mode).tones * params(mode).tone_hz) / (params(mode).tone_hz / 2)) + 4;
  spec_.init(nsps, n, bins);
  search_.init(mode, (n - nsps) / (nsps / 4) + 1, bins);
  sub_.init(mode, n);
  z_.resize(bb_.size());
  cs_.resize(std::size_t(kMaxSymbols) * 8);
  cands_.resize(1000);
  noise_.resize(std::size_t(spec_rows_max(n, nsps)) * std::size_t(bins));
  found_.reserve(kMaxMessages);
  text_.reserve(64);
}

bool Decoder::try_candidate(const Candidate& c, CallHash& calls, const DecodeOptions& opt,
                            Decoded& msg, Found& sig) {
  const ModeParams& mp = params(mode_);
  const double f_coarse = c.bin * mp.tone_hz / 2;
  const double f_base = bb_.extract(f_coarse, z_);
  const int guess = c.row * (nsps12(mode_) / 4) / bb_.decimation();
  const float f_range = float(mp.tone_hz * 0.35);
  const float f_step = mode_ == Mode::ft8 ? 0.5f : 1.5f;
  FineSync fs = fine_sync(mode_, z_, guess, 6, f_range, f_step);
  const int min_hits = mode_ == Mode::ft8 ? 6 : 5;
  if (fs.hits < min_hits) return false;
  symbol_tones(mode_, z_, fs, cs_);
  // Frequency again, against the strongest tone of every symbol: coherent metrics over
  // neighbouring symbols need it within a fraction of a hertz.
  hard_tones(mode_, cs_, sig.tones);
  {
    FineSync guessed = fs;
    refine(mode_, z_, sig.tones, guessed);
    fs.dfreq = guessed.dfreq;  // the start moved by noisy guesses cost more than it gained
  }
  symbol_tones(mode_, z_, fs, cs_);

  std::array<float, kCodewordBits> llr;
  std::array<std::uint8_t, kCodewordBits> cw;
  std::array<float, kCodewordBits> first{};
  bool ok = false;
  for (int group = 1; group <= 3 && !ok; ++group) {
    soft_bits(mode_, cs_, group, llr);
    if (group == 1) first = llr;
    ok = bp_decode(llr, kBpIterations, cw) == 0;
    if (ok) {
      std::array<std::uint8_t, kMessageBytes> a91{};
      for (int i = 0; i < kMessageBits; ++i)
        if (cw[i]) a91[i / 8] |= std::uint8_t(0x80 >> (i % 8));
      ok = crc_ok(a91);
    }
  }
  // Noise passes the CRC now and then among the patterns OSD tries: only a convincing
  // sync gets it, and only codewords close to the received bits count.
  if (!ok && opt.osd && fs.hits >= kOsdMinHits) {
    OsdResult r = osd_decode(first, 2, 30, cw);
    ok = r.found && r.distance < kOsdMaxDistance && r.flips <= kOsdMaxFlips;
  }
  if (!ok) return false;
  // All-zero payload is what noise most easily fakes, and no station sends it.
  std::array<std::uint8_t, kPayloadBytes> a77{};
  bool any = false;
  for (int i = 0; i < kPayloadBits; ++i) {
    if (cw[i]) a77[i / 8] |= std::uint8_t(0x80 >> (i % 8));
    any |= cw[i] != 0;
  }
  if (!any) return false;
  if (mode_ == Mode::ft4)
    for (int i = 0; i < kPayloadBytes; ++i) a77[i] ^= kFt4Scramble[i];
  // Unknown text first: the table gets no calls from a message we drop as a duplicate.
  CallHash probe = calls;
  if (!unpack77(a77, probe, text_) || text_.empty()) return false;
  sig.a77 = a77;
  codeword_tones(mode_, cw, sig.tones);
  refine(mode_, z_, sig.tones, fs);
  sig.f0 = f_base + fs.dfreq;
  sig.start = (fs.start + fs.frac) * bb_.decimation();
  symbol_tones(mode_, z_, fs, cs_);
  // Signal at the sent tones against the noise per tone bin around it (from the
  // spectrogram, brought to the baseband's scale), then to 2500 Hz.
  const double s = sent_power(mode_, cs_, sig.tones);
  const double nsps = nsps12(mode_);
  const double n = noise_floor(sig.start) * double(kBasebandSps * kBasebandSps) / (nsps * nsps);
  float snr = -30;
  if (n > 0 && std::isfinite(s)) {
    const double bw = 2500.0 / mp.tone_hz;
    snr =
        float(10 * std::log10(std::max(s - n, 0.001 * n) / n) - 10 * std::log10(bw)) + kSnrOffsetDb;
    snr = std::clamp(snr, -30.f, 40.f);
  }
  msg.snr = snr;
  msg.dt = float(sig.start / kDecodeRate);
  msg.hz = float(sig.f0);
  return true;
}

double Decoder::noise_floor(double start) {
  // A low quantile of the spectrogram cells of the whole band over the signal's
  // duration (every other bin, every fourth row), scaled to the mean of exponentially
  // distributed noise power: signals and their sidelobes sit above it.
  constexpr double kQuantile = 0.3;
  const ModeParams& mp = params(mode_);
  const double half_bin = mp.tone_hz / 2;
  const int b0 = int(kMinHz / half_bin);
  const int b1 = std::min(spec_.bins(), int(kMaxHz / half_bin));
  const int step = spec_.step();
  const int r0 = std::max(0, int(start / step));
  const int r1 = std::min(spec_.rows(), int((start + mp.symbols * nsps12(mode_)) / step));
  int n = 0;
  for (int r = r0; r < r1; r += 4)
    for (int b = b0; b < b1 && n < int(noise_.size()); b += 2) noise_[n++] = spec_.row(r)[b];
  if (n == 0) return 0;
  auto q = noise_.begin() + int(n * kQuantile);
  std::nth_element(noise_.begin(), q, noise_.begin() + n);
  return *q / -std::log(1 - kQuantile);
}

int Decoder::decode(std::span<const float> samples, int rate, CallHash& calls,
                    std::span<Decoded> out, const DecodeOptions& opt) {
  if (rate < kMinRate || rate > kMaxRate) return -1;
  const ModeParams& mp = params(mode_);
  if (resampler_.rate() != rate) resampler_.init(rate);
  // Past the cycle and two seconds there is nothing of this cycle left.
  const std::size_t keep =
      std::min<std::size_t>(samples.size(), std::size_t((mp.cycle_s + 2) * rate));
  n12_ = int(resampler_.process(samples.first(keep), x_));
  std::fill(x_.begin() + n12_, x_.end(), 0.f);
  // NaN and infinity become silence; the level is normalised so no power overflows.
  double e = 0;
  for (int i = 0; i < n12_; ++i) {
    if (!std::isfinite(x_[i]) || std::fabs(x_[i]) > 1e15f) x_[i] = 0;
    e += double(x_[i]) * x_[i];
  }
  if (n12_ == 0 || e <= 0) return 0;
  const float gain = float(1.0 / std::sqrt(e / n12_));
  for (int i = 0; i < n12_; ++i) x_[i] *= gain;

  const int limit = std::min<int>(int(out.size()), kMaxMessages);
  int count = 0;
  const int nsps = nsps12(mode_);
  const int step = nsps / 4;
  const double half_bin = mp.tone_hz / 2;
  SearchRange range;
  range.bin_lo = int(std::ceil(kMinHz / half_bin));
  range.bin_hi = int(std::floor((kMaxHz - (mp.tones - 1) * mp.tone_hz) / half_bin));
  // Starts from 1.5 s early to 2.5 s late (FT4: 1 s either way) around 0.5 s.
  const double early = mode_ == Mode::ft8 ? 1.5 : 1.0, late = mode_ == Mode::ft8 ? 2.5 : 1.0;
  range.row_lo = int(std::floor((mp.start_s - early) * kDecodeRate / step));
  range.row_hi = int(std::ceil((mp.start_s + late) * kDecodeRate / step));
  range.min_score = opt.min_sync;

  for (int pass = 0; pass < opt.passes && count < limit; ++pass) {
    spec_.process(std::span<const float>(x_).first(n12_));
    // Later passes look for what hid under the subtracted signals: fewer candidates.
    const int want = pass == 0 ? opt.max_candidates : opt.max_candidates / 2;
    const int nc = search_.find(
        spec_, range, std::span<Candidate>(cands_).first(std::min<int>(want, cands_.size())));
    bb_.set_signal(std::span<const float>(x_).first(n12_));
    found_.clear();
    for (int i = 0; i < nc && count < limit; ++i) {
      const Candidate& c = cands_[i];
      // The same signal seen from a neighbouring bin or start: decoded already.
      const double f = c.bin * half_bin, t = double(c.row) * step;
      const bool seen = std::any_of(found_.begin(), found_.end(), [&](const Found& s) {
        return std::fabs(s.f0 - f) < 0.6 * mp.tone_hz && std::fabs(s.start - t) < nsps;
      });
      if (seen) continue;
      Decoded msg{};
      Found sig{};
      if (!try_candidate(c, calls, opt, msg, sig)) continue;
      bool dup = false;
      for (int k = 0; k < count && !dup; ++k)
        dup = std::strcmp(out[k].text.data(), text_.c_str()) == 0;
      if (dup) continue;
      // Only reported messages teach the table their calls.
      unpack77(sig.a77, calls, text_);
      std::size_t len = std::min(text_.size(), msg.text.size() - 1);
      std::memcpy(msg.text.data(), text_.data(), len);
      msg.text[len] = 0;
      out[count++] = msg;
      found_.push_back(sig);
    }
    if (found_.empty() || !opt.subtract) break;
    for (const Found& f : found_)
      sub_.subtract(std::span<float>(x_).first(n12_), f.tones, f.f0, f.start);
  }
  return count;
}

}  // namespace ftx
