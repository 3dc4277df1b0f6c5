// ftx decode: prints the messages of WAV recordings, one tab-separated line each.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.hpp"
#include "decode.hpp"
#include "result_text.hpp"
#include "wav.hpp"

namespace ftx {

namespace {

// Prints the optional reason and then the usage text to stderr, and returns 2, the exit status for
// a usage error.
int usage(const char* why) {
  if (why) std::fprintf(stderr, "ftx decode: %s\n", why);
  std::fputs(
      "Usage: ftx decode [--ft4] [--no-subtract] FILE.wav...\n"
      "Example: ftx decode 191111_110130.wav\n",
      stderr);
  return 2;
}

}  // namespace

int run_decode(int argc, char** argv) {
  Mode mode = Mode::ft8;
  DecodeOptions opt;
  std::vector<const char*> files;
  // Arguments are scanned once in order, so flags may come before or after file names. A lone "-"
  // has no second character and is taken as a file name.
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ft4") == 0) {
      mode = Mode::ft4;
    } else if (std::strcmp(argv[i], "--no-subtract") == 0) {
      opt.subtract = false;
    } else if (argv[i][0] == '-' && argv[i][1]) {
      return usage((std::string("unknown option ") + argv[i]).c_str());
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) return usage("no WAV file given");
  Decoder decoder;
  decoder.init(mode);
  // Both buffers are sized once and reused for every file; found holds kMaxMessages entries,
  // enough for the decoder's limit.
  std::vector<Decoded> found(kMaxMessages);
  std::vector<char> text(16384);
  // Stays 0 only when every file was read and decoded. A failing file sets 2, and the loop goes on
  // with the remaining files.
  int status = 0;
  for (const char* path : files) {
    WavAudio audio;
    std::string error;
    if (!read_wav(path, audio, error)) {
      std::fprintf(stderr, "ftx decode: %s: %s\n", path, error.c_str());
      status = 2;
      continue;
    }
    CallHash calls;  // every recording starts without known calls
    calls.clear();
    const int n = decoder.decode(audio.samples, audio.rate, calls, found, opt);
    if (n < 0) {
      std::fprintf(stderr, "ftx decode: %s: sample rate %d Hz outside %d..%d Hz\n", path,
                   audio.rate, kMinRate, kMaxRate);
      status = 2;
      continue;
    }
    for (int i = 0; i < n; ++i) {
      // The return value is used as the byte count for fwrite, so the line needs no terminating
      // NUL.
      const int end = append_result_line(found[i], text, 0);
      // The path prefix is added only when several files were given, so a single-file run prints
      // bare result lines.
      if (files.size() > 1) std::printf("%s\t", path);
      std::fwrite(text.data(), 1, std::size_t(end), stdout);
    }
  }
  return status;
}

}  // namespace ftx
