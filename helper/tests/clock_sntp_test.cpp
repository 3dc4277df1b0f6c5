// The clock check against the own SNTP stand-in: offsets, faults, the 2036 wrap, cache and lock.
#include <gtest/gtest.h>

#include <boost/asio/ip/address_v4.hpp>
#include <cstdlib>
#include <future>

#include "api/http_server.hpp"
#include "api/routes.hpp"
#include "clock/clock_check.hpp"
#include "json/value.hpp"
#include "tests/support/raw_http.hpp"
#include "tests/support/sntp_responder.hpp"

using namespace ravik;
using namespace std::chrono_literals;
using test::SntpBehaviour;
using test::SntpFault;
using test::SntpResponder;
using Steady = std::chrono::steady_clock;

namespace {

// The loopback entry for a responder, in the host:port form that parseServerList reads.
std::string at(const SntpResponder& r) { return "127.0.0.1:" + std::to_string(r.port()); }
// A loopback port nobody listens on: the exchange is refused at once.
std::string refused() { return "127.0.0.1:" + std::to_string(test::freePort()); }

std::int64_t intMember(const json::Object& o, const char* key) {
  auto* v = json::member(o, key).as<std::int64_t>();
  // INT64_MIN stands for a missing member. It is far from any expected value, so EXPECT_NEAR fails
  // on it.
  return v ? *v : INT64_MIN;
}
std::string textMember(const json::Object& o, const char* key) {
  auto* v = json::member(o, key).as<std::string>();
  return v ? *v : "<missing>";
}

// A hand-driven monotonic clock.
struct ManualMono {
  // The shared_ptr lets every clock returned by fn() see later advance() calls. advance is const
  // because it changes only the pointee.
  std::shared_ptr<Steady::time_point> now = std::make_shared<Steady::time_point>(Steady::now());
  clock::MonoClock fn() const {
    return [now = now] { return *now; };
  }
  void advance(Steady::duration d) const { *now += d; }
};

TEST(ClockServers, ListFromText) {
  struct Case {
    const char* text;
    std::vector<std::tuple<std::string, int, std::string>> want;  // host, port, error
  };
  // Port 123 is the default. Spaces around entries are trimmed and empty entries dropped. IPv6
  // with a port needs brackets, and an unbracketed "::1" is taken whole as the host. A bad port
  // keeps the host with port 123 and an error. An unmatched bracket or an empty host keeps the raw
  // text as the host, with an error.
  const Case cases[] = {
      {"pool.ntp.org", {{"pool.ntp.org", 123, ""}}},
      {" 127.0.0.1:4123 , localhost ", {{"127.0.0.1", 4123, ""}, {"localhost", 123, ""}}},
      {"[::1]:5123,[fe80::1],::1", {{"::1", 5123, ""}, {"fe80::1", 123, ""}, {"::1", 123, ""}}},
      {"a:0,b:65536,c:x,d:", {{"a", 123, "ungültiger Port"}, {"b", 123, "ungültiger Port"},
                              {"c", 123, "ungültiger Port"}, {"d", 123, "ungültiger Port"}}},
      {"[::1,:123,,", {{"[::1", 123, "ungültige Serverangabe"}, {":123", 123, "ungültige Serverangabe"}}},
      {" , ", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::tuple<std::string, int, std::string>> got;
    for (const auto& s : clock::parseServerList(c.text)) got.emplace_back(s.host, s.port, s.error);
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST(ClockServers, EnvironmentReplacesTheDefaults) {
  ::unsetenv("RAVIK_NTP_SERVERS");
  // Without the variable there are four built-in servers.
  auto defaults = clock::configuredServers();
  ASSERT_EQ(defaults.size(), 4u);
  EXPECT_EQ(defaults[0].host, "pool.ntp.org");
  ::setenv("RAVIK_NTP_SERVERS", "127.0.0.1:9999", 1);
  auto set = clock::configuredServers();
  ::setenv("RAVIK_NTP_SERVERS", "", 1);
  auto empty = clock::configuredServers();
  ::unsetenv("RAVIK_NTP_SERVERS");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].port, 9999);
  EXPECT_EQ(empty.size(), 4u);
}

TEST(ClockCheck, OffsetAndRoundTrip) {
  for (std::int64_t offset : {1200, -1200, 0}) {
    // The measured round trip should come out near delayMs, here 40 ms.
    SntpResponder r({.offsetMs = offset, .delayMs = 40});
    clock::ClockCheck check({clock::parseServerList(at(r))});
    auto reply = check.check();
    EXPECT_EQ(reply.at("ok"), json::Value(true)) << json::serialize(reply);
    EXPECT_NEAR(intMember(reply, "offset_ms"), offset, 5) << json::serialize(reply);
    EXPECT_NEAR(intMember(reply, "rtt_ms"), 40, 15) << json::serialize(reply);
    EXPECT_EQ(textMember(reply, "server"), "127.0.0.1");
  }
}

TEST(ClockCheck, OffsetTruncatesTowardsZero) {
  // T1 = 0, T4 = 0, T2 = T3 = -1.9996 ms: the offset is -1 ms, never -2.
  std::array<std::uint8_t, 48> reply{};
  // 0x24 is leap indicator 0, version 4, mode 4 (server). Byte 1 is the stratum, here 2.
  reply[0] = 0x24;
  reply[1] = 2;
  const std::int64_t base = 1'700'000'000LL * 1'000'000'000;
  auto put = [&](int at, std::int64_t ns) {
    // Unix seconds plus 2208988800 give NTP seconds since 1900. The fraction is ns × 2^32 / 10^9,
    // plus one so that reading it back does not come out a nanosecond short.
    std::int64_t sec = ns / 1'000'000'000 + 2208988800;
    std::uint64_t frac = (static_cast<std::uint64_t>(ns % 1'000'000'000) << 32) / 1'000'000'000 + 1;
    for (int i = 0; i < 4; ++i) {
      reply[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(sec) >> (24 - 8 * i));
      reply[at + 4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(frac) >> (24 - 8 * i));
    }
  };
  // Offsets 32 and 40 hold the receive and transmit timestamps in the 48-byte NTP packet.
  put(32, base - 1'999'600);
  put(40, base - 1'999'600);
  auto r = clock::evaluateReply(reply, base, base);
  ASSERT_TRUE(r.sample);
  // Integer division truncates, so any offset from -1999999 to -1000000 ns gives -1 here.
  EXPECT_EQ(r.sample->offsetNs / 1'000'000, -1);
}

TEST(ClockCheck, EachFaultFailsOnlyItsServer) {
  struct Case {
    const char* name;
    SntpFault fault;      // of the first server, a stand-in
    std::string entry;    // or a first server without a stand-in
    Steady::duration atLeast, atMost;
  };
  // Only the silent case must take at least 1900 ms, so a server that never answers is waited out
  // before the next one is tried. Every other fault moves on in well under a second.
  const Case cases[] = {
      {"no answer", SntpFault::Silent, "", 1900ms, 3000ms},
      {"short reply", SntpFault::Short, "", 0ms, 1000ms},
      {"kiss-o'-death", SntpFault::Kiss, "", 0ms, 1000ms},
      {"stratum 16", SntpFault::Stratum16, "", 0ms, 1000ms},
      {"leap indicator 3", SntpFault::Leap3, "", 0ms, 1000ms},
      {"client mode", SntpFault::ClientMode, "", 0ms, 1000ms},
      {"transmit time zero", SntpFault::ZeroTransmit, "", 0ms, 1000ms},
      {"refused port", SntpFault::None, refused(), 0ms, 1000ms},
      {"unresolvable host", SntpFault::None, "unresolvable..invalid:123", 0ms, 2500ms},
      {"bad entry", SntpFault::None, "127.0.0.1:0", 0ms, 100ms},
  };
  for (const auto& c : cases) {
    SntpResponder bad({.fault = c.fault});
    // The good server on another loopback address, so the reply shows which one answered.
    SntpResponder good({.offsetMs = 300}, "127.0.0.2");
    std::string first = c.entry.empty() ? at(bad) : c.entry;
    clock::ClockCheck check({clock::parseServerList(first + ",127.0.0.2:" + std::to_string(good.port()))});
    auto start = Steady::now();
    auto reply = check.check();
    auto took = Steady::now() - start;
    EXPECT_EQ(textMember(reply, "server"), "127.0.0.2") << c.name << ": " << json::serialize(reply);
    EXPECT_NEAR(intMember(reply, "offset_ms"), 300, 5) << c.name;
    EXPECT_EQ(bad.requests(), c.entry.empty() ? 1 : 0) << c.name;
    EXPECT_EQ(good.requests(), 1) << c.name;
    EXPECT_GE(took, c.atLeast) << c.name;
    EXPECT_LE(took, c.atMost) << c.name;
  }
}

TEST(ClockCheck, AllServersBadIsAFailureCachedForAMinute) {
  SntpResponder kiss({.fault = SntpFault::Kiss});
  SntpResponder shortReply({.fault = SntpFault::Short});
  ManualMono mono;
  // Kiss-o'-death, a refused port, an unresolvable name and a short reply: none of them gives a
  // usable sample.
  clock::ClockCheck check({clock::parseServerList(at(kiss) + "," + refused() + ",unresolvable..invalid," +
                                                  at(shortReply)),
                           clock::systemWallNs, mono.fn()});
  const json::Object failure{{"ok", false}, {"error", clock::kNoServer}};
  EXPECT_EQ(check.check(), failure);
  mono.advance(59s);
  EXPECT_EQ(check.check(), failure);
  // At 59 s the cached failure is returned and neither responder is asked again, so there is still
  // one request each.
  EXPECT_EQ(kiss.requests() + shortReply.requests(), 2);
  mono.advance(2s);
  EXPECT_EQ(check.check(), failure);
  // Past 60 s every server is tried again, adding one request to each.
  EXPECT_EQ(kiss.requests() + shortReply.requests(), 4);
}

TEST(ClockCheck, CacheAgeIsMonotonicNotWallTime) {
  SntpResponder r;
  ManualMono mono;
  auto shift = std::make_shared<std::int64_t>(0);
  clock::ClockCheck check(
      {clock::parseServerList(at(r)), [shift] { return clock::systemWallNs() + *shift; }, mono.fn()});
  auto first = check.check();
  EXPECT_NEAR(intMember(first, "offset_ms"), 0, 5);
  *shift = -3600LL * 1'000'000'000;  // the PC clock set back an hour
  mono.advance(30s);
  // 30 s of monotonic time keeps the cached reply, even though wall time jumped.
  EXPECT_EQ(check.check(), first);
  EXPECT_EQ(r.requests(), 1);
  mono.advance(31s);
  auto fresh = check.check();
  EXPECT_EQ(r.requests(), 2);
  // The responder keeps the real time, so a PC clock an hour behind shows the server 3600000 ms
  // ahead.
  EXPECT_NEAR(intMember(fresh, "offset_ms"), 3'600'000, 5);
}

TEST(ClockCheck, StampsAcrossTheEraWrap) {
  // 2036-02-07 06:28:16 UTC is NTP second 2^32, where the 32-bit count starts again at zero.
  const std::int64_t wrap = 2085978496;
  const std::int64_t year = 31'556'952;  // seconds in a mean Gregorian year
  struct Case {
    std::int64_t pcSeconds;     // the PC's clock at the start, Unix seconds
    std::int64_t serverAheadS;  // the server's clock minus the PC's
  };
  // The cases straddle the wrap from both sides, reach 30 years either way, span 65 years starting
  // 60 years before the wrap, and sit a minute past it.
  const Case cases[] = {
      {wrap - 2, 3}, {wrap + 1, -3}, {wrap - 2, 30 * year}, {wrap + 1, -30 * year}, {wrap - 60 * year, 65 * year},
      {wrap + 60, 0},
  };
  for (const auto& c : cases) {
    auto start = Steady::now();
    // The PC clock starts at pcSeconds and advances with the steady clock. The responder builds
    // its own time from the same function.
    auto pc = [&] { return c.pcSeconds * 1'000'000'000 + (Steady::now() - start).count(); };
    SntpResponder r({.offsetMs = c.serverAheadS * 1000, .delayMs = 10, .clock = pc});
    clock::ClockCheck check({clock::parseServerList(at(r)), pc});
    auto reply = check.check();
    EXPECT_NEAR(intMember(reply, "offset_ms"), c.serverAheadS * 1000, 5)
        << c.pcSeconds << " " << c.serverAheadS << ": " << json::serialize(reply);
    // At least the responder's delay; the upper end only catches a wrap that went wrong, not a busy machine.
    EXPECT_GE(intMember(reply, "rtt_ms"), 9);
    EXPECT_LT(intMember(reply, "rtt_ms"), 1000);
  }
}

TEST(ClockCheck, StopEndsASilentExchange) {
  SntpResponder silent({.fault = SntpFault::Silent});
  clock::ClockCheck check({clock::parseServerList(at(silent) + "," + at(silent))});
  auto start = Steady::now();
  // The stop predicate turns true after 300 ms, long before the silent case's 1900 ms wait would
  // end.
  auto reply = check.check([start] { return Steady::now() - start > 300ms; });
  EXPECT_LT(Steady::now() - start, 1000ms);
  EXPECT_EQ(reply.at("ok"), json::Value(false));
  // The same responder is listed twice, so a single request means the second entry was never tried
  // after the stop.
  EXPECT_EQ(silent.requests(), 1);
}

TEST(ClockRoute, ParallelRequestsShareOneExchange) {
  // The 200 ms delay keeps the exchange running while all eight requests arrive.
  SntpResponder r({.offsetMs = -700, .delayMs = 200});
  api::Server server;
  server.b = bridge::newBridge({"127.0.0.1", 9, false, 300, ""});
  server.clock.configure({clock::parseServerList(at(r))});
  api::HttpServer http([&](api::Request& req) { return api::handle(server, req, api::routes()); });
  // Port 0 lets the system pick the port, which is read back through http.port().
  ASSERT_FALSE(http.listen({boost::asio::ip::address_v4::loopback(), 0}));
  http.start();
  std::vector<std::future<std::string>> replies;
  for (int i = 0; i < 8; ++i)
    replies.push_back(std::async(std::launch::async, [port = http.port()] {
      auto reply = test::request(port, "GET", "/time");
      return reply ? std::to_string(reply->status) + " " + reply->body : "no reply";
    }));
  std::vector<std::string> bodies;
  for (auto& f : replies) bodies.push_back(f.get());
  // Eight HTTP requests cause one SNTP request: they share the exchange or its cached result.
  EXPECT_EQ(r.requests(), 1);
  for (const auto& b : bodies) EXPECT_EQ(b, bodies[0]);
  // Each body starts with the three-digit status and a space, so the JSON begins at index 4.
  auto value = json::parseFirst(bodies[0].substr(4));
  ASSERT_TRUE(value && value->as<json::Object>()) << bodies[0];
  EXPECT_EQ(bodies[0].substr(0, 4), "200 ");
  // offset_ms is read as its number text and converted with stoll.
  EXPECT_NEAR(std::stoll(json::member(*value->as<json::Object>(), "offset_ms").as<json::NumText>()->text), -700, 5);
  http.shutdown(2000ms);
}

}  // namespace
