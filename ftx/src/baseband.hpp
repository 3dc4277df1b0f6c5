// Complex baseband of one candidate: cut from the whole-cycle spectrum around its
// tones and brought to 32 samples per symbol, tone 0 at 0 Hz.
#pragma once

#include <span>
#include <vector>

#include "constants.hpp"
#include "fft.hpp"

namespace ftx {

inline constexpr int kBasebandSps = 32;  // samples per symbol after down-conversion

class Baseband {
 public:
  // Allocates the spectrum of one analysis span (16 s FT8, 7.68 s FT4 at 12000 Hz).
  void init(Mode mode);
  int span_samples() const { return nfft_; }  // 12000-Hz samples analysed
  int decimation() const { return decim_; }   // 12000-Hz samples per baseband sample
  int size() const { return nout_; }          // baseband samples

  // Takes the 12000-Hz signal (shorter is zero-padded, longer cut).
  void set_signal(std::span<const float> x);
  // Baseband with tone 0 at f0 Hz into out (size() values); returns the frequency
  // actually placed at 0 Hz (f0 on the spectrum's grid).
  double extract(double f0, std::span<Cf> out);

 private:
  Mode mode_ = Mode::ft8;
  int nfft_ = 0, decim_ = 0, nout_ = 0;
  RealFft fwd_;
  Fft inv_;
  std::vector<float> buf_;
  std::vector<Cf> spec_;
};

}  // namespace ftx
