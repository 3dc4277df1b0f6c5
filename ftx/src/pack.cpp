/*
 * Converts between normalised message text and a 77-bit payload in both directions. pack77 splits
 * the text into words and tries each message-type packer in a fixed order. Each packer writes its
 * fields most significant bit first through BitWriter, and free text is the last resort. unpack77
 * reads the type bits back, dispatches to the matching unpacker and rebuilds the text, resolving
 * hashed calls through a CallHash. Calls seen in full while unpacking are gathered in a Found and
 * added to the table only when the whole payload decodes. pack77_exact accepts a packing only if
 * unpacking it gives back the identical normalised text.
 */
#include "pack.hpp"

#include <algorithm>
#include <optional>

#include "contest_tables.hpp"

namespace ftx {
namespace {

// 71-bit fields (free text, telemetry) in three 32-bit limbs, most significant first; plain
// integer arithmetic keeps the WebAssembly build free of 128-bit runtime helpers.
struct Wide {
  std::array<std::uint32_t, 3> w{};
  // Computes w = w*m + a, walking from the least significant limb w[2] and carrying upward; any
  // carry out of w[0] is dropped.
  void mul_add(std::uint32_t m, std::uint32_t a) {
    std::uint64_t carry = a;
    for (int i = 2; i >= 0; --i) {
      const std::uint64_t v = static_cast<std::uint64_t>(w[i]) * m + carry;
      w[i] = static_cast<std::uint32_t>(v);
      carry = v >> 32;
    }
  }
  // Long division from the most significant limb down, leaving the quotient in place and returning
  // the remainder; d must be nonzero. Repeated calls peel off base-d digits, least significant
  // first.
  std::uint32_t div_mod(std::uint32_t d) {
    std::uint64_t r = 0;
    for (auto& limb : w) {
      const std::uint64_t cur = (r << 32) | limb;
      limb = static_cast<std::uint32_t>(cur / d);
      r = cur % d;
    }
    return static_cast<std::uint32_t>(r);
  }
  // Bit i counts from the least significant end, so i = 70 reads bit 6 of w[0].
  bool bit(int i) const { return (w[2 - i / 32] >> (i % 32)) & 1; }
  // For n = 71 this requires w[0] < 128.
  bool below_bit(int n) const {  // value < 2^n, for 64 <= n < 96
    return (w[0] >> (n - 64)) == 0;
  }
  bool zero() const { return w[0] == 0 && w[1] == 0 && w[2] == 0; }
};

// An alphabet's index is the digit value, and the leading blank makes padding encode as 0.
constexpr std::string_view kAlnumSpace = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // 37
constexpr std::string_view kAlnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";        // 36
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kLettersSpace = " ABCDEFGHIJKLMNOPQRSTUVWXYZ";              // 27
constexpr std::string_view kCallChars = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ/";      // 38
constexpr std::string_view kTextChars = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ+-./?";  // 42

// c28: special tokens, then 22-bit hashes, then standard calls.
constexpr std::uint32_t kNTokens = 2063592;
// 2^22, the count of 22-bit hash values that follow the tokens in c28.
constexpr std::uint32_t kMax22 = 4194304;
constexpr std::uint32_t kCqNumFirst = 3;         // CQ 000 .. CQ 999
constexpr std::uint32_t kCqLettersFirst = 1003;  // CQ A .. CQ ZZZZ
// Upper end of the letter range: 27^4 four-slot patterns with blank as 0.
constexpr std::uint32_t kCqLettersEnd = kCqLettersFirst + 27 * 27 * 27 * 27;
// The 18*18*10*10 four-character locators take g15 values 0..32399; values above carry the other
// words and the reports.
constexpr std::uint32_t kMaxGrid4 = 32400;

// Returns -1 for an absent character; callers either test for it or have validated the character
// first.
int index_of(std::string_view alphabet, char c) {
  const auto p = alphabet.find(c);
  return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_letter(char c) {
  return c >= 'A' && c <= 'Z';
}
// Empty input gives false, unlike std::all_of alone.
bool all_of(std::string_view s, bool (*f)(char)) {
  return !s.empty() && std::all_of(s.begin(), s.end(), f);
}

// ---- bit fields, MSB first --------------------------------------------------------------

struct BitWriter {
  // put only ORs one bits in and never clears, so the buffer must be zeroed first; pos is
  // unchecked, and each packer here writes exactly 77 bits.
  std::span<std::uint8_t, kPayloadBytes> out;
  int pos = 0;
  // Writes the low n bits of v, most significant first; put(5, 3) appends 1, 0, 1.
  void put(std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i, ++pos)
      if ((v >> i) & 1) out[pos / 8] |= static_cast<std::uint8_t>(0x80 >> (pos % 8));
  }
  void put_wide(const Wide& v, int n) {
    for (int i = n - 1; i >= 0; --i, ++pos)
      if (v.bit(i)) out[pos / 8] |= static_cast<std::uint8_t>(0x80 >> (pos % 8));
  }
};

struct BitReader {
  std::span<const std::uint8_t, kPayloadBytes> in;
  int pos = 0;
  // Reads n bits, MSB first, into the low bits of the result; n must not exceed 64.
  std::uint64_t get(int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i, ++pos) v = (v << 1) | ((in[pos / 8] >> (7 - pos % 8)) & 1);
    return v;
  }
  Wide get_wide(int n) {
    Wide v;
    // Multiplying by 2 shifts each new bit in, so the first bit read ends up most significant.
    for (int i = 0; i < n; ++i, ++pos) v.mul_add(2, (in[pos / 8] >> (7 - pos % 8)) & 1);
    return v;
  }
};

// ---- words ------------------------------------------------------------------------------

struct Words {
  // Views into the split string, which must outlive them; pack77_exact keeps norm alive across
  // both uses.
  std::array<std::string_view, 12> w{};
  int n = 0;
};

// Splits on single spaces, so a double space yields an empty word and input is expected
// normalised. A trailing space adds nothing because the loop ends at i == size. Empty input gives
// n = 0.
Words split(std::string_view s) {
  Words out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto j = std::min(s.find(' ', i), s.size());
    // n = 0 makes pack77 skip every structured packer and go straight to free text.
    if (out.n == static_cast<int>(out.w.size())) {
      out.n = 0;  // too many words for any message type
      return out;
    }
    out.w[out.n++] = s.substr(i, j - i);
    i = j + 1;
  }
  return out;
}

// Six-character standard layout of a call: [prefix 1-2][area digit][suffix 1-3 letters].
std::optional<std::array<char, 6>> standard_layout(std::string_view call) {
  if (call.size() < 3 || call.size() > 6) return std::nullopt;
  std::array<char, 6> c;
  c.fill(' ');
  std::size_t off;
  // A digit third means a two-character prefix (PA3XYZ). A digit second means a one-character
  // prefix, and the call shifts right one slot (K1ABC becomes " K1ABC"), which is why only five
  // characters are allowed there.
  if (is_digit(call[2])) {
    off = 0;
  } else if (is_digit(call[1]) && call.size() <= 5) {
    off = 1;
  } else {
    return std::nullopt;
  }
  std::copy(call.begin(), call.end(), c.begin() + off);
  if (index_of(kAlnumSpace, c[0]) < 0 || index_of(kAlnum, c[1]) < 0 || !is_digit(c[2]))
    return std::nullopt;
  // At least one prefix character must be a letter, so "11ABC" fails.
  if (!is_letter(c[0]) && !is_letter(c[1])) return std::nullopt;
  // Suffix: one to three letters, then blanks.
  if (!is_letter(c[3])) return std::nullopt;
  // A letter after a blank is rejected; this catches decoded layouts such as " K1A B" whose suffix
  // has a gap.
  bool blank = false;
  for (int i = 4; i < 6; ++i) {
    if (c[i] == ' ')
      blank = true;
    else if (!is_letter(c[i]) || blank)
      return std::nullopt;
  }
  return c;
}

bool is_standard_call(std::string_view call) {
  return standard_layout(call).has_value();
}

// Calls that can be sent in full in type 4 or hashed: 3..11 characters of A-Z, 0-9, '/'
// with at least one letter and one digit, '/' neither first nor last.
bool is_any_call(std::string_view call) {
  // kMaxCall also bounds the per-call storage in Found.
  if (call.size() < 3 || call.size() > static_cast<std::size_t>(CallHash::kMaxCall)) return false;
  if (call.front() == '/' || call.back() == '/') return false;
  bool letter = false, digit = false;
  for (char c : call) {
    if (is_letter(c))
      letter = true;
    else if (is_digit(c))
      digit = true;
    else if (c != '/')
      return false;
  }
  return letter && digit;
}

std::optional<std::string_view> bracketed(std::string_view w) {
  // Only a valid call between the brackets counts, so "<...>", the rendering of an unknown hash,
  // cannot be packed again.
  if (w.size() < 3 || w.front() != '<' || w.back() != '>') return std::nullopt;
  const auto inner = w.substr(1, w.size() - 2);
  if (!is_any_call(inner)) return std::nullopt;
  return inner;
}

// Mixed radix 37, 36, 10, 27, 27, 27. " K1ABC": K is 20, then 201, then 5428, 146558 and 3957069.
std::uint32_t pack_standard(const std::array<char, 6>& c) {
  std::uint32_t n = static_cast<std::uint32_t>(index_of(kAlnumSpace, c[0]));
  n = n * 36 + static_cast<std::uint32_t>(index_of(kAlnum, c[1]));
  n = n * 10 + static_cast<std::uint32_t>(c[2] - '0');
  for (int i = 3; i < 6; ++i)
    n = n * 27 + static_cast<std::uint32_t>(index_of(kLettersSpace, c[i]));
  return n;
}

// c28 of a plain call word: a standard call, or a hashed call in angle brackets.
std::optional<std::uint32_t> c28_of_call(std::string_view w) {
  // Bracketed words map into the hash range and standard calls above it; a non-standard call
  // without brackets yields nothing.
  if (auto inner = bracketed(w)) return kNTokens + call_hash22(*inner);
  if (auto c = standard_layout(w)) return kNTokens + kMax22 + pack_standard(*c);
  return std::nullopt;
}

// Declared ahead because c28_of_token uses it before its definition.
std::optional<int> parse_int(std::string_view s);

// c28 of a CQ-like first word (possibly two words: "CQ DX").
std::optional<std::uint32_t> c28_of_token(std::string_view w, std::string_view modifier) {
  if (modifier.empty()) {
    if (w == "DE") return 0;
    if (w == "QRZ") return 1;
    if (w == "CQ") return 2;
    return std::nullopt;
  }
  if (w != "CQ") return std::nullopt;
  // "CQ 145" gives 3 + 145 = 148; the parse cannot fail because all three characters are digits.
  if (modifier.size() == 3 && all_of(modifier, is_digit))
    return kCqNumFirst + static_cast<std::uint32_t>(*parse_int(modifier));
  if (modifier.size() <= 4 && all_of(modifier, is_letter)) {
    std::uint32_t m = 0;
    // Letter A counts 1 and blank is 0, so "CQ DX" gives 4*27 + 24 = 132, which is c28 value 1135.
    for (char ch : modifier) m = m * 27 + static_cast<std::uint32_t>(ch - 'A' + 1);
    return kCqLettersFirst + m;
  }
  return std::nullopt;
}

// Field letters run A-R (18 values), followed by two digits.
bool is_grid4(std::string_view w) {
  return w.size() == 4 && w[0] >= 'A' && w[0] <= 'R' && w[1] >= 'A' && w[1] <= 'R' &&
         is_digit(w[2]) && is_digit(w[3]);
}

bool is_grid6(std::string_view w) {
  return w.size() == 6 && is_grid4(w.substr(0, 4)) && w[4] >= 'A' && w[4] <= 'X' && w[5] >= 'A' &&
         w[5] <= 'X';
}

std::optional<int> parse_int(std::string_view s) {
  // At most six characters, so v stays well inside int; "" and a lone sign fail.
  if (s.empty() || s.size() > 6) return std::nullopt;
  int sign = 1;
  std::size_t i = 0;
  if (s[0] == '+' || s[0] == '-') {
    sign = s[0] == '-' ? -1 : 1;
    i = 1;
  }
  if (i == s.size()) return std::nullopt;
  int v = 0;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return sign * v;
}

// Signed report with explicit sign: "+05", "-12".
std::optional<int> parse_report(std::string_view s) {
  // An explicit sign is required, so a bare "05" is not a report.
  if (s.size() < 2 || (s[0] != '+' && s[0] != '-')) return std::nullopt;
  return parse_int(s);
}

// ---- packers per type; each returns false when the words do not fit --------------------

// Types 1 and 2: c28 r1 c28 r1 R1 g15 i3.
bool pack_standard_msg(const Words& m, std::span<std::uint8_t, kPayloadBytes> out) {
  int i = 0;
  std::uint32_t n1 = 0;
  bool token = false;
  // The two-word CQ form, such as "CQ DX K1ABC", is tried first and needs a third word; otherwise
  // the first word is a one-word token or a call.
  if (m.n >= 3 && m.w[0] == "CQ") {
    if (auto t = c28_of_token(m.w[0], m.w[1]); t && !c28_of_call(m.w[1])) {
      n1 = *t;
      i = 2;
      token = true;
    }
  }
  if (!token) {
    if (m.n < 2) return false;
    if (auto t = c28_of_token(m.w[0], {})) {
      n1 = *t;
      token = true;
    }
    i = 1;
  }

  // Call words may carry /R (type 1) or /P (type 2) on standard calls.
  int suffix = 0;  // 0 none, 1 /R, 2 /P
  // Strips /R or /P from a standard call and records the kind in suffix. Both calls must agree
  // because one i3 value carries it for the whole message, so "K1ABC/R W9XYZ/P" fails. flag
  // reports whether this word had a suffix.
  auto split_suffix = [&](std::string_view w, bool& flag) -> std::optional<std::uint32_t> {
    flag = false;
    if (w.size() > 2 && (w.ends_with("/R") || w.ends_with("/P"))) {
      const int s = w.back() == 'R' ? 1 : 2;
      const auto base = w.substr(0, w.size() - 2);
      if (!is_standard_call(base)) return std::nullopt;
      if (suffix != 0 && suffix != s) return std::nullopt;
      suffix = s;
      flag = true;
      return c28_of_call(base);
    }
    return c28_of_call(w);
  };

  bool r1 = false, r2 = false;
  if (!token) {
    auto c = split_suffix(m.w[0], r1);
    if (!c) return false;
    n1 = *c;
  }
  // A second call is required, so "CQ" or "K1ABC" alone fails here.
  if (i >= m.n) return false;
  auto c2 = split_suffix(m.w[i], r2);
  if (!c2) return false;
  // Nobody can answer a CQ from a hashed call.
  if (token && m.w[i].front() == '<') return false;
  ++i;

  bool ack = false;
  // With no trailing word, g15 stays kMaxGrid4 + 1, which unpacks to nothing after the calls.
  std::uint32_t g15 = kMaxGrid4 + 1;
  if (i < m.n) {
    std::string_view w = m.w[i];
    // "R" followed by a grid becomes the ack bit plus that grid; "R" before anything else falls to
    // the report path and fails.
    if (w == "R" && i + 1 < m.n && is_grid4(m.w[i + 1])) {
      ack = true;
      w = m.w[++i];
    }
    // RR73 is sent as the locator of that name, as the peers do.
    if (is_grid4(w)) {
      // FN42 gives (5*18 + 13)*10 + 4 = 1034, then 10342.
      g15 = static_cast<std::uint32_t>(
          (((w[0] - 'A') * 18 + (w[1] - 'A')) * 10 + (w[2] - '0')) * 10 + (w[3] - '0'));
    } else if (w == "RRR") {
      g15 = kMaxGrid4 + 2;
    } else if (w == "73") {
      g15 = kMaxGrid4 + 4;
    } else {
      // A report written as "R-10" sets ack and drops the R.
      if (w.size() > 1 && w[0] == 'R' && !ack) {
        ack = true;
        w = w.substr(1);
      }
      auto r = parse_report(w);
      if (!r || *r < -50 || *r > 50) return false;
      int v = *r;
      // Reports below -30 move above 50, so -50..50 fits offsets 5..105. For example, -10 gives
      // 32425, and -40 becomes 61 and gives 32496.
      if (v < -30) v += 101;
      g15 = kMaxGrid4 + static_cast<std::uint32_t>(v + 35);
    }
    ++i;
  }
  // Any extra word makes this type fail, so a later packer can try.
  if (i != m.n) return false;

  BitWriter bw{out};
  bw.put(n1, 28);
  bw.put(r1, 1);
  bw.put(*c2, 28);
  bw.put(r2, 1);
  bw.put(ack, 1);
  bw.put(g15, 15);
  // i3 is 2 only for /P; plain messages and /R share 1.
  bw.put(suffix == 2 ? 2 : 1, 3);
  return true;
}

// Type 0.1: "K1ABC RR73; W9XYZ <KH1/KH7Z> -08".
bool pack_dxpedition(const Words& m, std::span<std::uint8_t, kPayloadBytes> out) {
  if (m.n != 5 || m.w[1] != "RR73;") return false;
  auto c1 = c28_of_call(m.w[0]);
  auto c2 = c28_of_call(m.w[2]);
  auto dx = bracketed(m.w[3]);
  auto r = parse_report(m.w[4]);
  if (!c1 || !c2 || !dx || !r || *r < -30 || *r > 32) return false;
  BitWriter bw{out};
  bw.put(*c1, 28);
  bw.put(*c2, 28);
  bw.put(call_hash(*dx, 10), 10);
  // Five bits hold -30..32 in steps of two, and odd values round down. For example, -07 gives 23/2
  // = 11, which unpacks as -08.
  bw.put(static_cast<std::uint32_t>((*r + 30) / 2), 5);
  // n3 = 1, then i3 = 0, in the last six bits.
  bw.put(1, 3);
  bw.put(0, 3);
  return true;
}

// Types 0.3/0.4: "K1ABC W9XYZ [R] 6A WI"; classes A-H fill the 3-bit field as the peers do.
bool pack_field_day(const Words& m, std::span<std::uint8_t, kPayloadBytes> out) {
  if (m.n != 4 && m.n != 5) return false;
  const bool ack = m.n == 5;
  if (ack && m.w[2] != "R") return false;
  const auto exch = m.w[m.n - 2];
  const auto sect = m.w[m.n - 1];
  if (exch.size() < 2 || exch.size() > 3) return false;
  const char cls = exch.back();
  // The class is the last character and the transmitter count is the digits before it, so "12A"
  // gives 12 and A. Requiring exch[0] to be a digit rejects the sign that parse_int would accept.
  auto ntx = parse_int(exch.substr(0, exch.size() - 1));
  if (!ntx || !is_digit(exch[0]) || *ntx < 1 || *ntx > 32 || cls < 'A' || cls > 'H') return false;
  const auto it = std::find(kArrlSections.begin(), kArrlSections.end(), sect);
  if (it == kArrlSections.end()) return false;
  auto c1 = c28_of_call(m.w[0]);
  auto c2 = c28_of_call(m.w[1]);
  if (!c1 || !c2) return false;
  BitWriter bw{out};
  bw.put(*c1, 28);
  bw.put(*c2, 28);
  bw.put(ack, 1);
  // Counts 1..16 go in n3 = 3 as 0..15, and counts 17..32 go in n3 = 4 as 0..15.
  bw.put(static_cast<std::uint32_t>(*ntx <= 16 ? *ntx - 1 : *ntx - 17), 4);
  bw.put(static_cast<std::uint32_t>(cls - 'A'), 3);
  // The section index is stored plus one, so 0 is never sent and the unpacker rejects it.
  bw.put(static_cast<std::uint32_t>(it - kArrlSections.begin() + 1), 7);
  bw.put(*ntx <= 16 ? 3 : 4, 3);
  bw.put(0, 3);
  return true;
}

// Type 0.5: up to 18 hex digits, the first at most 7.
bool pack_telemetry(const Words& m, std::span<std::uint8_t, kPayloadBytes> out) {
  if (m.n != 1 || m.w[0].size() > 18) return false;
  Wide v;
  for (char c : m.w[0]) {
    const int d = index_of("0123456789ABCDEF", c);
    if (d < 0) return false;
    v.mul_add(16, static_cast<std::uint32_t>(d));
  }
  // Eighteen hex digits are 72 bits; this keeps the value inside the 71-bit field, so an 18-digit
  // first character may be at most 7.
  if (!v.below_bit(71)) return false;
  BitWriter bw{out};
  bw.put_wide(v, 71);
  bw.put(5, 3);
  bw.put(0, 3);
  return true;
}

// Type 3: "[TU; ]K1ABC W9XYZ [R] 579 WI|0013".
bool pack_rtty(const Words& m, std::span<std::uint8_t, kPayloadBytes> out) {
  int i = 0;
  const bool tu = m.n > 0 && m.w[0] == "TU;";
  if (tu) i = 1;
  const int rest = m.n - i;
  if (rest != 4 && rest != 5) return false;
  const bool ack = rest == 5;
  if (ack && m.w[i + 2] != "R") return false;
  auto c1 = c28_of_call(m.w[i]);
  auto c2 = c28_of_call(m.w[i + 1]);
  const auto rst = m.w[m.n - 2];
  const auto ex = m.w[m.n - 1];
  if (!c1 || !c2) return false;
  // RST must be 5x9 with x in 2..9, stored as x - 2 in 3 bits.
  if (rst.size() != 3 || rst[0] != '5' || rst[1] < '2' || rst[1] > '9' || rst[2] != '9')
    return false;
  std::uint32_t s13;
  // A four-digit exchange is a serial 0001..7999 stored as is. Anything else must be a listed
  // state or province, stored from 8001 up, so 0 and 8000 stay unused.
  if (ex.size() == 4 && all_of(ex, is_digit)) {
    const int serial = *parse_int(ex);
    if (serial < 1 || serial > 7999) return false;
    s13 = static_cast<std::uint32_t>(serial);
  } else {
    const auto it = std::find(kStatesProvinces.begin(), kStatesProvinces.end(), ex);
    if (it == kStatesProvinces.end()) return false;
    s13 = 8001 + static_cast<std::uint32_t>(it - kStatesProvinces.begin());
  }
  BitWriter bw{out};
  bw.put(tu, 1);
  bw.put(*c1, 28);
  bw.put(*c2, 28);
  bw.put(ack, 1);
  bw.put(static_cast<std::uint32_t>(rst[1] - '2'), 3);
  bw.put(s13, 13);
  bw.put(3, 3);
  return true;
}

// Type 4: one call hashed (12 bits), the other up to 11 characters in full; or CQ + call.
bool pack_nonstandard(const Words& m, std::span<std::uint8_t, kPayloadBytes> out) {
  std::string_view full, hashed;
  bool cq = false, hashed_first = false;
  int r2 = 0;
  // The CQ form sends one non-standard call with no hash partner.
  if (m.n == 2 && m.w[0] == "CQ") {
    cq = true;
    full = m.w[1];
  } else if (m.n == 2 || m.n == 3) {
    if (m.n == 3) {
      if (m.w[2] == "RRR")
        r2 = 1;
      else if (m.w[2] == "RR73")
        r2 = 2;
      else if (m.w[2] == "73")
        r2 = 3;
      else
        return false;
    }
    // Exactly one word must be bracketed. If the first one is, the second is taken as the full
    // call even when bracketed, and it then fails is_any_call.
    if (auto h = bracketed(m.w[0])) {
      hashed = *h;
      full = m.w[1];
      hashed_first = true;
    } else if (auto h2 = bracketed(m.w[1])) {
      hashed = *h2;
      full = m.w[0];
    } else {
      return false;
    }
  } else {
    return false;
  }
  if (!is_any_call(full)) return false;
  std::uint64_t c58 = 0;
  std::array<char, 11> padded;
  padded.fill(' ');
  // Right-aligning in 11 slots makes leading blanks zero digits; 38^11 is below 2^58, so c58 fits.
  std::copy(full.begin(), full.end(), padded.end() - static_cast<std::ptrdiff_t>(full.size()));
  for (char c : padded) c58 = c58 * 38 + static_cast<std::uint64_t>(index_of(kCallChars, c));
  BitWriter bw{out};
  // In the CQ form the 12-bit field carries the hash of the full call itself.
  bw.put(call_hash(cq ? full : hashed, 12), 12);
  bw.put(c58, 58);
  // Set when the full call comes first and the hashed one second.
  bw.put(!cq && !hashed_first, 1);
  bw.put(static_cast<std::uint32_t>(r2), 2);
  bw.put(cq, 1);
  bw.put(4, 3);
  return true;
}

// Type 5: "<PA3XYZ> <G4ABC/P> [R] 570007 JO22DB".
bool pack_eu_vhf(const Words& m, std::span<std::uint8_t, kPayloadBytes> out) {
  if (m.n != 4 && m.n != 5) return false;
  const bool ack = m.n == 5;
  if (ack && m.w[2] != "R") return false;
  auto h1 = bracketed(m.w[0]);
  auto h2 = bracketed(m.w[1]);
  const auto ex = m.w[m.n - 2];
  const auto grid = m.w[m.n - 1];
  if (!h1 || !h2 || ex.size() != 6 || !all_of(ex, is_digit) || !is_grid6(grid)) return false;
  // The exchange is 5, a digit 2..9, then a four-digit serial of at most 2047 for the 11-bit
  // field. 570007 stores 5 for the 7 and serial 7.
  if (ex[0] != '5' || ex[1] < '2') return false;
  const int serial = *parse_int(ex.substr(2));
  if (serial > 2047) return false;
  // Mixed radix 18, 18, 10, 10, 24, 24 over the six locator characters.
  std::uint32_t g25 = static_cast<std::uint32_t>((grid[0] - 'A') * 18 + (grid[1] - 'A'));
  g25 = g25 * 10 + static_cast<std::uint32_t>(grid[2] - '0');
  g25 = g25 * 10 + static_cast<std::uint32_t>(grid[3] - '0');
  g25 = g25 * 24 + static_cast<std::uint32_t>(grid[4] - 'A');
  g25 = g25 * 24 + static_cast<std::uint32_t>(grid[5] - 'A');
  BitWriter bw{out};
  bw.put(call_hash(*h1, 12), 12);
  bw.put(call_hash22(*h2), 22);
  bw.put(ack, 1);
  bw.put(static_cast<std::uint32_t>(ex[1] - '2'), 3);
  bw.put(static_cast<std::uint32_t>(serial), 11);
  bw.put(g25, 25);
  bw.put(5, 3);
  return true;
}

// Type 0.0: up to 13 characters, right-aligned, base 42.
bool pack_free_text(std::string_view s, std::span<std::uint8_t, kPayloadBytes> out) {
  if (s.empty() || s.size() > 13) return false;
  Wide v;
  std::array<char, 13> padded;
  padded.fill(' ');
  // Right-aligned in 13 slots and read in base 42; 42^13 is below 2^71, so the value fits the
  // 71-bit field. Any character outside the 42 symbols rejects the text.
  std::copy(s.begin(), s.end(), padded.end() - static_cast<std::ptrdiff_t>(s.size()));
  for (char c : padded) {
    const int d = index_of(kTextChars, c);
    if (d < 0) return false;
    v.mul_add(42, static_cast<std::uint32_t>(d));
  }
  BitWriter bw{out};
  bw.put_wide(v, 71);
  // n3 = 0 and i3 = 0.
  bw.put(0, 6);
  return true;
}

// ---- unpacking --------------------------------------------------------------------------

void append_report(std::string& s, int r) {
  // Always signed and two digits for magnitudes under 100: 0 gives "+00" and -8 gives "-08".
  s += r < 0 ? '-' : '+';
  r = r < 0 ? -r : r;
  s += static_cast<char>('0' + r / 10);
  s += static_cast<char>('0' + r % 10);
}

// Collects digits in reverse, then zero-pads to width: 13 with width 4 gives "0013", and width 1
// adds no padding.
void append_number(std::string& s, unsigned v, int width) {
  std::array<char, 10> d{};
  int n = 0;
  do {
    d[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v && n < 10);
  for (int i = n; i < width; ++i) s += '0';
  while (n) s += d[--n];
}

// An unresolved hash renders as "<...>"; other_call steers find away from a call already shown.
void append_hashed(std::string& s, const CallHash& calls, std::uint32_t h, int bits,
                   std::string_view other_call = {}) {
  const auto call = calls.find(h, bits, other_call);
  s += '<';
  s += call.empty() ? std::string_view("...") : call;
  s += '>';
}

// A standard call from its 28-bit number (past tokens and hashes), trimmed; empty if invalid.
std::string unpack_standard(std::uint32_t n) {
  std::array<char, 6> c;
  // Inverts pack_standard from the last suffix letter upward, so 3957069 yields " K1ABC".
  for (int i = 5; i >= 3; --i) {
    c[i] = kLettersSpace[n % 27];
    n /= 27;
  }
  c[2] = kDigits[n % 10];
  n /= 10;
  c[1] = kAlnum[n % 36];
  n /= 36;
  // A leading quotient past the 37-symbol alphabet is out of range.
  if (n >= kAlnumSpace.size()) return {};
  c[0] = kAlnumSpace[n];
  std::string_view v(c.data(), 6);
  // c[2] is always a digit, so the view is never all blank.
  const auto b = v.find_first_not_of(' ');
  v = v.substr(b, v.find_last_not_of(' ') - b + 1);
  // Must pack back to the same layout, so that every rendering is sendable again.
  auto again = standard_layout(v);
  // Rejects decodes whose re-layout fails or lands at another offset, such as " 11ABC" with no
  // prefix letter or " K1A B".
  if (!again || *again != c) return {};
  return std::string(v);
}

enum class C28Kind { invalid, token, hashed, call };

// Calls received in full; remembered only once the whole message proved valid.
struct Found {
  // Zero-filled slots leave a terminator after each call for the later data() reads; at most four
  // calls are kept, and any further ones are dropped.
  std::array<std::array<char, CallHash::kMaxCall + 1>, 4> call{};
  int n = 0;
  void add(std::string_view c) {
    if (n == static_cast<int>(call.size()) || c.size() > CallHash::kMaxCall) return;
    call[n] = {};
    std::copy(c.begin(), c.end(), call[n++].begin());
  }
};

// Renders c28 into s; calls received in full are remembered.
C28Kind unpack_c28(std::uint32_t n, std::string& s, const CallHash& calls, Found& found) {
  if (n < kNTokens) {
    if (n == 0)
      s += "DE";
    else if (n == 1)
      s += "QRZ";
    else if (n == 2)
      s += "CQ";
    else if (n < kCqLettersFirst) {
      s += "CQ ";
      // Values 3..1002 give CQ 000..CQ 999, always with three digits.
      append_number(s, n - kCqNumFirst, 3);
    } else if (n < kCqLettersEnd) {
      std::uint32_t m = n - kCqLettersFirst;
      std::array<char, 4> l;
      for (int i = 3; i >= 0; --i) {
        l[i] = kLettersSpace[m % 27];
        m /= 27;
      }
      std::string_view v(l.data(), 4);
      // Leading blanks are stripped. An inner blank, as in " D X", or an all-blank pattern makes
      // the value invalid.
      v.remove_prefix(std::min(v.find_first_not_of(' '), v.size()));
      if (v.empty() || v.find(' ') != std::string_view::npos) return C28Kind::invalid;
      s += "CQ ";
      s += v;
    } else {
      // Values between the letter range and kNTokens are unused.
      return C28Kind::invalid;
    }
    return C28Kind::token;
  }
  n -= kNTokens;
  if (n < kMax22) {
    append_hashed(s, calls, n, 22);
    return C28Kind::hashed;
  }
  const auto call = unpack_standard(n - kMax22);
  if (call.empty()) return C28Kind::invalid;
  found.add(call);
  s += call;
  return C28Kind::call;
}

bool unpack_standard_msg(BitReader& br, int i3, const CallHash& calls, Found& found,
                         std::string& s) {
  const auto n1 = static_cast<std::uint32_t>(br.get(28));
  const bool r1 = br.get(1);
  const auto n2 = static_cast<std::uint32_t>(br.get(28));
  const bool r2 = br.get(1);
  const bool ack = br.get(1);
  const auto g15 = static_cast<std::uint32_t>(br.get(15));
  const char* suffix = i3 == 2 ? "/P" : "/R";

  const auto k1 = unpack_c28(n1, s, calls, found);
  // The /R or /P flag is valid only on a call sent in full.
  if (k1 == C28Kind::invalid || (r1 && k1 != C28Kind::call)) return false;
  if (r1) {
    s += suffix;
    // s held only the first call here, because unpack77 cleared it, so this records a call such as
    // "K1ABC/R".
    found.add(s);
  }
  s += ' ';
  const auto mark = s.size();
  const auto k2 = unpack_c28(n2, s, calls, found);
  // The second slot may not be a token, and a token may not precede a hashed call, mirroring the
  // packer's CQ rule.
  if (k2 == C28Kind::invalid || k2 == C28Kind::token || (r2 && k2 != C28Kind::call)) return false;
  if (k1 == C28Kind::token && k2 == C28Kind::hashed) return false;
  if (r2) {
    s += suffix;
    found.add(std::string_view(s).substr(mark));
  }
  if (g15 < kMaxGrid4) {
    // Inverts the grid formula: 10342 gives l1 = 5, l2 = 13 and digits 4 and 2, which is FN42.
    const unsigned d4 = g15 % 10, d3 = (g15 / 10) % 10, l2 = (g15 / 100) % 18, l1 = g15 / 1800;
    s += ack ? " R " : " ";
    s += static_cast<char>('A' + l1);
    s += static_cast<char>('A' + l2);
    s += static_cast<char>('0' + d3);
    s += static_cast<char>('0' + d4);
    return true;
  }
  const unsigned irpt = g15 - kMaxGrid4;
  // 1 means no word, 2 RRR, 3 RR73 and 4 73; pack_standard_msg never produces 3 because it packs
  // RR73 as a grid. An ack with any of these is invalid.
  if (irpt >= 1 && irpt <= 4) {
    if (ack) return false;
    static constexpr std::array<std::string_view, 4> kWords{"", " RRR", " RR73", " 73"};
    s += kWords[irpt - 1];
    return true;
  }
  if (irpt < 5 || irpt > 105) return false;
  int r = static_cast<int>(irpt) - 35;
  // Values above 50 map back below -30: offset 96 gives 61, which gives -40.
  if (r > 50) r -= 101;
  s += ack ? " R" : " ";
  append_report(s, r);
  return true;
}

bool unpack_type0(BitReader& br, int n3, const CallHash& calls, Found& found, std::string& s) {
  switch (n3) {
    case 0: {
      Wide v = br.get_wide(71);
      std::array<char, 13> t;
      // Peels 13 base-42 digits, least significant first; a nonzero remainder means the value
      // exceeded 13 characters.
      for (int i = 12; i >= 0; --i) t[i] = kTextChars[v.div_mod(42)];
      if (!v.zero()) return false;
      std::string_view tv(t.data(), t.size());
      const auto b = tv.find_first_not_of(' ');
      if (b == std::string_view::npos) return false;
      tv = tv.substr(b, tv.find_last_not_of(' ') - b + 1);
      // Collapse inner blank runs, as the text would have been normalised when sent.
      for (char c : tv)
        if (c != ' ' || (!s.empty() && s.back() != ' ')) s += c;
      return true;
    }
    case 1: {
      const auto n1 = static_cast<std::uint32_t>(br.get(28));
      const auto n2 = static_cast<std::uint32_t>(br.get(28));
      const auto h10 = static_cast<std::uint32_t>(br.get(10));
      const auto r5 = static_cast<int>(br.get(5));
      auto k = unpack_c28(n1, s, calls, found);
      if (k != C28Kind::call && k != C28Kind::hashed) return false;
      s += " RR73; ";
      const auto mark = s.size();
      k = unpack_c28(n2, s, calls, found);
      if (k != C28Kind::call && k != C28Kind::hashed) return false;
      // A copy, because appending to s can reallocate and leave a view into s dangling.
      const std::string second = s.substr(mark);
      s += ' ';
      append_hashed(s, calls, h10, 10, second);
      s += ' ';
      // Inverts (r + 30)/2, so 11 gives -08.
      append_report(s, 2 * r5 - 30);
      return true;
    }
    case 3:
    case 4: {
      const auto n1 = static_cast<std::uint32_t>(br.get(28));
      const auto n2 = static_cast<std::uint32_t>(br.get(28));
      const bool ack = br.get(1);
      // n3 selects the offset: 3 covers 1..16 and 4 covers 17..32.
      const auto ntx = static_cast<unsigned>(br.get(4)) + (n3 == 3 ? 1 : 17);
      const auto cls = static_cast<unsigned>(br.get(3));
      const auto sect = static_cast<unsigned>(br.get(7));
      if (sect < 1 || sect > kArrlSections.size()) return false;
      auto k = unpack_c28(n1, s, calls, found);
      if (k != C28Kind::call && k != C28Kind::hashed) return false;
      s += ' ';
      k = unpack_c28(n2, s, calls, found);
      if (k != C28Kind::call && k != C28Kind::hashed) return false;
      s += ack ? " R " : " ";
      append_number(s, ntx, 1);
      s += static_cast<char>('A' + cls);
      s += ' ';
      s += kArrlSections[sect - 1];
      return true;
    }
    case 5: {
      Wide v = br.get_wide(71);
      std::array<char, 18> h;
      // Eighteen hex digits, least significant first; leading zeros are dropped, and an all-zero
      // value renders nothing and fails.
      for (int i = 17; i >= 0; --i) h[i] = "0123456789ABCDEF"[v.div_mod(16)];
      std::string_view hv(h.data(), h.size());
      const auto b = hv.find_first_not_of('0');
      if (b == std::string_view::npos) return false;
      s += hv.substr(b);
      return true;
    }
    default:
      return false;
  }
}

bool unpack_rtty(BitReader& br, const CallHash& calls, Found& found, std::string& s) {
  const bool tu = br.get(1);
  const auto n1 = static_cast<std::uint32_t>(br.get(28));
  const auto n2 = static_cast<std::uint32_t>(br.get(28));
  const bool ack = br.get(1);
  const auto r3 = static_cast<unsigned>(br.get(3));
  const auto s13 = static_cast<unsigned>(br.get(13));
  // Accepts serials 1..7999 and state or province codes from 8001 up; 0 and 8000 fail.
  if (s13 < 1 || (s13 > 7999 && s13 <= 8000) || s13 > 8000 + kStatesProvinces.size()) return false;
  if (tu) s += "TU; ";
  auto k = unpack_c28(n1, s, calls, found);
  if (k != C28Kind::call && k != C28Kind::hashed) return false;
  s += ' ';
  k = unpack_c28(n2, s, calls, found);
  if (k != C28Kind::call && k != C28Kind::hashed) return false;
  s += ack ? " R 5" : " 5";
  s += static_cast<char>('2' + r3);
  s += "9 ";
  if (s13 <= 7999)
    append_number(s, s13, 4);
  else
    s += kStatesProvinces[s13 - 8001];
  return true;
}

bool unpack_nonstandard(BitReader& br, const CallHash& calls, Found& found, std::string& s) {
  const auto h12 = static_cast<std::uint32_t>(br.get(12));
  std::uint64_t c58 = br.get(58);
  const bool hashed_second = br.get(1);
  const auto r2 = static_cast<unsigned>(br.get(2));
  const bool cq = br.get(1);
  std::array<char, 11> c;
  for (int i = 10; i >= 0; --i) {
    c[i] = kCallChars[c58 % 38];
    c58 /= 38;
  }
  // A leftover means c58 exceeded 11 base-38 characters.
  if (c58 != 0) return false;
  std::string_view full(c.data(), c.size());
  full.remove_prefix(std::min(full.find_first_not_of(' '), full.size()));
  if (!is_any_call(full)) return false;
  // Recorded before the CQ checks; it reaches the table only if the whole message succeeds.
  found.add(full);
  if (cq) {
    // A CQ payload must have neither the order flag nor a trailing word.
    if (hashed_second || r2) return false;
    s += "CQ ";
    s += full;
    return true;
  }
  if (hashed_second) {
    s += full;
    s += ' ';
    append_hashed(s, calls, h12, 12, full);
  } else {
    append_hashed(s, calls, h12, 12, full);
    s += ' ';
    s += full;
  }
  static constexpr std::array<std::string_view, 4> kWords{"", " RRR", " RR73", " 73"};
  s += kWords[r2];
  return true;
}

bool unpack_eu_vhf(BitReader& br, const CallHash& calls, Found&, std::string& s) {
  const auto h12 = static_cast<std::uint32_t>(br.get(12));
  const auto h22 = static_cast<std::uint32_t>(br.get(22));
  const bool ack = br.get(1);
  const auto r3 = static_cast<unsigned>(br.get(3));
  const auto serial = static_cast<unsigned>(br.get(11));
  std::uint32_t g25 = static_cast<std::uint32_t>(br.get(25));
  if (g25 >= 18u * 18 * 10 * 10 * 24 * 24) return false;
  // Resolving the 22-bit call first lets the 12-bit lookup avoid rendering the same call twice.
  const auto second = calls.find(h22, 22);
  append_hashed(s, calls, h12, 12, second);
  s += ' ';
  append_hashed(s, calls, h22, 22);
  s += ack ? " R 5" : " 5";
  s += static_cast<char>('2' + r3);
  // The serial is zero-padded to four digits after the report digit, so serial 7 becomes 570007.
  append_number(s, serial, 4);
  std::array<char, 6> g;
  // Inverts the packer's mixed radix, starting from the last subsquare letter.
  g[5] = static_cast<char>('A' + g25 % 24);
  g25 /= 24;
  g[4] = static_cast<char>('A' + g25 % 24);
  g25 /= 24;
  g[3] = static_cast<char>('0' + g25 % 10);
  g25 /= 10;
  g[2] = static_cast<char>('0' + g25 % 10);
  g25 /= 10;
  g[1] = static_cast<char>('A' + g25 % 18);
  g[0] = static_cast<char>('A' + g25 / 18);
  s += ' ';
  s.append(g.data(), g.size());
  return true;
}

}  // namespace

// ---- public -----------------------------------------------------------------------------

void CallHash::clear() {
  entries_ = {};
  clock_ = 0;
}

void CallHash::add(std::string_view call) {
  if (!is_any_call(call)) return;
  const auto h = call_hash22(call);
  Entry* slot = nullptr;
  // An existing entry for the same call is only re-stamped.
  for (auto& e : entries_) {
    if (e.used != 0 && e.h22 == h && std::string_view(e.call.data()) == call) {
      slot = &e;
      break;
    }
  }
  if (!slot) {
    // Otherwise the entry with the lowest stamp is replaced, and the search stops at the first
    // never-used entry (stamp 0).
    slot = &entries_[0];
    for (auto& e : entries_) {
      if (e.used < slot->used) slot = &e;
      if (e.used == 0) break;
    }
    // Zero-filled first, so the later data() reads find a terminator.
    slot->call = {};
    std::copy(call.begin(), call.end(), slot->call.begin());
    slot->h22 = h;
  }
  // clock_ only increases, so a larger stamp means a call added or seen more recently.
  slot->used = ++clock_;
}

std::string_view CallHash::find(std::uint32_t h, int bits, std::string_view other_call) const {
  const Entry* best = nullptr;
  bool best_other = false;
  for (const auto& e : entries_) {
    // A hash of `bits` width is compared with the top bits of each stored 22-bit hash.
    if (e.used == 0 || (e.h22 >> (22 - bits)) != h) continue;
    const bool other = !other_call.empty() && std::string_view(e.call.data()) == other_call;
    // Among matches, an entry other than other_call wins, then the newest stamp; an empty view is
    // returned when nothing matches.
    if (!best || (best_other && !other) || (best_other == other && e.used > best->used)) {
      best = &e;
      best_other = other;
    }
  }
  return best ? std::string_view(best->call.data()) : std::string_view();
}

std::uint32_t call_hash22(std::string_view call) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < 11; ++i) {
    // Blanks pad the call on the right to 11 base-38 digits, and characters outside the set count
    // as blanks.
    const int d = i < call.size() ? index_of(kCallChars, call[i]) : 0;
    n = n * 38 + static_cast<std::uint64_t>(d < 0 ? 0 : d);
  }
  // The product wraps modulo 2^64, and its top 22 bits are the hash.
  return static_cast<std::uint32_t>((n * 47055833459ull) >> (64 - 22));
}

std::string normalise(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Runs of blank, tab, CR and LF become one space, leading and trailing ones are dropped, and a-z
  // is upper-cased; other characters pass through for the packers to reject.
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool pack77(std::string_view text, std::span<std::uint8_t, kPayloadBytes> a77) {
  const Words m = split(text);
  using Packer = bool (*)(const Words&, std::span<std::uint8_t, kPayloadBytes>);
  // Order matters where texts fit several types: "73" is telemetry, not free text.
  static constexpr std::array<Packer, 7> kPackers{
      pack_dxpedition,  pack_field_day, pack_standard_msg, pack_rtty,
      pack_nonstandard, pack_eu_vhf,    pack_telemetry};
  if (m.n > 0) {
    for (Packer p : kPackers) {
      // BitWriter only sets bits, so each attempt starts from a zeroed buffer.
      std::fill(a77.begin(), a77.end(), 0);
      if (p(m, a77)) return true;
    }
  }
  std::fill(a77.begin(), a77.end(), 0);
  // Free text gets the whole string, so texts with empty words or more than 12 words still reach
  // it; more than 13 characters fails.
  return pack_free_text(text, a77);
}

bool pack77_exact(std::string_view text, CallHash& calls,
                  std::span<std::uint8_t, kPayloadBytes> a77) {
  const std::string norm = normalise(text);
  if (!pack77(norm, a77)) return false;
  // Unpack knowing exactly the calls the message names.
  CallHash own;
  const Words m = split(norm);
  for (int i = 0; i < m.n; ++i) {
    auto w = m.w[i];
    if (auto inner = bracketed(w)) w = *inner;
    own.add(w);
  }
  std::string back;
  // A lossy packing, such as an odd report in the RR73; form, fails this comparison and leaves the
  // buffer zeroed.
  if (!unpack77(a77, own, back) || back != norm) {
    std::fill(a77.begin(), a77.end(), 0);
    return false;
  }
  // The caller's table learns the calls only after an exact round trip.
  for (int i = 0; i < m.n; ++i) {
    auto w = m.w[i];
    if (auto inner = bracketed(w)) w = *inner;
    calls.add(w);
  }
  return true;
}

int payload_i3(std::span<const std::uint8_t, kPayloadBytes> a77) {
  // i3 takes payload bits 74..76, the last three written, with byte 9 holding bits 72..79.
  return (a77[9] >> 3) & 7;
}

int payload_n3(std::span<const std::uint8_t, kPayloadBytes> a77) {
  // n3 is bits 71..73: the low bit of byte 8 and the top two bits of byte 9.
  return ((a77[8] & 1) << 2) | (a77[9] >> 6);
}

bool unpack77(std::span<const std::uint8_t, kPayloadBytes> a77, CallHash& calls,
              std::string& text) {
  text.clear();
  BitReader br{a77};
  const int i3 = payload_i3(a77);
  Found found;
  bool ok = false;
  // i3 values 6 and 7 fall to default and fail.
  switch (i3) {
    case 0:
      ok = unpack_type0(br, payload_n3(a77), calls, found, text);
      break;
    case 1:
    case 2:
      ok = unpack_standard_msg(br, i3, calls, found, text);
      break;
    case 3:
      ok = unpack_rtty(br, calls, found, text);
      break;
    case 4:
      ok = unpack_nonstandard(br, calls, found, text);
      break;
    case 5:
      ok = unpack_eu_vhf(br, calls, found, text);
      break;
    default:
      break;
  }
  if (!ok) {
    text.clear();
    return false;
  }
  // Only a fully valid decode commits the calls it saw in full.
  for (int i = 0; i < found.n; ++i) calls.add(found.call[i].data());
  return true;
}

}  // namespace ftx
