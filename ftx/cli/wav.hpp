// WAV files for the ftx tool: 16-bit PCM writer (and the reader beside it).
#pragma once

#include <span>
#include <string>

namespace ftx {

// Writes mono 16-bit PCM; samples are clipped to -1..1. Returns false on any I/O error.
bool write_wav16(const std::string& path, std::span<const float> samples, int rate);

}  // namespace ftx
