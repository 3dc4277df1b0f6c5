// Coarse Costas search: candidate signals by half-tone frequency and quarter-symbol
// start time, scored by the power in the sync tones against the other tones.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "constants.hpp"
#include "stft.hpp"

namespace ftx {

// Where the sync arrays sit in a transmission.
struct SyncLayout {
  int blocks;
  int length;  // symbols per array
  int pos[4];
  const std::uint8_t* tones[4];
};
SyncLayout sync_layout(Mode mode);

struct Candidate {
  float score;  // sync power ratio over the band's typical value
  int bin;      // tone 0 in spectrogram bins (half a tone spacing each)
  int row;      // start in spectrogram rows (quarter symbols); may be negative
};

struct SearchRange {
  int bin_lo, bin_hi;  // tone 0 bins, inclusive
  int row_lo, row_hi;  // start rows, inclusive
  float min_score;
};

class CandidateSearch {
 public:
  void init(Mode mode, int max_rows, int bins);
  // Fills out with the strongest candidates, best first; returns their count.
  int find(const Spectrogram& spec, const SearchRange& range, std::span<Candidate> out);

 private:
  Mode mode_ = Mode::ft8;
  int bins_ = 0;
  std::vector<float> tone_sum_;  // per row and bin: power summed over the mode's tones
  std::vector<Candidate> all_;
  std::vector<float> best_;
};

}  // namespace ftx
