// Absolute http and https addresses as the outbound client needs them.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace ravik::net {

struct Url {
  bool tls = false;
  std::string host;    // without brackets around an IPv6 address
  std::string port;    // always set: the scheme's default when the address has none
  std::string target;  // path and query, at least "/"
  std::string hostHeader;

  // scheme://host[:port]/path: the address with no query and no fragment, for error texts and
  // the console (the query carries passwords and session keys).
  std::string shown() const;
};

// Nothing for anything but an absolute http or https address with a host (user info refused).
std::optional<Url> parseUrl(std::string_view text);

// The address a redirect's Location names, seen from `base`.
std::optional<Url> resolveUrl(const Url& base, std::string_view location);

}  // namespace ravik::net
