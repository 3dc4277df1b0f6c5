// The codec's WebAssembly surface for the page: decode a cycle of samples at the sound
// card's rate, encode a message into tones. Buffers live here; nothing is allocated
// while decoding once a mode's decoder exists.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "decode.hpp"
#include "pack.hpp"
#include "result_text.hpp"
#include "tones.hpp"

#define FTXW_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

constexpr int kResultBytes = 16384;
constexpr int kTextBytes = 64;

char g_result[kResultBytes];
char g_text[kTextBytes];
std::uint8_t g_tones[ftx::kMaxSymbols];
ftx::Decoded g_found[ftx::kMaxMessages];
ftx::Decoder g_decoder[2];
bool g_ready[2];
ftx::CallHash g_calls;  // calls heard or sent in this page, for later hashes

bool in_memory(const void* p, std::size_t bytes) {
  const std::size_t end = std::size_t(__builtin_wasm_memory_size(0)) * 65536;
  const std::size_t at = reinterpret_cast<std::size_t>(p);
  return at != 0 && at <= end && bytes <= end - at;
}

}  // namespace

FTXW_EXPORT(ftxw_alloc) float* ftxw_alloc(int n) {
  if (n <= 0 || n > (1 << 28)) return nullptr;
  return static_cast<float*>(
      std::malloc(std::size_t(n) * sizeof(float)));  // null when memory cannot grow
}

FTXW_EXPORT(ftxw_free) void ftxw_free(float* p) {
  std::free(p);
}

FTXW_EXPORT(ftxw_result) char* ftxw_result() {
  return g_result;
}

FTXW_EXPORT(ftxw_text) char* ftxw_text() {
  return g_text;
}

FTXW_EXPORT(ftxw_tones) std::uint8_t* ftxw_tones() {
  return g_tones;
}

// Returns the number of messages, or -1 for bad arguments (null or out-of-memory
// address, n <= 0, rate outside 8000..96000 Hz, FT4 flag other than 0 or 1).
FTXW_EXPORT(ftxw_decode) int ftxw_decode(const float* samples, int n, int rate, int ft4) {
  g_result[0] = 0;
  if (n <= 0 || (ft4 != 0 && ft4 != 1) || rate < ftx::kMinRate || rate > ftx::kMaxRate ||
      !in_memory(samples, std::size_t(n) * sizeof(float)))
    return -1;
  if (!g_ready[ft4]) {
    g_decoder[ft4].init(ft4 ? ftx::Mode::ft4 : ftx::Mode::ft8);
    g_ready[ft4] = true;
  }
  const int count = g_decoder[ft4].decode({samples, std::size_t(n)}, rate, g_calls, g_found);
  int pos = 0;
  for (int i = 0; i < count; ++i) pos = ftx::append_result_line(g_found[i], g_result, pos);
  return count;
}

// Packs the NUL-terminated text buffer into tones; 0 when the text cannot be sent unchanged.
FTXW_EXPORT(ftxw_encode) int ftxw_encode(int ft4) {
  if (ft4 != 0 && ft4 != 1) return 0;
  std::size_t len = 0;
  while (len < kTextBytes && g_text[len]) ++len;
  if (len == kTextBytes) return 0;
  std::array<std::uint8_t, ftx::kPayloadBytes> a77{};
  if (!ftx::pack77_exact(std::string_view(g_text, len), g_calls, a77)) return 0;
  std::array<std::uint8_t, ftx::kMessageBytes> a91{};
  std::array<std::uint8_t, ftx::kCodewordBits> cw{};
  return ftx::payload_tones(ft4 ? ftx::Mode::ft4 : ftx::Mode::ft8, a77, a91, cw, g_tones);
}
