// The WSJT-X network messages GridTracker listens for: Qt data-stream encoding, big-endian.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/status.hpp"
#include "json/value.hpp"

namespace ravik::bridge {

using Bytes = std::vector<std::uint8_t>;

struct Wbuf {
  Bytes bytes;
  void u8(std::uint8_t v) { bytes.push_back(v); }
  void u32(std::uint32_t v);
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void u64(std::uint64_t v);
  void f64(double v);
  // uint32 byte length, then the UTF-8 bytes
  void qstr(std::string_view s);
  void qbool(bool b) { u8(b ? 1 : 0); }
};

inline constexpr std::uint32_t kWsjtxMagic = 0xADBCCBDA;
inline constexpr const char* kWsjtxId = "Ravik-CAT";
// Keeps every decode datagram far below what one UDP datagram can carry.
inline constexpr std::size_t kMaxMessageBytes = 256;

Wbuf wsjtxHeader(std::uint32_t type);
Bytes wsjtxHeartbeat();
Bytes wsjtxStatus(const Status& st);
Bytes wsjtxDecode(const json::Object& spot, std::string_view mode);

// The spot's message as sent on: `msg` as text when truthy, valid UTF-8, cut to kMaxMessageBytes.
std::string spotMessage(const json::Object& spot);

// `x` truncated toward zero, then clamped to lo…hi.
std::int64_t wholeClamped(double x, double lo, double hi);

}  // namespace ravik::bridge
