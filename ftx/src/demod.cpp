/*
 * Estimates where a candidate's symbols start and how far its tones sit from the expected
 * frequency, then reads its channel symbols by correlating each kSps-sample window of the baseband
 * z with per-tone conjugate references. fine_sync searches start and offset for the strongest
 * sync. symbol_tones then uses that FineSync to fill cs, laid out as symbols × tones, which
 * soft_bits, hard_tones and sent_power read. refine takes a tone sequence from hard_tones or
 * codeword_tones and fits a fractional start and offset by parabolic interpolation.
 */
#include "demod.hpp"

#include <algorithm>
#include <cmath>

#include "baseband.hpp"
#include "sync.hpp"

namespace ftx {

namespace {

constexpr int kSps = kBasebandSps;

// Conjugate references exp(-2 pi i (t + df/spacing) m / 32) for every tone t.
void make_refs(Mode mode, float dfreq, Cf (*ref)[kSps]) {
  const ModeParams& mp = params(mode);
  for (int t = 0; t < mp.tones; ++t) {
    const double a = -2 * M_PI * (t + dfreq / mp.tone_hz) / kSps;  // per sample
    const double sr = std::cos(a), si = std::sin(a);
    // Each step multiplies by one per-sample rotation instead of calling cos and sin per sample,
    // and doubles keep this recurrence from drifting; ref must have at least mp.tones rows.
    double re = 1, im = 0;
    for (int m = 0; m < kSps; ++m) {
      ref[t][m] = {float(re), float(im)};
      const double r2 = re * sr - im * si;
      im = re * si + im * sr;
      re = r2;
    }
  }
}

Cf dot(std::span<const Cf> z, int n, const Cf* ref) {
  Cf acc{};
  // Windows that run off either end of z use only their overlapping samples: n = -5 skips the
  // first 5 reference samples, and a window wholly past the end gives 0.
  const int m0 = std::max(0, -n), m1 = std::min(kSps, int(z.size()) - n);
  for (int m = m0; m < m1; ++m) acc = acc + z[n + m] * ref[m];
  return acc;
}

// Data symbol positions: every symbol that is neither sync nor (FT4) ramp.
int data_symbols(Mode mode, int* pos) {
  const SyncLayout lay = sync_layout(mode);
  const int nsym = params(mode).symbols;
  int n = 0;
  for (int s = 0; s < nsym; ++s) {
    // In FT4 the first and last symbols are ramps and count as sync. pos must hold
    // params(mode).symbols entries.
    bool sync = mode == Mode::ft4 && (s == 0 || s == nsym - 1);
    for (int b = 0; b < lay.blocks; ++b) sync |= s >= lay.pos[b] && s < lay.pos[b] + lay.length;
    if (!sync) pos[n++] = s;
  }
  return n;
}

}  // namespace

namespace {

// Power in the sync tones at start n (only the expected tone of each sync symbol).
float sync_power(Mode mode, std::span<const Cf> z, int n, const Cf (*ref)[kSps]) {
  const SyncLayout lay = sync_layout(mode);
  float sync = 0;
  for (int b = 0; b < lay.blocks; ++b)
    for (int k = 0; k < lay.length; ++k)
      sync += norm(dot(z, n + kSps * (lay.pos[b] + k), ref[lay.tones[b][k]]));
  return sync;
}

}  // namespace

FineSync fine_sync(Mode mode, std::span<const Cf> z, int guess, int range, float f_range,
                   float f_step) {
  const SyncLayout lay = sync_layout(mode);
  Cf ref[8][kSps];
  FineSync best;
  // Time first (the coarse frequency is within half a tone bin), then frequency, then
  // time again around the first choice.
  auto scan_time = [&](int lo, int hi) {
    // Powers are never negative, so -1 lets the first start win; a later start replaces it only
    // when strictly stronger, so ties keep the earliest.
    float top = -1;
    for (int n = lo; n <= hi; ++n) {
      const float p = sync_power(mode, z, n, ref);
      if (p > top) top = p, best.start = n;
    }
  };
  make_refs(mode, 0, ref);
  scan_time(guess - range, guess + range);
  // f_range 2.5 Hz at f_step 0.5 Hz gives nf = 5, so 11 offsets from -2.5 to +2.5 Hz are tried.
  const int nf = int(std::lround(f_range / f_step));
  float top = -1;
  for (int fi = -nf; fi <= nf; ++fi) {
    Cf r[8][kSps];
    make_refs(mode, fi * f_step, r);
    // Every offset is scored at the start the first time scan chose.
    const float p = sync_power(mode, z, best.start, r);
    if (p > top) top = p, best.dfreq = fi * f_step;
  }
  make_refs(mode, best.dfreq, ref);
  // With references at the chosen offset, the start is searched again only within two samples of
  // the earlier choice.
  scan_time(best.start - 2, best.start + 2);
  // Sync power over all power in the sync symbols, and hard-decision hits.
  float sync = 0, all = 0;
  for (int b = 0; b < lay.blocks; ++b) {
    for (int k = 0; k < lay.length; ++k) {
      const int at = best.start + kSps * (lay.pos[b] + k);
      int arg = 0;
      float mx = -1;
      for (int t = 0; t < params(mode).tones; ++t) {
        const float p = norm(dot(z, at, ref[t]));
        all += p;
        if (t == lay.tones[b][k]) sync += p;
        if (p > mx) mx = p, arg = t;
      }
      // mx > 0 keeps a window with no power, whose argmax stays tone 0, from counting as a hit.
      best.hits += arg == lay.tones[b][k] && mx > 0;
    }
  }
  best.score = all > 0 ? sync / all : 0;
  return best;
}

void symbol_tones(Mode mode, std::span<const Cf> z, const FineSync& fs, std::span<Cf> cs) {
  const ModeParams& mp = params(mode);
  Cf ref[8][kSps];
  make_refs(mode, fs.dfreq, ref);
  // The references restart at phase 0 in every symbol, so the offset still turns each symbol by
  // kSps times the per-sample step relative to the previous one; rot at symbol s undoes s of these
  // steps.
  const double drift = -2 * M_PI * fs.dfreq / mp.tone_hz;  // phase per symbol
  // A start between samples turns tone t by 2 pi t frac / 32: undone, so that symbols of
  // different tones still add coherently.
  Cf late[8];
  for (int t = 0; t < mp.tones; ++t) {
    const double a = 2 * M_PI * t * fs.frac / kSps;
    late[t] = {float(std::cos(a)), float(std::sin(a))};
  }
  // cs[s * tones + t] is tone t of symbol s; cs must hold symbols × tones values.
  for (int s = 0; s < mp.symbols; ++s) {
    const Cf rot{float(std::cos(drift * s)), float(std::sin(drift * s))};
    for (int t = 0; t < mp.tones; ++t)
      cs[s * mp.tones + t] = dot(z, fs.start + kSps * s, ref[t]) * rot * late[t];
  }
}

void soft_bits(Mode mode, std::span<const Cf> cs, int group, std::span<float> llr) {
  const ModeParams& mp = params(mode);
  const int tones = mp.tones;
  const int bps = mode == Mode::ft8 ? 3 : 2;
  const std::uint8_t* gray = mode == Mode::ft8 ? kFt8Gray.data() : kFt4Gray.data();
  int pos[kMaxSymbols];
  const int nd = data_symbols(mode, pos);
  const int run = 29;  // data symbols between sync arrays
  // With group 3 and run 29, starts go 0, 3, ..., 27, then a group of 2, so the next group begins
  // at 29 with the next run.
  for (int start = 0, g = 0; start < nd; start += g) {
    // Groups never straddle a sync array: the phase is only continuous inside a run.
    g = std::min({group, nd - start, run - start % run});
    // All bps × g bits are tried jointly, e.g. 512 hypotheses for FT8 with three symbols; best1
    // and best0 hold 9 bits, so group can be at most 3 for FT8 and 4 for FT4.
    const int combos = 1 << (bps * g);
    float best1[9], best0[9];
    for (int b = 0; b < bps * g; ++b) best1[b] = best0[b] = -1;
    for (int v = 0; v < combos; ++v) {
      Cf acc{};
      for (int i = 0; i < g; ++i) {
        // Symbol i of the group takes the i-th bps-bit field of v from the top, and gray maps it
        // to the sent tone.
        const int sym = (v >> (bps * (g - 1 - i))) & (tones - 1);
        acc = acc + cs[pos[start + i] * tones + gray[sym]];
      }
      const float m = std::sqrt(norm(acc));
      // Max-log metric: the best coherent magnitude with the bit at 1 minus the best with it at 0,
      // bits counted from the top of v so they follow symbol order.
      for (int b = 0; b < bps * g; ++b) {
        if ((v >> (bps * g - 1 - b)) & 1)
          best1[b] = std::max(best1[b], m);
        else
          best0[b] = std::max(best0[b], m);
      }
    }
    for (int b = 0; b < bps * g; ++b) llr[start * bps + b] = best1[b] - best0[b];
  }
  // Unit variance, then the decoder's scale.
  double s2 = 0;
  for (int i = 0; i < kCodewordBits; ++i) s2 += double(llr[i]) * llr[i];
  // sd is the RMS of all metrics; if every metric is 0, all stay 0 instead of dividing by zero.
  const float sd = float(std::sqrt(s2 / kCodewordBits));
  const float scale = 2.83f;
  for (int i = 0; i < kCodewordBits; ++i) llr[i] = sd > 0 ? llr[i] / sd * scale : 0;
}

namespace {

float match(Mode mode, std::span<const Cf> z, std::span<const std::uint8_t> tones, int start,
            float dfreq) {
  Cf ref[8][kSps];
  make_refs(mode, dfreq, ref);
  float acc = 0;
  for (int s = 0; s < params(mode).symbols; ++s)
    acc += norm(dot(z, start + kSps * s, ref[tones[s]]));
  return acc;
}

// Offset of the vertex of the parabola through (-1, a), (0, b), (1, c).
double vertex(float a, float b, float c) {
  // Example: a = 1, b = 3, c = 2 gives den = -3 and offset 0.5 × (1 - 2) / -3 ≈ 0.17, toward the
  // stronger c. A den of 0 or more has no peak, so 0 is returned.
  const double den = a - 2.0 * b + c;
  if (den >= 0) return 0;
  return std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
}

}  // namespace

void refine(Mode mode, std::span<const Cf> z, std::span<const std::uint8_t> tones, FineSync& fs) {
  const float step = mode == Mode::ft8 ? 0.25f : 0.8f;
  const float b = match(mode, z, tones, fs.start, fs.dfreq);
  const float early = match(mode, z, tones, fs.start - 1, fs.dfreq);
  const float late = match(mode, z, tones, fs.start + 1, fs.dfreq);
  const float low = match(mode, z, tones, fs.start, fs.dfreq - step);
  const float high = match(mode, z, tones, fs.start, fs.dfreq + step);
  // A neighbour that matches better moves the start there first.
  if (early > b && early >= late) {
    // Ties between early and late favour early. After a move, the third point is measured one
    // sample beyond the new start, so the fit centres there and frac stays within ±0.5.
    fs.start -= 1;
    fs.frac = float(vertex(match(mode, z, tones, fs.start - 1, fs.dfreq), early, b));
  } else if (late > b) {
    fs.start += 1;
    fs.frac = float(vertex(b, late, match(mode, z, tones, fs.start + 1, fs.dfreq)));
  } else {
    fs.frac = float(vertex(early, b, late));
  }
  // The frequency fit uses the probes taken at the original start and moves dfreq by at most step
  // / 2.
  fs.dfreq += step * float(vertex(low, b, high));
}

void hard_tones(Mode mode, std::span<const Cf> cs, std::span<std::uint8_t> tones) {
  const SyncLayout lay = sync_layout(mode);
  const int nt = params(mode).tones;
  for (int s = 0; s < params(mode).symbols; ++s) {
    int arg = 0;
    float mx = -1;
    for (int t = 0; t < nt; ++t)
      if (norm(cs[s * nt + t]) > mx) mx = norm(cs[s * nt + t]), arg = t;
    tones[s] = std::uint8_t(arg);
  }
  for (int b = 0; b < lay.blocks; ++b)
    for (int k = 0; k < lay.length; ++k) tones[lay.pos[b] + k] = lay.tones[b][k];
  if (mode == Mode::ft4) tones[0] = tones[params(mode).symbols - 1] = 0;
}

float sent_power(Mode mode, std::span<const Cf> cs, std::span<const std::uint8_t> tones) {
  const int nt = params(mode).tones;
  double s = 0;
  int ns = 0;
  for (int k = 0; k < params(mode).symbols; ++k) {
    if (mode == Mode::ft4 && (k == 0 || k == params(mode).symbols - 1)) continue;
    s += norm(cs[k * nt + tones[k]]);
    ++ns;
  }
  return ns ? float(s / ns) : 0.f;
}

void codeword_tones(Mode mode, std::span<const std::uint8_t> codeword,
                    std::span<std::uint8_t> tones) {
  const SyncLayout lay = sync_layout(mode);
  const int bps = mode == Mode::ft8 ? 3 : 2;
  const std::uint8_t* gray = mode == Mode::ft8 ? kFt8Gray.data() : kFt4Gray.data();
  const int nsym = params(mode).symbols;
  int pos[kMaxSymbols];
  const int nd = data_symbols(mode, pos);
  // Zeroing first leaves FT4's ramp symbols at tone 0, since neither loop below writes them.
  std::fill(tones.begin(), tones.begin() + nsym, 0);
  for (int b = 0; b < lay.blocks; ++b)
    for (int k = 0; k < lay.length; ++k) tones[lay.pos[b] + k] = lay.tones[b][k];
  for (int i = 0; i < nd; ++i) {
    int v = 0;
    // Each data symbol packs bps codeword bits, first bit highest; codeword must hold nd × bps
    // bits.
    for (int b = 0; b < bps; ++b) v = (v << 1) | codeword[i * bps + b];
    tones[pos[i]] = gray[v];
  }
}

}  // namespace ftx
