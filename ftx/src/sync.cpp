/*
 * Scores each tone-0 bin and start row by how far the Costas-tone power stands above the mode's
 * other tones. find first caches per-row sums over all tones in tone_sum_. It then slides the sync
 * layout across the search range and keeps up to two starts per bin. Scores are scaled by the
 * band's 40th-percentile best score, and the strongest non-duplicate candidates are returned. init
 * must precede find with max_rows at least the spectrogram's row count.
 */
#include "sync.hpp"

#include <algorithm>

namespace ftx {

SyncLayout sync_layout(Mode mode) {
  if (mode == Mode::ft8) {
    const auto* c = kFt8Costas.data();
    // FT8 repeats one Costas array at symbols 0, 36 and 72; the fourth slot stays unused because
    // blocks is 3.
    return {3, 7, {0, 36, 72, 0}, {c, c, c, nullptr}};
  }
  return {4,
          4,
          {1, 34, 67, 100},
          {kFt4Costas[0].data(), kFt4Costas[1].data(), kFt4Costas[2].data(), kFt4Costas[3].data()}};
}

void CandidateSearch::init(Mode mode, int max_rows, int bins) {
  mode_ = mode;
  bins_ = bins;
  tone_sum_.assign(std::size_t(max_rows) * bins, 0.f);
  all_.reserve(std::size_t(bins) * 2);
  best_.reserve(bins);
}

int CandidateSearch::find(const Spectrogram& spec, const SearchRange& range,
                          std::span<Candidate> out) {
  const int tones = params(mode_).tones;
  const int rows = spec.rows();
  const int bins = std::min(bins_, spec.bins());
  const SyncLayout lay = sync_layout(mode_);
  for (int r = 0; r < rows; ++r) {
    const float* p = spec.row(r);
    float* s = tone_sum_.data() + std::size_t(r) * bins_;
    // Tones lie two bins apart, so the top tone of start bin b is at b + 2(tones - 1), which must
    // stay inside the row.
    for (int b = 0; b + 2 * (tones - 1) < bins; ++b) {
      float acc = 0;
      for (int t = 0; t < tones; ++t) acc += p[b + 2 * t];
      s[b] = acc;
    }
  }
  const int bin_hi = std::min(range.bin_hi, bins - 1 - 2 * (tones - 1));
  all_.clear();
  best_.clear();
  for (int b = range.bin_lo; b <= bin_hi; ++b) {
    Candidate first{0, b, 0}, second{0, b, 0};
    for (int j = range.row_lo; j <= range.row_hi; ++j) {
      float sync = 0, total = 0;
      for (int blk = 0; blk < lay.blocks; ++blk) {
        for (int k = 0; k < lay.length; ++k) {
          // One symbol spans four rows, so symbol pos + k of a signal starting at row j is row j +
          // 4(pos + k); rows outside the spectrogram are skipped.
          const int r = j + 4 * (lay.pos[blk] + k);
          if (r < 0 || r >= rows) continue;
          sync += spec.row(r)[b + 2 * lay.tones[blk][k]];
          total += tone_sum_[std::size_t(r) * bins_ + b];
        }
      }
      // other is the mean power of one non-sync tone; a start with zero or negative mean is
      // skipped rather than divided by.
      const float other = (total - sync) / float(tones - 1);
      if (other <= 0) continue;
      const float score = sync / other;
      // Keep the best start and the best one well away from it (two stations on one frequency).
      if (score > first.score) {
        if (j - first.row > 8) second = first;
        first = {score, b, j};
      } else if (score > second.score && j - first.row > 8) {
        second = {score, b, j};
      }
    }
    best_.push_back(first.score);
    all_.push_back(first);
    if (second.score > 0) all_.push_back(second);
  }
  if (best_.empty()) return 0;
  // The band's typical score (40th percentile) stands for "no signal".
  auto mid = best_.begin() + best_.size() * 2 / 5;
  std::nth_element(best_.begin(), mid, best_.end());
  const float base = *mid > 0 ? *mid : 1.f;
  for (auto& c : all_) c.score /= base;
  std::sort(all_.begin(), all_.end(),
            [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  int n = 0;
  for (const auto& c : all_) {
    if (c.score < range.min_score || n == int(out.size())) break;
    bool dup = false;
    for (int i = 0; i < n && !dup; ++i)
      dup = std::abs(out[i].bin - c.bin) <= 1 && std::abs(out[i].row - c.row) <= 2;
    if (!dup) out[n++] = c;
  }
  return n;
}

}  // namespace ftx
