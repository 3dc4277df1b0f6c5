/*
 * Reads and writes JSON values. Parsing drives Boost.JSON's basic_parser with the Builder handler,
 * which keeps each number as its source text and assembles containers on a stack; lone surrogate
 * escapes are rewritten first so the parser accepts the text. Serializing walks the variant
 * recursively, escaping strings, checking UTF-8 byte by byte and printing floats in browser style.
 */
#include "json/value.hpp"

#include <boost/json/basic_parser_impl.hpp>

#include <charconv>
#include <cmath>

namespace ravik::json {

namespace bj = boost::json;

const Value& member(const Object& o, std::string_view key) {
  // A function-local static, so the returned reference stays valid for the whole program.
  static const Value null;
  auto it = o.find(key);
  return it == o.end() ? null : it->second;
}

namespace {

// Builds a Value from the parser's events. Containers under construction live on a stack;
// object members wait for their value under the key read last.
class Builder {
 public:
  // basic_parser reads its size limits from these handler members; the largest size_t leaves
  // objects, arrays, keys and strings unbounded here.
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  std::optional<Value> result;

  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }
  bool on_array_begin(bj::error_code&) { return open(Array{}); }
  bool on_array_end(std::size_t, bj::error_code&) { return close(); }
  bool on_object_begin(bj::error_code&) { return open(Object{}); }
  bool on_object_end(std::size_t, bj::error_code&) { return close(); }
  // Long strings, keys and numbers arrive in parts that gather in text_; the final event appends
  // the last piece and takes the whole, std::exchange leaving text_ empty for the next token.
  bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
    text_.append(s.data(), s.size());
    return true;
  }
  bool on_string(bj::string_view s, std::size_t, bj::error_code&) {
    text_.append(s.data(), s.size());
    return put(Value(std::exchange(text_, {})));
  }
  bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
    text_.append(s.data(), s.size());
    return true;
  }
  bool on_key(bj::string_view s, std::size_t, bj::error_code&) {
    text_.append(s.data(), s.size());
    // Keys form a stack so an outer member's name waits while its value is built: for
    // {"a":{"b":1}} keys_ holds "a", then "a","b"; putting 1 pops "b", and closing the inner
    // object puts it under "a".
    keys_.push_back(std::exchange(text_, {}));
    return true;
  }
  bool on_number_part(bj::string_view s, bj::error_code&) {
    text_.append(s.data(), s.size());
    return true;
  }
  // The parsed binary value is dropped in all three cases; only the text is kept, so "1.50" and a
  // number beyond uint64 both survive unchanged.
  bool on_int64(std::int64_t, bj::string_view s, bj::error_code&) { return number(s); }
  bool on_uint64(std::uint64_t, bj::string_view s, bj::error_code&) { return number(s); }
  bool on_double(double, bj::string_view s, bj::error_code&) { return number(s); }
  bool on_bool(bool b, bj::error_code&) { return put(Value(b)); }
  bool on_null(bj::error_code&) { return put(Value()); }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

 private:
  std::vector<Value> stack_;
  std::vector<std::string> keys_;
  std::string text_;

  bool number(bj::string_view s) {
    text_.append(s.data(), s.size());
    return put(Value(NumText{std::exchange(text_, {})}));
  }
  bool open(Value container) {
    stack_.push_back(std::move(container));
    return true;
  }
  bool close() {
    Value done = std::move(stack_.back());
    stack_.pop_back();
    return put(std::move(done));
  }
  // With an empty stack the value is the document's top level and becomes result; otherwise the
  // top is an array or an object, the only kinds open() receives.
  bool put(Value v) {
    if (stack_.empty()) {
      result = std::move(v);
    } else if (auto* a = stack_.back().as<Array>()) {
      a->push_back(std::move(v));
    } else {
      // A repeated name keeps its later value.
      stack_.back().as<Object>()->insert_or_assign(std::move(keys_.back()), std::move(v));
      keys_.pop_back();
    }
    return true;
  }
};

void writeString(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
      }
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      // Copy one well-formed UTF-8 sequence, or write U+FFFD for a broken byte.
      std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
      // The lead byte fixes the length: 0xC0, 0xC1, 0xF5 to 0xFF and continuation bytes 0x80 to
      // 0xBF get 0 and are replaced; a sequence cut off by the end of text fails too.
      bool ok = n != 0 && i + n <= s.size();
      for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
      // Rejects overlong three-byte forms (0xE0 before a byte below 0xA0) and encoded surrogates
      // (0xED before 0xA0 or more).
      if (ok && n == 3) {
        auto c1 = static_cast<unsigned char>(s[i + 1]);
        ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
      }
      // Rejects overlong four-byte forms (0xF0 before a byte below 0x90) and code points above
      // U+10FFFF (0xF4 before 0x90 or more).
      if (ok && n == 4) {
        auto c1 = static_cast<unsigned char>(s[i + 1]);
        ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
      }
      if (ok) {
        out.append(s.substr(i, n));
        i += n;
      } else {
        // Only the lead byte is consumed, so each bad byte gets its own replacement: bytes E2 82
        // cut off at the end give two.
        out += "\xEF\xBF\xBD";
        ++i;
      }
    }
  }
  out += '"';
}

// Like a browser prints numbers: plain digits from 1e-6 to 1e21, exponent form outside.
void writeDouble(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  char buf[64];
  double a = std::fabs(d);
  // Zero takes fixed form, printing "0" rather than "0e+00"; to_chars without a precision gives
  // the shortest text that reads back to the same double.
  auto fmt = (a == 0 || (a >= 1e-6 && a < 1e21)) ? std::chars_format::fixed : std::chars_format::scientific;
  std::string_view text(buf, std::to_chars(buf, buf + sizeof buf, d, fmt).ptr - buf);
  auto e = text.find('e');
  if (e == std::string_view::npos) {
    out += text;
    return;
  }
  // "1e-07" -> "1e-7"
  auto digits = text.find_first_not_of("+-0", e + 1);
  // Keeps the mantissa, 'e' and the sign, then skips the exponent's leading zeros: "1e-07" becomes
  // "1e-7", "1e+21" stays.
  out += text.substr(0, e + 2);
  out += text.substr(digits);
}

void write(std::string& out, const Value& v) {
  std::visit(
      [&out](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += x ? "true" : "false";
        } else if constexpr (std::is_same_v<T, NumText>) {
          out += x.text;
        } else if constexpr (std::is_same_v<T, std::string>) {
          writeString(out, x);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          char buf[24];
          out.append(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
        } else if constexpr (std::is_same_v<T, double>) {
          writeDouble(out, x);
        } else if constexpr (std::is_same_v<T, Array>) {
          out += '[';
          for (std::size_t i = 0; i < x.size(); ++i) {
            if (i) out += ',';
            write(out, x[i]);
          }
          out += ']';
        } else {
          out += '{';
          bool first = true;
          for (const auto& [k, m] : x) {
            if (!first) out += ',';
            first = false;
            writeString(out, k);
            out += ':';
            write(out, m);
          }
          out += '}';
        }
      },
      v.storage());
}

int hexValue(std::string_view s, std::size_t at) {
  // -1 when fewer than four characters remain or any is not a hex digit; otherwise 0 to 0xFFFF.
  if (at + 4 > s.size()) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    char c = s[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The text with every \u escape of an unpaired surrogate turned into \uFFFD, which the parser
// refuses otherwise: like a stray byte, it must not lose a batch. Nothing when there is none.
std::optional<std::string> withoutLoneSurrogates(std::string_view s) {
  // Copied only at the first replacement; each one swaps four hex digits for four, so positions in
  // out keep matching those in s.
  std::optional<std::string> out;
  bool inString = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Escaped quotes never reach this toggle, because the escape branch skips the character after
    // a backslash.
    if (s[i] == '"') inString = !inString;
    if (!inString || s[i] != '\\' || i + 1 >= s.size()) continue;
    if (s[i + 1] != 'u') {
      ++i;  // the escaped character
      continue;
    }
    int u = hexValue(s, i + 2);
    if (u >= 0xD800 && u <= 0xDBFF && i + 7 < s.size() && s[i + 6] == '\\' && s[i + 7] == 'u') {
      int low = hexValue(s, i + 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        i += 11;  // a proper pair
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      if (!out) out.emplace(s);
      out->replace(i + 2, 4, "FFFD");
    }
    // With the loop's increment this skips the backslash and 'u'; the hex digits after them cannot
    // toggle the string state.
    i += 1;
  }
  return out;
}

}  // namespace

std::optional<Value> parseFirst(std::string_view text) {
  auto mended = withoutLoneSurrogates(text);
  if (mended) text = *mended;
  bj::parse_options options;
  options.allow_invalid_utf8 = true;  // kept as sent and replaced on output: a stray byte must not lose a batch
  bj::basic_parser<Builder> p{options};
  bj::error_code ec;
  // more=false marks the text as complete; write_some stops after the first value, leaving
  // trailing text unread, and done() stays false for a value cut short.
  p.write_some(false, text.data(), text.size(), ec);
  if (ec || !p.done()) return std::nullopt;
  return std::move(p.handler().result);
}

std::string serialize(const Value& v) {
  std::string out;
  write(out, v);
  return out;
}

}  // namespace ravik::json
