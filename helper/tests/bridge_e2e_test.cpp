// The helper binary with GridTracker and PSK Reporter receivers on loopback.
#include <gtest/gtest.h>

#include "bridge/wsjtx.hpp"
#include "bridge_support.hpp"
#include "json/rules.hpp"
#include "tests/support/helper_process.hpp"
#include "tests/support/raw_http.hpp"

using namespace std::chrono_literals;
using namespace ravik;
using namespace ravik::test;

namespace {

// Reads bytes 8 to 11 as a big-endian type. Anything shorter than 12 bytes gives ~0u, which
// matches no type.
std::uint32_t typeOf(const Bytes& d) { return d.size() >= 12 ? std::uint32_t(d[8]) << 24 | d[9] << 16 | d[10] << 8 | d[11] : ~0u; }

std::vector<Bytes> ofType(const UdpReceiver& r, std::uint32_t type) {
  std::vector<Bytes> out;
  for (const auto& d : r.all())
    if (typeOf(d.bytes) == type) out.push_back(d.bytes);
  return out;
}

// A missing reply or a body that is not an object yields an empty object, so later member checks
// fail as expectations instead of crashing.
json::Object replyObject(const std::optional<Reply>& r) {
  EXPECT_TRUE(r.has_value());
  if (!r) return {};
  EXPECT_EQ(r->status, 200) << r->body;
  auto v = json::parseFirst(r->body);
  return v && v->is<json::Object>() ? *v->as<json::Object>() : json::Object{};
}

const char* kSpots =
    R"({"call":"Q2XYZ","grid":"jo62qm","dial":14074000,"mode":"FT8","decoding":true,"gt":true,"psk":true,"cat":true,)"
    R"("spots":[{"ms":-1000,"slot":1700000000,"snr":-12,"dt":0.3,"df":1234,"msg":"CQ DX Q1ABC JO62"},)"
    R"({"ms":0,"msg":"CQ \ud800 Q3DEF"},{"ms":0,"msg":"Q2XYZ Q4GHI RR73)" "\xFF" R"("}]})";

}  // namespace

TEST(BridgeEndToEnd, HeartbeatSpotsAndDeliveryAtShutdown) {
  UdpReceiver gt, psk;
  auto port = freePort();
  auto started = std::chrono::steady_clock::now();
  HelperProcess h({"--no-browser", "--port", std::to_string(port), "--gt-port", std::to_string(gt.port())},
                  {.env = {{"RAVIK_PSK_ADDR", "127.0.0.1:" + std::to_string(psk.port())}}});
  // The first datagram must be the heartbeat, sent between 0.5 s and 3 s after the process starts.
  ASSERT_TRUE(gt.waitFor(1, 5s)) << h.output();
  auto first = gt.all().front();
  EXPECT_EQ(first.bytes, bridge::wsjtxHeartbeat());
  auto after = std::chrono::duration<double>(first.at - started).count();
  EXPECT_GT(after, 0.5);
  EXPECT_LT(after, 3.0);
  // The log line containing "Fenster" shows the helper is ready for HTTP posts.
  ASSERT_TRUE(h.waitFor("Fenster", 5s)) << h.output();

  auto info = replyObject(request(port, "POST", "/spots", kSpots));
  EXPECT_EQ(json::pyStr(json::member(info, "ok")), "True");
  // The reply's numbers are compared through pyStr, so 3 must print as "3". All three spots are
  // forwarded and queued.
  EXPECT_EQ(json::pyStr(json::member(info, "gtSent")), "3");
  EXPECT_EQ(json::pyStr(json::member(info, "pskQueued")), "3");
  EXPECT_EQ(json::pyStr(json::member(info, "psk")), "127.0.0.1:" + std::to_string(psk.port()));
  EXPECT_TRUE(h.waitFor("3 Dekodierungen erhalten, 3 neu für PSKReporter vorgemerkt", 2s)) << h.output();

  ASSERT_TRUE(gt.waitFor(5, 2s));  // heartbeat, status, three decodes
  EXPECT_EQ(ofType(gt, 1).size(), 1u);
  auto decodes = ofType(gt, 2);
  ASSERT_EQ(decodes.size(), 3u);
  auto spots = json::parseFirst(kSpots);
  const auto& list = *json::member(*spots->as<json::Object>(), "spots").as<json::Array>();
  // Each forwarded decode must equal, byte for byte, what wsjtxDecode builds from the same spot
  // object in FT8 mode.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(decodes[i], bridge::wsjtxDecode(*list[i].as<json::Object>(), "FT8"));
  std::string second(decodes[1].begin(), decodes[1].end()), third(decodes[2].begin(), decodes[2].end());
  EXPECT_NE(second.find("CQ \xEF\xBF\xBD Q3DEF"), std::string::npos);
  EXPECT_NE(third.find("RR73\xEF\xBF\xBD"), std::string::npos);

  EXPECT_EQ(psk.count(), 0u);  // the first packet waits for its time
  ASSERT_TRUE(request(port, "POST", "/shutdown", "{}"));
  ASSERT_EQ(h.waitExit(5s), 0) << h.output();
  // The PSK packet arrives only after the shutdown. Its "sent" log line must come before
  // "Beendet.", so the flush finishes before the exit.
  ASSERT_TRUE(psk.waitFor(1, 1s));
  auto out = h.output();
  auto sent = out.find("PSKReporter: 3 Spots gesendet (");
  ASSERT_NE(sent, std::string::npos) << out;
  EXPECT_LT(sent, out.find("Beendet."));

  // The single packet is read back by tshark and split on tabs, and fixed field positions are
  // compared against expected values.
  auto lines = tsharkLines({psk.all().front().bytes});
  ASSERT_EQ(lines.size(), 1u);
  auto f = splitOn(lines[0], '\t');
  EXPECT_EQ(f[0], "10");
  EXPECT_EQ(f[4], "3|2|39314|39315");
  EXPECT_EQ(f[6], "39314|39315");
  EXPECT_EQ(f[7], "30351|30351|30351|30351|30351|30351|30351|30351|30351");
  // Q1ABC on 14075234 Hz with -12 dB, FT8, automatic, in JO62.
  EXPECT_NE(f[8].find("5131414243|00d6c562|f4|465438|01|4a4f3632"), std::string::npos) << f[8];
}

// The gt host is an IPv6 address and the PSK address has no port. Both must fail without affecting
// the HTTP replies.
TEST(BridgeEndToEnd, UnusableAddressesWarnOnceAndRepliesStayOk) {
  auto port = freePort();
  HelperProcess h({"--no-browser", "--port", std::to_string(port), "--gt-host", "::1"},
                  {.env = {{"RAVIK_PSK_ADDR", "127.0.0.1"}}});
  ASSERT_TRUE(h.waitFor("Fenster", 10s)) << h.output();
  auto out = h.output();
  // The bad PSK address is reported at startup, yet the status line still shows it as given.
  EXPECT_NE(out.find(" PSKReporter: RAVIK_PSK_ADDR ungültig: 127.0.0.1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  |  PSKReporter: 127.0.0.1\n"), std::string::npos) << out;
  // Three posts, each with three spots, still reply ok:true although every send fails.
  for (int i = 0; i < 3; ++i) {
    auto info = replyObject(request(port, "POST", "/spots", kSpots));
    EXPECT_EQ(json::member(info, "ok"), json::Value(true));
  }
  ASSERT_TRUE(request(port, "POST", "/shutdown", "{}"));
  ASSERT_EQ(h.waitExit(5s), 0) << h.output();
  out = h.output();
  const std::string warning = "GridTracker nicht erreichbar (::1:2237): ";
  auto at = out.find(warning);
  EXPECT_NE(at, std::string::npos) << out;
  // The first and last occurrence being the same position proves the warning was printed only once
  // across all heartbeats and posts.
  EXPECT_EQ(at, out.rfind(warning)) << out;
  EXPECT_NE(out.find(". Läuft GridTracker 2?\n"), std::string::npos) << out;
  // The PSK failure surfaces at the shutdown's flush, carrying the address error.
  EXPECT_NE(out.find("PSKReporter: Senden fehlgeschlagen: RAVIK_PSK_ADDR ungültig: 127.0.0.1\n"), std::string::npos) << out;
}
