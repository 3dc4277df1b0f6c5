// The loose conversions every handler uses to read request members.
#pragma once
#include "json/value.hpp"

namespace ravik::json {

// The value as a float; `fallback` when absent, of another kind, or not a finite number.
double num(const Value& v, double fallback);
// The value as text the way a Python program would print it ("None", "True", numbers as written).
std::string pyStr(const Value& v);
bool truthy(const Value& v);
// pyStr when truthy, else the empty text.
std::string strOr(const Value& v);
// Equality across the numeric kinds; strings equal only identical strings.
bool pyEq(const Value& a, const Value& b);

// Parses a whole decimal float: optional sign, digits with an optional fraction (or a fraction
// alone), optional exponent. Nothing for any other text, an overflow, NaN or infinity.
std::optional<double> parseFloat(std::string_view text);

}  // namespace ravik::json
