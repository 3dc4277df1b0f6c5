/*
 * Writes mono 16-bit PCM WAV files and reads 16-bit PCM or 32-bit float ones, with every
 * multi-byte field little-endian. The writer builds the whole file in memory (a 44-byte header,
 * then one clipped, rounded sample per frame) and writes it in one call. The reader loads the
 * whole file, checks the RIFF and WAVE tags, then walks the chunks: "fmt " records format,
 * channels, rate and bit depth, and "data" is turned into floats from the first channel. A data
 * chunk met before any format chunk is an error, and so is running out of bytes before a data
 * chunk.
 */
#include "wav.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace ftx {
namespace {

// Low byte first, as RIFF stores integers.
void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}

}  // namespace

bool write_wav16(const std::string& path, std::span<const float> samples, int rate) {
  // Two bytes per mono sample; for example, 180000 samples give data_bytes 360000 and a RIFF size
  // field of 360036.
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> b;
  b.reserve(44 + data_bytes);
  for (char c : std::string_view("RIFF")) b.push_back(static_cast<std::uint8_t>(c));
  put32(b, 36 + data_bytes);
  for (char c : std::string_view("WAVEfmt ")) b.push_back(static_cast<std::uint8_t>(c));
  put32(b, 16);
  put16(b, 1);  // PCM
  put16(b, 1);  // mono
  put32(b, static_cast<std::uint32_t>(rate));
  // Byte rate is rate times the 2-byte frame, followed by block align 2 and 16 bits per sample.
  put32(b, static_cast<std::uint32_t>(rate) * 2);
  put16(b, 2);
  put16(b, 16);
  for (char c : std::string_view("data")) b.push_back(static_cast<std::uint8_t>(c));
  put32(b, data_bytes);
  for (float s : samples) {
    // NaN and infinities become silence, and other values are clipped to -1..1 and scaled by
    // 32767, so both 1.0 and anything above it write 32767.
    const float c = std::isfinite(s) ? std::fmax(-1.0f, std::fmin(1.0f, s)) : 0.0f;
    put16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767.0f))));
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  // Both the write and the close must succeed, because fclose can fail while flushing buffered
  // data.
  return std::fclose(f) == 0 && ok;
}

namespace {

std::uint32_t get16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
std::uint32_t get32(const std::uint8_t* p) { return get16(p) | get16(p + 2) << 16; }

}  // namespace

bool read_wav(const std::string& path, WavAudio& audio, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open";
    return false;
  }
  std::vector<std::uint8_t> b;
  std::uint8_t buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
  std::fclose(f);
  if (b.size() < 12 || std::string_view(reinterpret_cast<char*>(b.data()), 4) != "RIFF" ||
      std::string_view(reinterpret_cast<char*>(b.data()) + 8, 4) != "WAVE") {
    error = "not a RIFF/WAVE file";
    return false;
  }
  int format = -1, channels = 0, bits = 0, rate = 0;
  std::size_t pos = 12;
  while (pos + 8 <= b.size()) {
    const std::string_view id(reinterpret_cast<char*>(b.data()) + pos, 4);
    const std::uint32_t size = get32(&b[pos + 4]);
    const std::size_t body = pos + 8;
    if (id == "fmt ") {
      // A fmt chunk that is too short or runs past the file's end stops the walk and is reported
      // as truncated.
      if (size < 16 || body + size > b.size()) break;
      format = int(get16(&b[body]));
      channels = int(get16(&b[body + 2]));
      rate = int(get32(&b[body + 4]));
      bits = int(get16(&b[body + 14]));
      // For the extensible format 0xfffe, the real format code is the first field of the
      // sub-format at offset 24.
      if (format == 0xfffe && size >= 40) format = int(get16(&b[body + 24]));  // sub-format
    } else if (id == "data") {
      if (format < 0) {
        error = "data before the format chunk";
        return false;
      }
      const bool pcm16 = format == 1 && bits == 16, f32 = format == 3 && bits == 32;
      if (!(pcm16 || f32) || channels < 1 || rate <= 0) {
        error = "unsupported format (16-bit PCM or 32-bit float only)";
        return false;
      }
      if (body + size > b.size()) {
        error = "truncated";
        return false;
      }
      // For example, a stereo 16-bit frame is 4 bytes. Only the first channel's sample is read
      // from each frame, and a partial trailing frame is dropped.
      const std::size_t frame = std::size_t(channels) * (bits / 8);
      const std::size_t frames = size / frame;
      audio.rate = rate;
      audio.samples.resize(frames);
      for (std::size_t i = 0; i < frames; ++i) {
        const std::uint8_t* p = &b[body + i * frame];
        if (pcm16) {
          audio.samples[i] = float(std::int16_t(get16(p))) / 32768.f;
        } else {
          const std::uint32_t u = get32(p);
          float v;
          std::memcpy(&v, &u, sizeof v);
          audio.samples[i] = v;
        }
      }
      return true;
    }
    // Chunk bodies are padded to even length, so an odd size skips one extra byte.
    pos = body + size + (size & 1);
  }
  error = "truncated";
  return false;
}

}  // namespace ftx
