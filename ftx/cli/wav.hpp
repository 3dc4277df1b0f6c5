// WAV files for the ftx tool: 16-bit PCM writer (and the reader beside it).
#pragma once

#include <span>
#include <string>
#include <vector>

namespace ftx {

// Writes mono 16-bit PCM; samples are clipped to -1..1. Returns false on any I/O error.
bool write_wav16(const std::string& path, std::span<const float> samples, int rate);

struct WavAudio {
  std::vector<float> samples;  // first channel, -1..1
  int rate = 0;
};

// Reads 16-bit PCM or 32-bit float WAV (plain or extensible format), keeping the first
// channel. On failure returns false with the reason in error (truncated, not RIFF/WAVE,
// unsupported format).
bool read_wav(const std::string& path, WavAudio& audio, std::string& error);

}  // namespace ftx
