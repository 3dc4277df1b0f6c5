// The receiver: one cycle's samples at the sound card's rate in, the messages out.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "baseband.hpp"
#include "constants.hpp"
#include "fft.hpp"
#include "pack.hpp"
#include "resample.hpp"
#include "stft.hpp"
#include "subtract.hpp"
#include "sync.hpp"

namespace ftx {

inline constexpr int kMaxMessages = 50;
inline constexpr int kMinRate = 8000;
inline constexpr int kMaxRate = 96000;

struct Decoded {
  float snr;                  // dB in 2500 Hz
  float dt;                   // s from the buffer start to the first symbol (on time: 0.5)
  float hz;                   // tone 0
  std::array<char, 40> text;  // NUL-terminated
};

struct DecodeOptions {
  int passes = 3;  // search passes; each after subtracting what the last found
  bool subtract = true;
  int max_candidates = 300;  // per pass
  float min_sync = 1.6f;     // candidate sync over the band's typical value
  bool osd = true;
};

class Decoder {
 public:
  // Allocates every buffer for the mode; decode() allocates nothing more (except when
  // the sample rate changes).
  void init(Mode mode);
  Mode mode() const { return mode_; }
  // Decodes n samples at `rate` Hz. Returns the number of messages written to out (at
  // most kMaxMessages, each text once), or -1 for a rate outside 8000..96000.
  int decode(std::span<const float> samples, int rate, CallHash& calls, std::span<Decoded> out,
             const DecodeOptions& opt = {});

 private:
  struct Found {
    std::array<std::uint8_t, kMaxSymbols> tones;
    std::array<std::uint8_t, kPayloadBytes> a77;
    double f0, start;  // Hz, 12000-Hz samples
  };
  double noise_floor(double start);  // per spectrogram cell, over the signal's span
  bool try_candidate(const Candidate& c, CallHash& calls, const DecodeOptions& opt, Decoded& msg,
                     Found& sig);

  Mode mode_ = Mode::ft8;
  Resampler resampler_;
  std::vector<float> x_;  // 12000-Hz samples, normalised
  int n12_ = 0;
  Spectrogram spec_;
  CandidateSearch search_;
  Baseband bb_;
  Subtractor sub_;
  std::vector<Cf> z_;
  std::vector<Cf> cs_;
  std::vector<Candidate> cands_;
  std::vector<Found> found_;
  std::vector<float> noise_;
  std::string text_;
};

}  // namespace ftx
