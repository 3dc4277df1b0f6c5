/*
 * Prepares the home-network server's built-in pages and styles. replaceAll fills placeholders in
 * one left-to-right scan, base64 turns the embedded icon into the data URL that the phone page and
 * the locked page insert, and fontRules picks selected @font-face rules out of the application
 * page. Each getter returning a const std::string& builds its text once, in a function-local
 * static on its first call, and returns that same object afterwards.
 */
#include "remote/assets.hpp"

#include "api/app_page.hpp"
#include "assets/embedded.hpp"
#include "core/exe_dir.hpp"

namespace ravik::remote {

std::string replaceAll(std::string_view text,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> keys) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    for (const auto& [key, value] : keys) {
      // Keys are tried in the order given, so when one key is a prefix of another the earlier one
      // in the list wins; an empty key is skipped because it would match at every position without
      // advancing i.
      if (!key.empty() && text.compare(i, key.size(), key) == 0) {
        out += value;
        i += key.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::string base64(std::string_view bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every started group of three bytes becomes four characters, e.g. 4 bytes reserve (4 + 2) / 3 *
  // 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = unsigned(std::uint8_t(bytes[i])) << 16 | unsigned(std::uint8_t(bytes[i + 1])) << 8 |
                 std::uint8_t(bytes[i + 2]);
    out += digits[v >> 18];
    out += digits[(v >> 12) & 63];
    out += digits[(v >> 6) & 63];
    out += digits[v & 63];
  }
  // One leftover byte gives two digits and "==", two give three digits and "=". For "M" (0x4D), v
  // is 0x4D0000, the indices are 19 and 16, and the result is "TQ==".
  if (std::size_t rest = bytes.size() - i) {
    unsigned v = unsigned(std::uint8_t(bytes[i])) << 16 | (rest == 2 ? unsigned(std::uint8_t(bytes[i + 1])) << 8 : 0);
    out += digits[v >> 18];
    out += digits[(v >> 12) & 63];
    out += rest == 2 ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

const std::string& iconDataUrl() {
  static const std::string url = "data:image/png;base64," + base64(assets::icon_png());
  return url;
}

const std::string& phonePage() {
  static const std::string page = replaceAll(assets::phone_page(), {{"__ICON__", iconDataUrl()}});
  return page;
}

std::string fontRules(std::string_view page) {
  constexpr std::string_view start = "@font-face";
  std::string out;
  std::size_t at = 0;
  // Only blanks may stand between "@font-face" and "{"; otherwise the scan resumes after those
  // blanks. A rule ends at the first "}" after it, and with no "}" left the scan stops.
  while ((at = page.find(start, at)) != std::string_view::npos) {
    std::size_t i = at + start.size();
    while (i < page.size() && (page[i] == ' ' || page[i] == '\t' || page[i] == '\n' || page[i] == '\r' ||
                               page[i] == '\f'))
      ++i;
    if (i >= page.size() || page[i] != '{') {
      at = i;
      continue;
    }
    std::size_t close = page.find('}', i);
    if (close == std::string_view::npos) break;
    std::string_view rule = page.substr(at, close + 1 - at);
    bool atari = rule.find("AtariST") != std::string_view::npos;
    // The weight-500 test matches only the exact text "font-weight: 500", with this spacing.
    bool barlow = rule.find("'Barlow'") != std::string_view::npos && rule.find("font-weight: 500") == std::string_view::npos;
    if (atari || barlow) {
      out += rule;
      out += '\n';
    }
    at = close + 1;
  }
  return out;
}

const std::string& fontsCss() {
  static const std::string css = fontRules(api::appBody(exeDir()));
  return css;
}

}  // namespace ravik::remote
