// Where PSK Reporter packets go: the report endpoint, its test twin, or RAVIK_PSK_ADDR.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace ravik::bridge {

struct Endpoint {
  std::string host;
  std::uint16_t port = 0;
  // host:port, with square brackets around a host that holds a colon
  std::string text() const;
};

inline constexpr const char* kPskHost = "report.pskreporter.info";
inline constexpr std::uint16_t kPskPort = 4739;
inline constexpr std::uint16_t kPskTestPort = 14739;

// `override` is the value of RAVIK_PSK_ADDR ("host:port" or "[v6]:port"); when it is empty or
// malformed the normal or test endpoint is used.
Endpoint pskEndpoint(bool test, std::string_view override);

}  // namespace ravik::bridge
