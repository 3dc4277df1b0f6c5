/*
 * Splits an address string into the pieces an outbound request needs. parseUrl lowercases the
 * scheme and host and fills in the scheme's default port. It builds the Host header value, which
 * keeps brackets around IPv6 and carries the port only when it differs from the default.
 * cleanTarget percent-encodes control, space, DEL and non-ASCII bytes in the path and query.
 * resolveUrl turns a redirect Location into an absolute string from base's scheme and hostHeader
 * and passes it back through parseUrl, so every result meets the same checks.
 */
#include "net/url.hpp"

#include <algorithm>
#include <cctype>

namespace ravik::net {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool allDigits(std::string_view s) {
  // Port text must be one to five ASCII digits; the digits are checked only as characters.
  return !s.empty() && s.size() <= 5 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Bytes a request line must not carry as they are.
std::string cleanTarget(std::string_view t) {
  std::string out;
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : t) {
    if (c <= 0x20 || c >= 0x7f) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string Url::shown() const {
  std::string path = target.substr(0, target.find('?'));
  return std::string(tls ? "https://" : "http://") + hostHeader + path;
}

std::optional<Url> parseUrl(std::string_view text) {
  auto colon = text.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  std::string scheme = lower(text.substr(0, colon));
  Url u;
  if (scheme == "https") u.tls = true;
  else if (scheme != "http") return std::nullopt;
  text.remove_prefix(colon + 3);
  text = text.substr(0, text.find('#'));
  auto end = text.find_first_of("/?");
  std::string_view authority = text.substr(0, end);
  std::string_view rest = end == std::string_view::npos ? std::string_view() : text.substr(end);
  // User info such as "user:pass@host" makes the whole address invalid rather than being stripped.
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view host = authority, port;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (auto c = authority.rfind(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  if (host.empty() || host.find_first_of(" \t\r\n/\\") != std::string_view::npos) return std::nullopt;
  if (!port.empty() && !allDigits(port)) return std::nullopt;
  u.host = lower(host);
  u.port = port.empty() ? (u.tls ? "443" : "80") : std::string(port);
  bool v6 = u.host.find(':') != std::string::npos;
  u.hostHeader = v6 ? "[" + u.host + "]" : u.host;
  if (!port.empty() && u.port != (u.tls ? "443" : "80")) u.hostHeader += ":" + u.port;
  u.target = cleanTarget(rest);
  if (u.target.empty() || u.target[0] == '?') u.target = "/" + u.target;
  return u;
}

std::optional<Url> resolveUrl(const Url& base, std::string_view location) {
  // A Location containing "://" anywhere is parsed as an absolute address.
  if (location.find("://") != std::string_view::npos) return parseUrl(location);
  std::string origin = std::string(base.tls ? "https:" : "http:");
  if (location.starts_with("//")) return parseUrl(origin + std::string(location));
  origin += "//" + base.hostHeader;
  if (location.starts_with('/')) return parseUrl(origin + std::string(location));
  std::string path = base.target.substr(0, base.target.find('?'));
  // For a relative reference, the base target "/a/b?x" gives the path "/a/", so the Location "c"
  // becomes "/a/c". A Location that starts with "?" keeps the whole path: "/a/b" followed by "?y".
  path = path.substr(0, path.rfind('/') + 1);
  if (location.starts_with('?')) path = base.target.substr(0, base.target.find('?'));
  return parseUrl(origin + path + std::string(location));
}

}  // namespace ravik::net
