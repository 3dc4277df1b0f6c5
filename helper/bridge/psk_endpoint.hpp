// Where PSK Reporter packets go: the report endpoint, its test twin, or RAVIK_PSK_ADDR.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace ravik::bridge {

struct Endpoint {
  std::string host;  // for an unusable RAVIK_PSK_ADDR: the value as given
  std::uint16_t port = 0;
  std::string error;  // why RAVIK_PSK_ADDR is unusable; every send fails with it
  // host:port, with square brackets around a host that holds a colon; the raw value when unusable
  std::string text() const;
};

inline constexpr const char* kPskHost = "report.pskreporter.info";
inline constexpr std::uint16_t kPskPort = 4739;
inline constexpr std::uint16_t kPskTestPort = 14739;

// `override` is the value of RAVIK_PSK_ADDR ("host:port" or "[v6]:port"); empty means unset. A
// malformed value never falls back to the public collector: the endpoint carries the error.
Endpoint pskEndpoint(bool test, std::string_view override);

}  // namespace ravik::bridge
