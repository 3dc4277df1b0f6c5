// Arbitrary 77-bit payloads: printable text or no message, with a call table that fills up.
#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>

#include "check.hpp"
#include "pack.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ftx::CallHash calls;  // kept across inputs, so hashes meet calls seen before
  for (std::size_t at = 0; at + ftx::kPayloadBytes <= size; at += ftx::kPayloadBytes) {
    std::array<std::uint8_t, ftx::kPayloadBytes> a77;
    std::copy_n(data + at, a77.size(), a77.begin());
    a77.back() &= 0xf8;  // the three bits after the 77th are not part of the payload
    std::string text = "stale";
    const bool ok = ftx::unpack77(a77, calls, text);
    CHECK(ok == !text.empty());
    // Hashed calls resolved to long calls make texts past WSJT-X's 37 characters; they must still
    // fit the module's text buffer (64 bytes with its NUL), so the page can send them back.
    CHECK(text.size() < 64);
    for (char c : text) CHECK(c >= 0x20 && c < 0x7f);
    if (ok) {
      // Whatever comes out is a message the packer reads again.
      std::array<std::uint8_t, ftx::kPayloadBytes> again;
      CHECK(ftx::pack77(ftx::normalise(text), again) || text.find('<') != std::string::npos);
    }
  }
  return 0;
}
