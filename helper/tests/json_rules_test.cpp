/*
 * Pins the conversion rules for members of request bodies: num with a fallback, pyStr, truthy,
 * strOr and pyEq, plus parseFirst and serialize. Each table row is parsed as a body, and its
 * member "v" is run through all four conversions, so one row shows how the same input fares in
 * each. Request numbers keep their written text as NumText. That is why pyStr returns "14.07e6"
 * unchanged, while a double made by the helper prints as "14070000".
 */
#include <gtest/gtest.h>

#include <cmath>

#include "json/rules.hpp"

using namespace ravik::json;

namespace {

// The member "v" of a request body, decoded the way the server decodes bodies; "" leaves it out.
Value requestValue(const std::string& text) {
  // With the empty text the body is "{}". The rows show an absent member behaves like null: num
  // falls back, pyStr gives "None", and strOr gives "".
  auto body = parseFirst(text.empty() ? "{}" : "{\"v\":" + text + "}");
  EXPECT_TRUE(body && body->is<Object>()) << text;
  return member(*body->as<Object>(), "v");
}

struct Case {
  std::string text;  // as written in the request
  double num;        // with fallback -1
  std::string pyStr;
  bool truthy;
  std::string strOr;
};

// Strings are trimmed and then accept ".5", "5." and "+3e2". They reject hex, inf, nan,
// underscores, a lone "e" and ".". A number that overflows, such as 1e999, falls back to -1 yet
// stays truthy. Zero in every spelling is falsy, but the string "0" is truthy. Empty containers
// are falsy, and objects print with their keys sorted.
const Case cases[] = {
    {"", -1, "None", false, ""},
    {"null", -1, "None", false, ""},
    {"true", 1, "True", true, "True"},
    {"false", 0, "False", false, ""},
    {"14.07e6", 14070000, "14.07e6", true, "14.07e6"},
    {"0", 0, "0", false, ""},
    {"0.00", 0, "0.00", false, ""},
    {"-0", 0, "-0", false, ""},
    {"0e3", 0, "0e3", false, ""},
    {"1e-9", 1e-9, "1e-9", true, "1e-9"},
    {"1e999", -1, "1e999", true, "1e999"},
    {"\"0\"", 0, "0", true, "0"},
    {"\"\"", -1, "", false, ""},
    {"\"  7.5 \"", 7.5, "  7.5 ", true, "  7.5 "},
    {"\".5\"", 0.5, ".5", true, ".5"},
    {"\"5.\"", 5, "5.", true, "5."},
    {"\"+3e2\"", 300, "+3e2", true, "+3e2"},
    {"\"0x10\"", -1, "0x10", true, "0x10"},
    {"\"inf\"", -1, "inf", true, "inf"},
    {"\"nan\"", -1, "nan", true, "nan"},
    {"\"1_000\"", -1, "1_000", true, "1_000"},
    {"\"1e\"", -1, "1e", true, "1e"},
    {"\".\"", -1, ".", true, "."},
    {"\"abc\"", -1, "abc", true, "abc"},
    {"[]", -1, "[]", false, ""},
    {"[1,\"a\"]", -1, "[1,\"a\"]", true, "[1,\"a\"]"},
    {"{}", -1, "{}", false, ""},
    {"{\"b\":1,\"a\":true}", -1, "{\"a\":true,\"b\":1}", true, "{\"a\":true,\"b\":1}"},
};

}  // namespace

TEST(ValueRules, RequestMembers) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Value v = requestValue(c.text);
    EXPECT_EQ(num(v, -1), c.num);
    EXPECT_EQ(pyStr(v), c.pyStr);
    EXPECT_EQ(truthy(v), c.truthy);
    EXPECT_EQ(strOr(v), c.strOr);
  }
}

TEST(ValueRules, PyEq) {
  struct EqCase {
    std::string a, b;
    bool equal;
  };
  // true equals 1 and 1.0, and false equals 0e5. Numbers compare by value across spellings (2.50
  // equals 2.5). The string "1" does not equal the number 1, [1] does not equal [1], and 1e999
  // does not equal itself.
  const EqCase eq[] = {
      {"", "", true},          {"", "0", false},          {"null", "", true},
      {"true", "1", true},     {"true", "1.0", true},     {"false", "0e5", true},
      {"\"1\"", "1", false},   {"\"a\"", "\"a\"", true},  {"\"a\"", "\"A\"", false},
      {"2.50", "2.5", true},   {"[1]", "[1]", false},     {"1e999", "1e999", false},
  };
  for (const auto& c : eq) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(pyEq(requestValue(c.a), requestValue(c.b)), c.equal);
  }
  // The helper's own integers and floats compare by value with request numbers.
  EXPECT_TRUE(pyEq(Value(std::int64_t{1}), requestValue("1.0")));
  EXPECT_TRUE(pyEq(Value(0.5), requestValue("\"x\"")) == false);
  // NaN is unequal to itself, as in floating-point comparison.
  EXPECT_FALSE(pyEq(Value(std::nan("")), Value(std::nan(""))));
}

TEST(ValueRules, HelperKinds) {
  // NaN is truthy, while 0.0 is falsy. num on NaN returns the fallback, 3.
  EXPECT_TRUE(truthy(Value(std::nan(""))));
  EXPECT_FALSE(truthy(Value(0.0)));
  EXPECT_EQ(pyStr(Value(14070000.0)), "14070000");
  EXPECT_EQ(pyStr(Value(0.1)), "0.1");
  EXPECT_EQ(num(Value(std::nan("")), 3), 3);
}

TEST(Json, FirstValueOnly) {
  // For the duplicate key "a" the later value 2 wins, and the text after the first complete value
  // is ignored. An unclosed object or empty input yields no value.
  auto v = parseFirst(R"({"a":1,"a":2} trailing text)");
  ASSERT_TRUE(v);
  EXPECT_EQ(member(*v->as<Object>(), "a"), Value(NumText{"2"}));
  EXPECT_FALSE(parseFirst(R"({"a":1)"));
  EXPECT_FALSE(parseFirst(""));
  // A string with an invalid byte still parses, and serialize writes U+FFFD in place of that byte.
  auto broken = parseFirst("{\"a\":\"x\xff\"}");
  ASSERT_TRUE(broken);
  EXPECT_EQ(serialize(*broken), "{\"a\":\"x\xEF\xBF\xBD\"}");
}

TEST(Json, Serialize) {
  Object o{{"z", Value(std::nan(""))}, {"a", Value(1e21)}, {"m", Value(1e-7)}, {"s", Value("\"\\\n\x01")},
           {"u", Value("\xC3\xA4\xFF")}, {"n", Value(NumText{"14.07e6"})}, {"i", Value(std::int64_t{-5})}};
  EXPECT_EQ(serialize(o),
            R"({"a":1e+21,"i":-5,"m":1e-7,"n":14.07e6,"s":"\"\\\n\u0001","u":"ä�","z":null})");
}
