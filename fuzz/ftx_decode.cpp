// Short sample buffers of any values (NaN, infinities, denormals) at any rate.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "check.hpp"
#include "decode.hpp"

// Both decoders are built once and reused across inputs. Each run decodes one pass. A rate outside
// the accepted range must return -1. Otherwise the count must stay within kMaxMessages, and each
// text must be non-empty and end with a NUL inside its array.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ftx::Decoder decoders[2];
  static bool ready = [] {
    decoders[0].init(ftx::Mode::ft8);
    decoders[1].init(ftx::Mode::ft4);
    return true;
  }();
  (void)ready;
  FuzzedDataProvider in(data, size);
  ftx::Decoder& dec = decoders[in.ConsumeBool()];
  // Half the runs use any int, including zero and negatives. The rest use 7000 to 100000, just
  // around the accepted range.
  const int rate = in.ConsumeBool() ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange(7000, 100000);
  const float scale = in.ConsumeFloatingPoint<float>();
  std::vector<float> samples(in.remaining_bytes() / 4);
  for (float& s : samples) {
    auto bytes = in.ConsumeBytes<std::uint8_t>(4);
    std::memcpy(&s, bytes.data(), 4);
  }
  // A run of the buffer repeated, so a short input can fill a whole cycle at a low rate.
  if (!samples.empty() && scale > 1 && scale < 24000) {
    // n is the truncated scale. With scale 100.7 and 3 samples, the buffer becomes 100 samples
    // that cycle through the three.
    std::size_t n = std::min<std::size_t>(std::size_t(scale), 24000);
    std::vector<float> longer(n);
    for (std::size_t i = 0; i < n; ++i) longer[i] = samples[i % samples.size()];
    samples.swap(longer);
  }
  ftx::CallHash calls;
  std::array<ftx::Decoded, ftx::kMaxMessages> out;
  ftx::DecodeOptions opt;
  opt.passes = 1;
  const int n = dec.decode(samples, rate, calls, out, opt);
  if (rate < ftx::kMinRate || rate > ftx::kMaxRate) {
    CHECK(n == -1);
    return 0;
  }
  CHECK(n >= 0 && n <= ftx::kMaxMessages);
  for (int i = 0; i < n; ++i) {
    std::string_view text(out[i].text.data(), strnlen(out[i].text.data(), out[i].text.size()));
    // A text shorter than its array means a NUL was found within it.
    CHECK(text.size() < out[i].text.size() && !text.empty());
  }
  return 0;
}
