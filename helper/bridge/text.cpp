/*
 * UTF-8 helpers: validUtf8 cleans arbitrary bytes, and the other functions expect valid input and
 * walk it one code point at a time through next, so every cut lands between characters. upper maps
 * each code point through a table of runs and encodes it again; trimSpace and fields test white
 * space with isSpace's fixed list.
 */
#include "bridge/text.hpp"

#include <algorithm>

#include "bridge/upper_table.hpp"

namespace ravik::bridge {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed sequence at s[i], or 0.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  // Lead bytes C0, C1 and F5–FF get length 0; the checks on the second byte below reject the
  // remaining overlong, surrogate and too-large forms, e.g. E0 80 80.
  std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if (!continuation(static_cast<unsigned char>(s[i + k]))) return 0;
  // s[i + 1] exists here because n is at least 2 and the whole sequence fits.
  auto c1 = static_cast<unsigned char>(s[i + 1]);
  if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
  if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
  if (c == 0xF0 && c1 < 0x90) return 0;   // overlong
  if (c == 0xF4 && c1 >= 0x90) return 0;  // beyond U+10FFFF
  return n;
}

// Decodes the code point at s[i] of valid UTF-8 and advances i.
char32_t next(std::string_view s, std::size_t& i) {
  auto c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  char32_t cp = c & (0x3F >> extra);
  // The bound stops at the end of the string if a sequence is cut short, rather than reading past
  // it.
  for (int k = 0; k < extra && i < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return cp;
}

// Encodes with the shortest form, e.g. U+00C4 gives C3 84.
void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char32_t upperOf(char32_t cp) {
  // The run starting at or before cp is the only one that can hold it; within a run only code
  // points a multiple of step past first are mapped, and the rest come back unchanged.
  auto it = std::upper_bound(kUpperRuns.begin(), kUpperRuns.end(), cp,
                             [](char32_t c, const UpperRun& r) { return c < r.first; });
  if (it == kUpperRuns.begin()) return cp;
  const UpperRun& r = *--it;
  if (cp > r.last || (cp - r.first) % r.step != 0) return cp;
  return static_cast<char32_t>(static_cast<std::int32_t>(cp) + r.delta);
}

bool isSpace(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

}  // namespace

std::string validUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = sequenceLength(s, i);
    // Each bad byte is replaced on its own and scanning resumes at the next byte, so two stray
    // bytes give two U+FFFD.
    if (n == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string upper(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) append(out, upperOf(next(s, i)));
  return out;
}

std::string_view trimSpace(std::string_view s) {
  std::size_t begin = 0, end = 0;
  bool seen = false;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t at = i;
    if (!isSpace(next(s, i))) {
      if (!seen) begin = at;
      seen = true;
      // end moves past each non-space code point, so trailing space is dropped; empty or all-space
      // input gives an empty view.
      end = i;
    }
  }
  return seen ? s.substr(begin, end - begin) : std::string_view();
}

std::vector<std::string_view> fields(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  // Runs of space separate words and leading or trailing space makes no empty word: "  CQ  DL1ABC
  // " gives "CQ" and "DL1ABC".
  for (std::size_t i = 0; i < s.size();) {
    std::size_t at = i;
    bool space = isSpace(next(s, i));
    if (space && start != std::string_view::npos) {
      words.push_back(s.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) words.push_back(s.substr(start));
  return words;
}

std::string_view firstChars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  // Counts code points rather than bytes, so "ÄB" cut to 1 keeps both bytes of Ä.
  for (std::size_t k = 0; k < n && i < s.size(); ++k) next(s, i);
  return s.substr(0, i);
}

std::string_view firstBytes(std::string_view s, std::size_t n) {
  if (s.size() <= n) return s;
  while (n > 0 && continuation(static_cast<unsigned char>(s[n]))) --n;
  return s.substr(0, n);
}

std::string asciiOnly(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = next(s, i);
    // A multi-byte character becomes a single '?', so the output can be shorter than the input.
    out += cp < 0x80 ? static_cast<char>(cp) : '?';
  }
  return out;
}

}  // namespace ravik::bridge
