/*
 * Builds the WSJT-X datagrams that GridTracker reads. wsjtxHeader writes the magic, the value 2,
 * the message type and the id, and each message then appends its fields in a fixed order through
 * Wbuf, big-endian. Numbers taken from JSON are truncated or rounded and clamped before any cast,
 * so no conversion goes out of range.
 */
#include "bridge/wsjtx.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

#include "bridge/text.hpp"
#include "json/rules.hpp"

namespace ravik::bridge {

namespace {

constexpr std::int64_t kDayMs = 86400000;
constexpr double kSaturation = 9e18;
constexpr std::uint32_t kDefaultAudioOffset = 1500;

}  // namespace

void Wbuf::u32(std::uint32_t v) {
  // Most significant byte first: 0x01020304 is written as 01 02 03 04.
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Wbuf::u64(std::uint64_t v) {
  u32(static_cast<std::uint32_t>(v >> 32));
  u32(static_cast<std::uint32_t>(v));
}

// The IEEE bit pattern is sent unchanged, as a big-endian u64.
void Wbuf::f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }

void Wbuf::qstr(std::string_view s) {
  // The prefix counts bytes, not characters.
  u32(static_cast<std::uint32_t>(s.size()));
  bytes.insert(bytes.end(), s.begin(), s.end());
}

std::int64_t wholeClamped(double x, double lo, double hi) {
  double t = std::trunc(x);
  if (!(t >= lo)) t = lo;  // NaN too
  if (t > hi) t = hi;
  // Example: -3.7 with range 0…10 truncates to -3 and is raised to 0.
  return static_cast<std::int64_t>(t);
}

Wbuf wsjtxHeader(std::uint32_t type) {
  Wbuf w;
  w.u32(kWsjtxMagic);
  w.u32(2);
  w.u32(type);
  w.qstr(kWsjtxId);
  return w;
}

Bytes wsjtxHeartbeat() {
  Wbuf w = wsjtxHeader(0);
  w.u32(3);
  w.qstr("2.0");
  w.qstr("");
  return std::move(w.bytes);
}

Bytes wsjtxStatus(const Status& st) {
  Wbuf w = wsjtxHeader(1);
  // A negative dial is sent as 0 because the field is unsigned.
  w.u64(st.Dial < 0 ? 0 : static_cast<std::uint64_t>(st.Dial));
  w.qstr(st.Mode);
  w.qstr("");  // DX call
  w.qstr("");  // report
  w.qstr(st.Mode);
  w.qbool(false);  // TX enabled
  w.qbool(false);  // transmitting
  w.qbool(json::truthy(st.Decoding));
  w.u32(kDefaultAudioOffset);
  w.u32(kDefaultAudioOffset);
  w.qstr(st.Call);
  w.qstr(st.Grid);
  w.qstr("");      // DX grid
  w.qbool(false);  // TX watchdog
  w.qstr("");      // sub-mode
  w.qbool(false);  // fast mode
  w.u8(0);         // special operation mode
  w.u32(0);        // frequency tolerance
  w.u32(st.Mode == "FT4" ? 7500 : 15000);
  w.qstr("Ravik");
  w.qstr("");  // TX message
  return std::move(w.bytes);
}

std::string spotMessage(const json::Object& spot) {
  std::string msg = validUtf8(json::strOr(json::member(spot, "msg")));
  // The cut ends on a character boundary, so the result stays valid UTF-8.
  msg.resize(firstBytes(msg, kMaxMessageBytes).size());
  return msg;
}

Bytes wsjtxDecode(const json::Object& spot, std::string_view mode) {
  auto get = [&spot](const char* key) { return json::num(json::member(spot, key), 0); };
  std::int64_t ms = wholeClamped(get("ms"), -kSaturation, kSaturation) % kDayMs;
  // C++ % keeps the dividend's sign, so -1 ms becomes 86399999, the last millisecond of the day.
  if (ms < 0) ms += kDayMs;
  // Rounded first, clamped after, so 1e12 dB cannot overflow.
  double snr = std::clamp(std::nearbyint(get("snr")), double(INT32_MIN), double(INT32_MAX));

  Wbuf w = wsjtxHeader(2);
  w.qbool(true);  // new
  w.u32(static_cast<std::uint32_t>(ms));
  w.i32(static_cast<std::int32_t>(snr));
  w.f64(get("dt"));
  // Negative offsets become 0 and large ones stop at the u32 maximum.
  w.u32(static_cast<std::uint32_t>(wholeClamped(get("df"), 0, 4294967295.0)));
  w.qstr(mode == "FT4" ? "+" : "~");
  w.qstr(spotMessage(spot));
  w.qbool(false);  // low confidence
  w.qbool(false);  // off air
  return std::move(w.bytes);
}

}  // namespace ravik::bridge
