// Outbound HTTP against scripted stand-ins on loopback: bodies, limits, status errors, time-outs,
// certificates and redirects. Every request carries a query with a password that must never
// appear in an error text.
#include <gtest/gtest.h>

#include "net/http.hpp"
#include "net/tls.hpp"
#include "tests/support/raw_http.hpp"
#include "tests/support/stand_in.hpp"

using namespace ravik;
using namespace std::chrono_literals;
using test::answer;
using test::Piece;
using test::Recorded;
using test::Script;
using test::StandIn;
using test::Tls;

namespace {

const std::string kQuery = "?password=geheim123&s=sitzung42";

// Declares `declared` bytes but sends `pieces` chunks of 10 bytes, each after `every`.
// trickle(1000, 100, 200ms) needs 20 s for its 1000 bytes, far beyond the deadlines used.
Script trickle(std::size_t declared, std::size_t pieces, std::chrono::milliseconds every) {
  Script s{{{0ms, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(declared) + "\r\n\r\n"}}};
  for (std::size_t i = 0; i < pieces; ++i) s.pieces.push_back({every, std::string(10, 'x')});
  return s;
}

// One service with a path per behaviour; `other` is where /to-plain redirects.
Script service(const Recorded& r, const std::string& other) {
  // Only the path before any query chooses the behaviour, so kQuery on every request does not
  // matter here.
  std::string path = r.target.substr(0, r.target.find('?'));
  if (path == "/text") return answer(200, "OK", "Grüße aus 73");
  if (path == "/utf8") return answer(200, "OK", "a\xff\xfe" "b\xc3(c\xed\xa0\x80" "d\xe2\x82");
  if (path == "/big") return answer(200, "OK", std::string(100000, 'y'));
  if (path == "/503") return answer(503, "Busy", "down");
  if (path == "/599") return answer(599, "Whatever", "");
  if (path == "/404") return answer(404, "Not Found", "");
  if (path == "/418") return answer(418, "Short and stout", "");
  // Declares 100 bytes but sends only 20.
  if (path == "/cut") return {{{0ms, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(20, 'z')}}};
  // An empty script sends no answer at all.
  if (path == "/drop") return {};
  // The status line comes only after 5 s.
  if (path == "/hang") return {{{5s, "HTTP/1.1 200 OK\r\n\r\n"}}};
  if (path == "/trickle") return trickle(1000, 100, 200ms);
  if (path == "/moved") return answer(302, "Found", "moved body", "Location: /text?x=1\r\n");
  // Redirects to itself, with the password query each time.
  if (path == "/loop") return answer(301, "Moved", "", "Location: /loop" + kQuery + "\r\n");
  if (path == "/to-plain") return answer(302, "Found", "", "Location: " + other + "/text\r\n");
  if (path == "/echo") {
    std::string h;
    for (const auto& [k, v] : r.headers) h += k + "=" + v + ";";
    return answer(200, "OK", r.method + " " + h + " " + r.body);
  }
  return answer(500, "?", "");
}

class OutboundHttp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { net::addPemCertificates(net::clientTls(), test::readFile(test::pkiFile("ca.pem"))); }

  std::unique_ptr<StandIn> plain = std::make_unique<StandIn>(Tls::none, [](const Recorded& r) { return service(r, ""); });
  // secure's lambda reaches plain through this. plain is declared first, so it is built before
  // secure can serve.
  std::unique_ptr<StandIn> secure =
      std::make_unique<StandIn>(Tls::trusted, [this](const Recorded& r) { return service(r, plain->base()); });

  static net::HttpRequest get(const std::string& url) { return {"GET", url + kQuery, {}, ""}; }
};

std::string show(const net::HttpResult& r) { return r.error ? "error " + *r.error : "text " + r.body; }

TEST_F(OutboundHttp, TextAndErrors) {
  const std::string p = plain->base(), s = secure->base(), l = secure->base("localhost");
  const std::string fffd = "\xef\xbf\xbd";
  struct Case {
    std::string url;
    std::size_t limit;
    std::string expect;
  };
  // With limit 5, "Gr" plus the two-byte ü take 4 bytes, and the fifth is the first byte of ß,
  // which becomes one replacement character. A body cut short by the peer is still text. Error
  // texts use the standard reason phrase, not the peer's ("Busy" and "Short and stout" are not
  // used), and 599 has none.
  const Case cases[] = {
      {p + "/text", 1000, "text Grüße aus 73"},
      {s + "/text", 1000, "text Grüße aus 73"},
      {l + "/text", 1000, "text Grüße aus 73"},
      {p + "/utf8", 1000, "text a" + fffd + "b" + fffd + "(c" + fffd + "d" + fffd},
      {p + "/text", 5, "text Grü" + fffd},  // the cut ends inside "ß"
      {p + "/cut", 1000, "text " + std::string(20, 'z')},
      {p + "/503", 1000, "error HTTPError: HTTP Error 503: Service Unavailable"},
      {s + "/599", 1000, "error HTTPError: HTTP Error 599: "},
      {s + "/418", 1000, "error HTTPError: HTTP Error 418: I'm a teapot"},
      {p + "/moved", 1000, "text Grüße aus 73"},
      {p + "/drop", 1000, "error URLError: GET " + p + "/drop: end of stream"},
      {p + "/loop", 1000, "error URLError: GET " + p + "/loop: nach 10 Weiterleitungen abgebrochen"},
      {s + "/to-plain", 1000, "error URLError: GET " + s + "/to-plain: Weiterleitung von https auf http abgelehnt"},
  };
  for (const auto& c : cases) {
    auto r = net::httpDo(get(c.url), 5s, c.limit);
    EXPECT_EQ(show(r), c.expect) << c.url;
    // Error texts never carry the query, so the password in kQuery never shows up in them.
    if (r.error) EXPECT_EQ(r.error->find_first_of("?"), std::string::npos) << *r.error;
  }
  // The eight plain rows make 19 requests. The https-to-http redirect is refused, so it never
  // reaches plain.
  EXPECT_EQ(plain->requests().size(), 11u + 8u);  // /moved twice, /loop eleven times
}

TEST_F(OutboundHttp, RawBytes) {
  const std::string p = plain->base();
  // httpDoRaw returns at least the 40000-byte limit but no more than one further 32768 bytes. The
  // bytes are kept unchanged, and its errors lack the reason phrase.
  auto big = net::httpDoRaw(get(p + "/big"), 5s, 40000);
  ASSERT_FALSE(big.error);
  EXPECT_GE(big.body.size(), 40000u);
  EXPECT_LE(big.body.size(), 40000u + 32768u);
  EXPECT_EQ(big.body, std::string(big.body.size(), 'y'));
  auto bytes = net::httpDoRaw(get(p + "/utf8"), 5s, 1000);
  EXPECT_EQ(bytes.body, "a\xff\xfe" "b\xc3(c\xed\xa0\x80" "d\xe2\x82");
  EXPECT_EQ(show(net::httpDoRaw(get(p + "/404"), 5s, 1000)), "error HTTPError: HTTP Error 404");
  EXPECT_EQ(show(net::httpDoRaw(get(p + "/503"), 5s, 1000)), "error HTTPError: HTTP Error 503");
}

TEST_F(OutboundHttp, PostNeverFollowsAndSendsNoEncodingWish) {
  // A POST to /moved returns the 302 body without following it. The CR LF inside the User-Agent
  // value is dropped, so the echo shows one header with "DL1X: 1)" in it.
  net::HttpRequest post{"POST", plain->base() + "/moved", {{"User-Agent", "Ravik-CAT/2.0 (DL1\r\nX: 1)"}}, "a=1"};
  EXPECT_EQ(show(net::httpDo(post, 5s, 1000)), "text moved body");
  post.url = plain->base() + "/echo";
  auto echo = net::httpDo(post, 5s, 1000);
  EXPECT_EQ(echo.body.substr(0, 5), "POST ");
  EXPECT_NE(echo.body.find("user-agent=Ravik-CAT/2.0 (DL1X: 1);"), std::string::npos) << echo.body;
  EXPECT_EQ(echo.body.find("accept-encoding"), std::string::npos);
  EXPECT_EQ(echo.body.substr(echo.body.size() - 4), " a=1");
}

TEST_F(OutboundHttp, DeadlineCoversTheWholeExchange) {
  for (const char* path : {"/trickle", "/hang"}) {
    auto start = std::chrono::steady_clock::now();
    // /trickle delivers a piece every 200 ms, so waiting per read would never run out. The 1 s
    // deadline must end both paths in under 2 s.
    auto r = net::httpDo(get(plain->base() + path), 1s, 100000);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(show(r), "error TimeoutError: GET " + plain->base() + path + ": Zeitlimit von 1 s überschritten");
    EXPECT_LT(took, 2s) << path;
  }
  // The byte limit is reached before the time limit: the trickle is cut, not an error.
  EXPECT_EQ(show(net::httpDo(get(plain->base() + "/trickle"), 5s, 25)), "text " + std::string(25, 'x'));
}

TEST_F(OutboundHttp, RefusedAndUntrustedPeers) {
  // A free port with nothing listening, so the connection is refused.
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::freePort());
  EXPECT_EQ(show(net::httpDo(get(closed + "/xml/current/"), 5s, 1000)),
            "error URLError: GET " + closed + "/xml/current/: Connection refused");
  StandIn self(Tls::selfSigned, [](const Recorded&) { return answer(200, "OK", "never"); });
  StandIn other(Tls::otherName, [](const Recorded&) { return answer(200, "OK", "never"); });
  struct Case {
    std::string base;
    std::string problem;
  };
  // Against the IP base the name check reports an IP address mismatch, and against localhost a
  // hostname mismatch.
  const Case cases[] = {
      {self.base(), "self-signed certificate"},
      {self.base("localhost"), "self-signed certificate"},
      {other.base(), "IP address mismatch"},
      {other.base("localhost"), "hostname mismatch"},
  };
  for (const auto& c : cases) {
    auto r = net::httpDo(get(c.base + "/xml/current/"), 5s, 1000);
    EXPECT_EQ(show(r), "error URLError: GET " + c.base + "/xml/current/: TLS: Zertifikat abgelehnt: " + c.problem);
  }
  EXPECT_TRUE(self.requests().empty());
  EXPECT_TRUE(other.requests().empty());
}

// Each run of invalid bytes becomes one U+FFFD. "a\x80\x80\x80b\xff" gives a, one replacement, b
// and one more, and a sequence cut off at the end also gives one.
TEST(Utf8Runs, EachInvalidRunIsOneReplacement) {
  const std::string r = "\xef\xbf\xbd";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain ÄÖÜ 🙂", "plain ÄÖÜ 🙂"},
      {"\xc0\xaf", r},                     // overlong
      {"\xed\xa0\x80x", r + "x"},          // surrogate
      {"\xf4\x90\x80\x80", r},             // beyond U+10FFFF
      {"a\x80\x80\x80" "b\xff", "a" + r + "b" + r},
      {"\xe2\x82\xac\xe2\x82", "€" + r},  // cut at the end
  };
  for (const auto& c : cases) EXPECT_EQ(net::validUtf8Runs(c.in), c.out) << c.in;
}

}  // namespace
