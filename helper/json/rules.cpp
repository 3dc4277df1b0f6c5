/*
 * Python-style loose conversions: text and numbers become floats, values print and test truthiness
 * the Python way, and equality crosses the numeric kinds. Float text must pass the decimal grammar
 * in wellFormed before strtod, so hexadecimal, "inf" or "nan", which strtod would take, are
 * rejected.
 */
#include "json/rules.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ravik::json {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t digits(std::string_view s, std::size_t i) {
  while (i < s.size() && isDigit(s[i])) ++i;
  return i;
}

// Accepts ".5", "5." and "+1.5E-3", but not ".", "1e", "e5" or any surrounding whitespace; the
// position must reach the end, so trailing text fails too.
bool wellFormed(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t intEnd = digits(s, i);
  bool intDigits = intEnd > i;
  i = intEnd;
  bool fracDigits = false;
  if (i < s.size() && s[i] == '.') {
    std::size_t fracEnd = digits(s, i + 1);
    fracDigits = fracEnd > i + 1;
    i = fracEnd;
  }
  if (!intDigits && !fracDigits) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t expEnd = digits(s, i);
    if (expEnd == i) return false;
    i = expEnd;
  }
  return i == s.size();
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view ws = " \t\n\r\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

bool isNumeric(const Value& v) {
  return v.is<bool>() || v.is<std::int64_t>() || v.is<double>() || v.is<NumText>();
}

}  // namespace

std::optional<double> parseFloat(std::string_view text) {
  if (!wellFormed(text)) return std::nullopt;
  std::string s(text);  // strtod needs a terminated string; the grammar check keeps it to decimal forms
  errno = 0;
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  // strtod gives an infinity on overflow, so "1e999" yields nothing rather than a huge value.
  if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
  return d;  // an underflow to zero or a subnormal is still the nearest value
}

// Kinds are checked in a fixed order; null, arrays and objects give the fallback. A string is
// trimmed before parsing, so " 3.5\n" gives 3.5.
double num(const Value& v, double fallback) {
  if (auto b = v.as<bool>()) return *b ? 1 : 0;
  if (auto d = v.as<double>()) return std::isfinite(*d) ? *d : fallback;
  if (auto i = v.as<std::int64_t>()) return static_cast<double>(*i);
  if (auto n = v.as<NumText>()) return parseFloat(n->text).value_or(fallback);
  if (auto s = v.as<std::string>()) return parseFloat(trim(*s)).value_or(fallback);
  return fallback;
}

std::string pyStr(const Value& v) {
  if (v.isNull()) return "None";
  if (auto b = v.as<bool>()) return *b ? "True" : "False";
  if (auto s = v.as<std::string>()) return *s;
  if (auto n = v.as<NumText>()) return n->text;
  // Integers, floats, arrays and objects print as compact JSON through serialize, so a float 1e21
  // prints "1e+21".
  return serialize(v);
}

bool truthy(const Value& v) {
  if (v.isNull()) return false;
  if (auto b = v.as<bool>()) return *b;
  if (auto s = v.as<std::string>()) return !s->empty();
  if (auto n = v.as<NumText>()) {
    auto d = parseFloat(n->text);
    // Number text that does not parse, such as an overflowing "1e999", counts as true; "0.0" and
    // "-0" count as false.
    return !d || *d != 0;
  }
  if (auto d = v.as<double>()) return *d != 0;  // NaN compares unequal, so it is true
  if (auto i = v.as<std::int64_t>()) return *i != 0;
  if (auto a = v.as<Array>()) return !a->empty();
  if (auto o = v.as<Object>()) return !o->empty();
  return true;
}

std::string strOr(const Value& v) { return truthy(v) ? pyStr(v) : std::string(); }

bool pyEq(const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  // Booleans count as 1 and 0 here: true equals NumText "1" and the integer 1.
  if (isNumeric(a) && isNumeric(b)) {
    double nan = std::nan("");
    return num(a, nan) == num(b, nan);  // NaN equals nothing, not even itself
  }
  // A string never equals a number ("1" against NumText "1" is false), and arrays and objects
  // equal nothing.
  auto sa = a.as<std::string>();
  auto sb = b.as<std::string>();
  return sa && sb && *sa == *sb;
}

}  // namespace ravik::json
