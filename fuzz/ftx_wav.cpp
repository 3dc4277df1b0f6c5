// The ftx tool's WAV reader over arbitrary files.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "check.hpp"
#include "wav.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/ravik-fuzz-wav-" + std::to_string(getpid()) + ".wav";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  CHECK(f && std::fwrite(data, 1, size, f) == size && std::fclose(f) == 0);
  ftx::WavAudio audio;
  std::string error;
  if (!ftx::read_wav(path, audio, error)) {
    CHECK(!error.empty());
    return 0;
  }
  CHECK(audio.rate > 0);
  // Never more samples than the file has bytes for one channel of 16-bit frames.
  CHECK(audio.samples.size() <= size / 2);
  return 0;
}
