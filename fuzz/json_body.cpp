// POST bodies as the local API decodes them, and the loose value rules over every member.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "check.hpp"
#include "json/rules.hpp"
#include "json/value.hpp"

using namespace ravik::json;

namespace {

bool wellFormedUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || s.size() - i < n) return false;
    std::uint32_t cp = n == 1 ? c : c & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      cp = cp << 6 | (d & 0x3f);
    }
    static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += n;
  }
  return true;
}

void rules(const Value& v, int depth) {
  const double n = num(v, -7.25);
  (void)n;
  const std::string s = pyStr(v);
  CHECK(strOr(v) == (truthy(v) ? s : std::string()));
  // A number read from the request text compares equal to itself, whatever kind it is.
  if (v.is<NumText>() && num(v, NAN) == num(v, NAN)) CHECK(pyEq(v, v));
  if (v.is<std::string>()) CHECK(pyEq(v, v));
  if (depth > 8) return;
  if (auto* o = v.as<Object>())
    for (const auto& [key, member] : *o) rules(member, depth + 1);
  if (auto* a = v.as<Array>())
    for (const auto& item : *a) rules(item, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = parseFirst(text);
  (void)parseFloat(text);
  if (!value) return 0;
  rules(*value, 0);
  // What the helper writes back is valid UTF-8 and JSON it reads again; from then on it stays the
  // same text (names with invalid bytes sort by what was sent, so the first pass may reorder).
  const std::string once = serialize(*value);
  CHECK(wellFormedUtf8(once));
  auto again = parseFirst(once);
  CHECK(again.has_value());
  const std::string twice = serialize(*again);
  CHECK(serialize(*parseFirst(twice)) == twice);
  return 0;
}
