#include "bridge/psk_endpoint.hpp"

#include "core/flags.hpp"

namespace ravik::bridge {

std::string Endpoint::text() const {
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return h + ":" + std::to_string(port);
}

Endpoint pskEndpoint(bool test, std::string_view override) {
  auto colon = override.rfind(':');
  if (colon != std::string_view::npos && colon > 0) {
    std::string_view host = override.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::int64_t port = 0;
    if (!host.empty() && parseInteger(override.substr(colon + 1), port) && port >= 1 && port <= 65535)
      return {std::string(host), static_cast<std::uint16_t>(port)};
  }
  return {kPskHost, test ? kPskTestPort : kPskPort};
}

}  // namespace ravik::bridge
