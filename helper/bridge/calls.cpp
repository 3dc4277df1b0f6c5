/*
 * Recognises call signs and Maidenhead locators in decoded FT8/FT4 text and picks out a message's
 * sender. senderOf upper-cases the text and splits it into words. It then tests the word at the
 * sender's position with isCall, and keeps the following word as the locator when isGrid accepts
 * it.
 */
#include "bridge/calls.hpp"

#include <regex>
#include <vector>

#include "bridge/text.hpp"

namespace ravik::bridge {

namespace {

const std::regex& callPattern() {
  // The pattern needs a digit and, later, a final letter, with an optional prefix and suffix of up
  // to four characters after slashes. "DL1ABC", "EA8/DL1ABC" and "DL1ABC/P" match, and "1234" does
  // not. Only upper case fits, which senderOf supplies.
  static const std::regex re("^(?:[A-Z0-9]{1,4}/)?[A-Z0-9]{0,3}[0-9][A-Z0-9]{0,3}[A-Z](?:/[A-Z0-9]{1,4})?$");
  return re;
}

const std::regex& gridPattern() {
  static const std::regex re("^[A-R]{2}[0-9]{2}([A-X]{2})?$", std::regex::icase);
  return re;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool isCall(std::string_view s) {
  // Both early exits only spare the regex, which would refuse these words too.
  if (s.empty() || s.find('<') != std::string_view::npos) return false;
  if (s.find_first_of("0123456789") == std::string_view::npos) return false;
  return std::regex_match(s.begin(), s.end(), callPattern());
}

bool isGrid(std::string_view s) {
  // "RR73" has the shape of a locator (RR, 73) but is a common message word, so it is refused.
  if (s.empty() || equalsIgnoringCase(s, "RR73")) return false;
  return std::regex_match(s.begin(), s.end(), gridPattern());
}

std::optional<Sender> senderOf(std::string_view msg) {
  std::string text = upper(validUtf8(msg));
  std::vector<std::string_view> w = fields(text);
  auto found = [&w](std::size_t at) -> std::optional<Sender> {
    if (at >= w.size() || !isCall(w[at])) return std::nullopt;
    Sender s{std::string(w[at]), {}};
    if (at + 1 < w.size() && isGrid(w[at + 1])) s.grid = w[at + 1];
    return s;
  };
  if (w.empty()) return std::nullopt;
  // For "CQ DX DL1ABC JO62", "DX" is no call, so the sender is DL1ABC with JO62. For "CQ DL1ABC
  // JO62" the sender is the second word, and for "DL1ABC EA8XYZ IL18" it is EA8XYZ.
  if (w[0] == "CQ" || w[0].starts_with("CQ_")) {
    // A modifier such as DX may stand between CQ and the call.
    if (w.size() >= 3 && !isCall(w[1]) && isCall(w[2])) return found(2);
    return found(1);
  }
  return found(1);
}

}  // namespace ravik::bridge
