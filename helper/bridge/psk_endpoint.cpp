/*
 * Turns the RAVIK_PSK_ADDR value into an Endpoint, or gives the built-in collector and its test
 * port when it is unset; a malformed value gives an Endpoint with error set, whose text() echoes
 * the raw value.
 */
#include "bridge/psk_endpoint.hpp"

namespace ravik::bridge {

std::string Endpoint::text() const {
  if (!error.empty()) return host;
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return h + ":" + std::to_string(port);
}

namespace {

// Five digits at most keep v at or below 99999, so the unsigned sum cannot overflow.
bool parsePort(std::string_view s, std::uint16_t& port) {
  if (s.empty() || s.size() > 5) return false;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + unsigned(c - '0');
  }
  if (v < 1 || v > 65535) return false;
  port = static_cast<std::uint16_t>(v);
  return true;
}

}  // namespace

Endpoint pskEndpoint(bool test, std::string_view override) {
  if (override.empty()) return {kPskHost, test ? kPskTestPort : kPskPort, {}};
  Endpoint bad{std::string(override), 0, "RAVIK_PSK_ADDR ungültig: " + std::string(override)};
  // The last colon separates the port, so "[::1]:4739" splits into "[::1]" and "4739".
  auto colon = override.rfind(':');
  if (colon == std::string_view::npos) return bad;
  std::string_view host = override.substr(0, colon);
  if (host.starts_with('[') != host.ends_with(']')) return bad;
  if (host.size() >= 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  else if (host.find(':') != std::string_view::npos) return bad;  // a bare IPv6 address needs brackets
  std::uint16_t port = 0;
  if (host.empty() || !parsePort(override.substr(colon + 1), port)) return bad;
  return {std::string(host), port, {}};
}

}  // namespace ravik::bridge
