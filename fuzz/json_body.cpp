// POST bodies as the local API decodes them, and the loose value rules over every member.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/rules.hpp"
#include "json/value.hpp"

using namespace ravik::json;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void rules(const Value& v, int depth) {
  const double n = num(v, -7.25);
  (void)n;
  const std::string s = pyStr(v);
  check(strOr(v) == (truthy(v) ? s : std::string()));
  // A number read from the request text compares equal to itself, whatever kind it is.
  if (v.is<NumText>() && num(v, NAN) == num(v, NAN)) check(pyEq(v, v));
  if (v.is<std::string>()) check(pyEq(v, v));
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
  // What the helper writes back is always JSON it reads again to the same text.
  const std::string once = serialize(*value);
  auto again = parseFirst(once);
  check(again.has_value());
  check(serialize(*again) == once);
  return 0;
}
