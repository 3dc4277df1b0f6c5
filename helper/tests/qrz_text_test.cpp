// The QRZ routes' text functions: form encoding, answer pairs, fetch options, ADIF decoding,
// the program identification and secret masking.
#include <gtest/gtest.h>

#include "json/value.hpp"
#include "qrz/text.hpp"

using namespace ravik;
using namespace ravik::qrz;

namespace {

// Expects text that parses as a JSON object; the cases here all do.
json::Object request(std::string_view jsonText) { return *json::parseFirst(jsonText)->as<json::Object>(); }

TEST(QrzText, FormBodiesAreSortedAndEscaped) {
  Fields f{{"KEY", "AB-12 cd"}, {"ACTION", "INSERT"}, {"ADIF", "<call:5>DL1AB <eor>&ä+"}};
  // Fields come out sorted by name; a space becomes +, while &, + and non-ASCII bytes are
  // percent-encoded.
  EXPECT_EQ(formEncode(f), "ACTION=INSERT&ADIF=%3Ccall%3A5%3EDL1AB+%3Ceor%3E%26%C3%A4%2B&KEY=AB-12+cd");
  // ~ . _ - stay as they are, and / is escaped.
  EXPECT_EQ(formEncode({{"s", "x~y._-"}, {"callsign", "DL1AB/P"}}), "callsign=DL1AB%2FP&s=x~y._-");
}

TEST(QrzText, Pairs) {
  struct Case {
    std::string text, name, value;
  };
  // A bad escape empties only the value it is in; the other pairs are still read.
  const Case cases[] = {
      {"RESULT=OK&LOGID=123", "LOGID", "123"},
      {"RESULT=FAIL&RESULT=OK", "RESULT", "OK"},                    // a later name replaces
      {"REASON=two+words%21&", "REASON", "two words!"},
      {"REASON=bad%2", "REASON", ""},                               // malformed escape: empty
      {"REASON=bad%zz&COUNT=3", "COUNT", "3"},
      {"R%G=1&COUNT=2", "COUNT", "2"},
      {"&&LOGIDS&COUNT=5", "LOGIDS", ""},                           // no "=": empty value
      {"LOGIDS=1,2,3=4", "LOGIDS", "1,2,3=4"},                      // split at the first "="
      {"RESULT=OK", "REASON", ""},                                  // missing
      {"A%3DB=c", "A=B", "c"},
  };
  for (const auto& c : cases) EXPECT_EQ(field(parsePairs(c.text), c.name), c.value) << c.text;
  // A pair whose name fails to decode is kept under the empty name.
  EXPECT_EQ(parsePairs("R%G=1").count(""), 1u);
}

TEST(QrzText, FetchOptions) {
  std::string many = "[";
  for (int i = 1; i <= 400; ++i) many += (i > 1 ? "," : "") + std::to_string(i);
  many += "]";
  std::string first300 = "LOGIDS:1";
  for (int i = 2; i <= 300; ++i) first300 += "+" + std::to_string(i);
  struct Case {
    std::string request, option;
  };
  // Per the table: a positive value is kept and cut to a whole number (0.5 to 0, 12.7 to 12), the
  // string "7" and true count while "x", arrays, objects, null and 1e400 do not, and at most 300
  // ids are sent. A list with nothing kept still gives an empty LOGIDS:, but an empty list or a
  // non-list falls back to AFTERLOGID, where after is cut the same way and raised to 0 when
  // negative. Only mode ids in lower case selects TYPE:LOGIDS.
  const Case cases[] = {
      {R"({"mode":"ids","ids":[5]})", "TYPE:LOGIDS"},
      {R"({"ids":[0,-5,12.7]})", "LOGIDS:12"},
      {R"({"ids":["7","x",[3],{"a":1},null,true,2e0]})", "LOGIDS:7+1+2"},
      {R"({"ids":[1e400, 3]})", "LOGIDS:3"},
      {R"({"ids":[0.5, 1.5]})", "LOGIDS:0+1"},
      {R"({"ids":[0]})", "LOGIDS:"},
      {R"({"ids":)" + many + "}", first300},
      {R"({"ids":[],"after":17.9})", "AFTERLOGID:17,MAX:250"},
      {R"({"ids":{"a":1},"after":"42"})", "AFTERLOGID:42,MAX:250"},
      {R"({"after":-3})", "AFTERLOGID:0,MAX:250"},
      {R"({"mode":"IDS"})", "AFTERLOGID:0,MAX:250"},
      {R"({})", "AFTERLOGID:0,MAX:250"},
  };
  for (const auto& c : cases) EXPECT_EQ(fetchOption(request(c.request)), c.option) << c.request;
  // 10^300 is written out whole, never as an exponent or an overflowed integer.
  std::string huge = fetchOption(request(R"({"ids":[1e300]})"));
  // 7 characters for LOGIDS: plus 301 digits for 10^300.
  EXPECT_EQ(huge.size(), 7u + 301u);
  EXPECT_EQ(huge.substr(0, 8), "LOGIDS:1");
  EXPECT_EQ(huge.find_first_not_of("0123456789", 7), std::string::npos);
}

TEST(QrzText, AdifDecoding) {
  struct Case {
    std::string in, out;
  };
  // Lower-case hex escapes decode too, as %3c shows, and an entity without its semicolon, such as
  // &lt, stays as it is.
  const Case cases[] = {
      {"%3Ccall%3A4%3EDL1A+%3Ceor%3E", "<call:4>DL1A <eor>"},
      {"%3ccall:2%3eAB", "<call:2>AB"},
      {"a+b%26amp;lt;", "a b&lt;"},               // percent-decoded, then one entity pass
      {"&lt;call:4&gt;DL1A &lt;eor&gt;", "<call:4>DL1A <eor>"},
      {"&amp;lt; &quot;x&#39; &amp;&amp;", "&lt; \"x' &&"},  // replaced text is not scanned again
      {"a+b <call:1>X", "a+b <call:1>X"},            // nothing escaped: "+" stays
      {"%3C%zz+", "%3C%zz+"},                         // decoding fails: the data stay as they were
      {"&lt", "&lt"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeAdif(c.in), c.out) << c.in;
}

TEST(QrzText, ProgramIdentification) {
  struct Case {
    std::string call, agent;
  };
  // The call is cut to 12 characters before anything is removed; tabs, non-ASCII characters and
  // control bytes are dropped, and when nothing remains the parentheses are left out.
  const Case cases[] = {
      {"", "Ravik-CAT/2.0"},
      {"DL1ABC", "Ravik-CAT/2.0 (DL1ABC)"},
      {"DL1ABC/P/MM/QRP", "Ravik-CAT/2.0 (DL1ABC/P/MM/)"},
      {"DL1\r\nX-Evil: 1", "Ravik-CAT/2.0 (DL1X-Evil:)"},  // cut to 12, then CR and LF removed
      {"ÖÄÜ\tDL1", "Ravik-CAT/2.0 (DL1)"},
      {"\x01\x02", "Ravik-CAT/2.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(userAgent(c.call), c.agent) << c.call;
}

TEST(QrzText, SecretsAreMasked) {
  // Every occurrence is replaced, not just the first.
  EXPECT_EQ(masked("key ABCD-1234 and ABCD-1234!", {"ABCD-1234"}), "key *** and ***!");
  EXPECT_EQ(masked("pw abc stays", {"abc"}), "pw abc stays");  // shorter than 4 characters
  // geheim123 is masked whole instead of leaving ***123.
  EXPECT_EQ(masked("geheim123 and geheim", {"geheim", "geheim123"}), "*** and ***");
  // The empty secret is ignored; äöü1 is four characters, though seven bytes, so it reaches the
  // length limit that abc misses.
  EXPECT_EQ(masked("äöü1 x", {"äöü1", ""}), "*** x");
}

}  // namespace
