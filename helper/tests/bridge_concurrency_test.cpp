// Handlers, the timer and the stop share the bridge from several threads, as in the helper; built a
// second time under ThreadSanitizer (bridge_tsan_tests) with the lock-order checks on.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>

#include "bridge/bridge.hpp"
#include "bridge_support.hpp"
#include "json/rules.hpp"

using namespace std::chrono_literals;
using namespace ravik;
using namespace ravik::test;

TEST(BridgeConcurrency, HandlersTimerAndStopShareTheBridge) {
  // 8 threads of 150 posts with 4 spots each give 4800 spots. Every count checked at the end must
  // equal that total.
  constexpr int kThreads = 8, kPosts = 150, kSpots = 4;
  UdpReceiver gt, psk;
  // The clock is atomic because the timer thread advances it while the bridge reads it through the
  // lambda from the handler threads.
  std::atomic<double> clock{1'700'000'000};
  bridge::Config config{"127.0.0.1", gt.port(), false, 300, "127.0.0.1:" + std::to_string(psk.port())};
  auto b = bridge::newBridge(config, [&clock] { return clock.load(); });
  // Every bridge call except the uploader's tick goes under this server-ranked mutex. The death
  // test in the state tests shows that info without it aborts, and so does a tick inside it.
  bridge::RankedMutex mu(bridge::kServerLockRank);

  std::atomic<bool> done{false};
  std::thread timer([&] {
    while (!done) {
      {
        std::lock_guard lock(mu);
        b->gtSend(b->heartbeat());
      }
      // The tick runs outside mu, since ticking while holding the server's mu fails the lock-order
      // check.
      b->uploader().tick(false);
      clock = clock.load() + 1;  // the queue goes out whenever it passes 1200 bytes
      std::this_thread::sleep_for(1ms);
    }
  });
  std::vector<std::thread> handlers;
  for (int t = 0; t < kThreads; ++t) {
    handlers.emplace_back([&, t] {
      for (int k = 0; k < kPosts; ++k) {
        std::string list;
        for (int j = 0; j < kSpots; ++j) {
          // n runs from 0 to 4799, one value per spot. The call is Q, then n%10, then three
          // letters from n/10, n/260 and n/6760; for example, n = 1234 gives Q4TEA. Below 6760 no
          // two n share a call.
          int n = (t * kPosts + k) * kSpots + j;
          if (j) list += ",";
          list += R"({"df":700,"snr":-5,"msg":"CQ Q)" + std::to_string(n % 10) + char('A' + n / 10 % 26) +
                  char('A' + n / 260 % 26) + char('A' + n / 6760 % 26) + R"( JO62"})";
        }
        auto body = json::parseFirst(R"({"call":"Q2XYZ","grid":"JO62","dial":14074000,"psk":true,"cat":true,"spots":[)" +
                                     list + "]}");
        // Only the bridge calls are locked. Building and parsing the body happen outside mu, so
        // the threads overlap there.
        std::lock_guard lock(mu);
        b->spots(*body->as<json::Object>());
        b->info();
      }
    });
  }
  for (auto& h : handlers) h.join();
  // This forced flush races the timer's tick(false), as the stop does in the helper. Afterwards
  // nothing may stay queued.
  b->uploader().tick(true);  // the stop's flush while the timer still ticks
  done = true;
  timer.join();

  json::Object info;
  {
    std::lock_guard lock(mu);
    info = b->info();
  }
  const int total = kThreads * kPosts * kSpots;
  EXPECT_EQ(json::num(json::member(info, "gtSent"), -1), total);
  EXPECT_EQ(json::num(json::member(info, "pskSent"), -1), total);
  EXPECT_EQ(json::num(json::member(info, "pskQueued"), -1), 0);
  std::size_t decodes = 0;
  ASSERT_TRUE(gt.waitFor(std::size_t(total), 5s));
  // Bytes 8 to 11 hold the datagram type. Only type 2 is counted, so heartbeats and status
  // datagrams are left out.
  for (const auto& d : gt.all()) decodes += beAt(d.bytes, 8, 4) == 2;
  EXPECT_EQ(decodes, std::size_t(total));
  // The psk receiver is not waited on by count, so this pause lets the last packets land.
  std::this_thread::sleep_for(100ms);
  // Packets are keyed by their sequence number, so arrival order does not matter. Each packet's
  // number must equal the count of records sent before it.
  std::map<std::uint32_t, IpfixSummary> bySeq;
  for (const auto& d : psk.all()) {
    auto s = ipfixSummary(d.bytes);
    bySeq[s.seq] = s;
  }
  std::uint32_t seq = 0;
  std::set<std::string> calls;
  for (const auto& [first, s] : bySeq) {
    EXPECT_EQ(first, seq);
    seq += std::uint32_t(s.calls.size());
    calls.insert(s.calls.begin(), s.calls.end());
  }
  EXPECT_EQ(seq, std::uint32_t(total));
  // One entry per call in the set means no spot was lost and none was reported twice.
  EXPECT_EQ(calls.size(), std::size_t(total));
}
