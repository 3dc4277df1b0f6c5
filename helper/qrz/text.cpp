/*
 * Text helpers for the QRZ routes: form encoding and decoding, splitting name=value answers,
 * building the FETCH option, unescaping returned ADIF, the User-Agent string and masking secrets.
 * No function keeps state between calls.
 */
#include "qrz/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bridge/text.hpp"
#include "json/rules.hpp"

namespace ravik::qrz {

namespace {

constexpr std::string_view kAgent = "Ravik-CAT/2.0";
constexpr std::size_t kAgentCallChars = 12;
constexpr std::size_t kMaxFetchIds = 300;
constexpr std::size_t kMinSecretChars = 4;

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Space becomes + and every other byte outside the unreserved set becomes %XX in upper-case hex,
// e.g. "a b/c" gives "a+b%2Fc".
std::string escape(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// A whole number in decimal, however large (1e300 gives all its 301 digits).
std::string wholeText(double v) {
  // The largest double has 309 digits, so 400 bytes always suffice.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", std::trunc(v));
  return buf;
}

std::size_t codePoints(std::string_view s) {
  // Counts bytes that are not UTF-8 continuation bytes, so "é" as two bytes counts 1.
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::string formEncode(const Fields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += escape(name) + "=" + escape(value);
  }
  return out;
}

// Fails on a % without two hex digits after it: "%4" at the end or "%zz" give nothing, "%41" gives
// A.
std::optional<std::string> formDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hexValue(text[i + 1]);
      int lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

Fields parsePairs(std::string_view text) {
  Fields out;
  while (!text.empty()) {
    auto amp = text.find('&');
    std::string_view piece = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    // Empty pieces from && or a trailing & are skipped; a piece without = gets an empty value, an
    // undecodable part becomes empty, and a repeated name keeps the last value.
    if (piece.empty()) continue;
    auto eq = piece.find('=');
    std::string_view name = piece.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    out[formDecode(name).value_or("")] = formDecode(value).value_or("");
  }
  return out;
}

std::string field(const Fields& pairs, std::string_view name) {
  auto it = pairs.find(name);
  return it == pairs.end() ? "" : it->second;
}

std::string fetchOption(const json::Object& request) {
  // Mode "ids" asks for the list of log ids, a non-empty ids array for those records, otherwise up
  // to 250 records after a log id.
  if (json::strOr(json::member(request, "mode")) == "ids") return "TYPE:LOGIDS";
  if (auto* ids = json::member(request, "ids").as<json::Array>(); ids && !ids->empty()) {
    std::string out = "LOGIDS:";
    std::size_t taken = 0;
    for (const json::Value& v : *ids) {
      double n = json::num(v, 0);
      if (!(n > 0)) continue;
      // At most kMaxFetchIds ids, cut to whole numbers and joined with +, e.g. [12, 0, 7.9] gives
      // "LOGIDS:12+7".
      if (taken == kMaxFetchIds) break;
      if (taken++) out += '+';
      out += wholeText(n);
    }
    return out;
  }
  double after = json::num(json::member(request, "after"), 0);
  return "AFTERLOGID:" + (after > 0 ? wholeText(after) : std::string("0")) + ",MAX:250";
}

std::string decodeAdif(std::string_view data) {
  std::string text(data);
  // Percent-decoding applies only when an encoded < or & appears, and is kept only if it succeeds.
  if (text.find("%3C") != std::string::npos || text.find("%3c") != std::string::npos ||
      text.find("%26") != std::string::npos) {
    if (auto decoded = formDecode(text)) text = std::move(*decoded);
  }
  static constexpr std::pair<std::string_view, char> entities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&amp;", '&'}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, c] : entities) {
        if (std::string_view(text).substr(i, entity.size()) == entity) {
          out += c;
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::string userAgent(std::string_view call) {
  std::string clean;
  // Only printable ASCII from the first kAgentCallChars characters is kept, so no control
  // character reaches the header.
  for (char c : bridge::firstChars(call, kAgentCallChars))
    if (c >= 0x20 && c <= 0x7e) clean += c;
  if (clean.empty()) return std::string(kAgent);
  return std::string(kAgent) + " (" + clean + ")";
}

std::string masked(std::string text, std::vector<std::string> secrets) {
  // Longer first, so a secret that holds a shorter one is masked whole.
  std::sort(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  for (const std::string& s : secrets) {
    if (codePoints(s) < kMinSecretChars) continue;
    // Secrets under kMinSecretChars code points stay unmasked; the search resumes just after the
    // inserted ***.
    for (auto at = text.find(s); at != std::string::npos; at = text.find(s, at + 3)) text.replace(at, s.size(), "***");
  }
  return text;
}

}  // namespace ravik::qrz
