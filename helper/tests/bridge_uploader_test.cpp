// The PSK Reporter uploader on a fake clock: queueing, packet sizes, schedule, flush, cap, failures.
#include <gtest/gtest.h>

#include <set>

#include "bridge/psk.hpp"
#include "bridge_support.hpp"

using namespace ravik;
using namespace ravik::bridge;
using ravik::test::Bytes;
using Parsed = ravik::test::IpfixSummary;
constexpr auto parse = ravik::test::ipfixSummary;

namespace {

// Drives a PskReporter with a fake clock and a send callback, and records every packet that went
// out.
struct Harness {
  // Fake time in seconds, read by the reporter through Options::now. Tests move it by hand.
  double now = 1'700'000'000;
  std::vector<Bytes> sent;
  // Empty means the send succeeds. Otherwise this text is returned as the send error and nothing
  // is recorded.
  std::string failWith;
  // Counts every send attempt, failed ones included.
  int sends = 0;
  std::unique_ptr<PskReporter> psk;

  explicit Harness(double interval = 300, Endpoint to = {"127.0.0.1", 4739, {}}) {
    PskReporter::Options o;
    o.endpoint = std::move(to);
    o.interval = interval;
    o.now = [this] { return now; };
    o.send = [this](const Endpoint&, std::span<const std::uint8_t> b) {
      ++sends;
      if (failWith.empty()) sent.emplace_back(b.begin(), b.end());
      return failWith;
    };
    o.rid = 0xCAFE;
    // With jitter 10, the tests expect the first nextSend at start + interval + 10.
    o.jitter = 10;
    psk = std::make_unique<PskReporter>(std::move(o));
  }
  // A 25-byte record: 5-character call, 4-character locator.
  bool add(const std::string& call) { return psk->add({call, "JO62", "FT8", 14075000, -10, 1700000000}); }
  // Calls from every recorded packet, in send order.
  std::vector<std::string> allCalls() const {
    std::vector<std::string> calls;
    for (const auto& b : sent) {
      auto p = parse(b);
      calls.insert(calls.end(), p.calls.begin(), p.calls.end());
    }
    return calls;
  }
};

std::string call(int i) {
  char buf[16];
  // Q, the thousands digit, then three digits: 42 gives "Q0042" and 1234 gives "Q1234". Calls are
  // distinct for i below 10000.
  std::snprintf(buf, sizeof buf, "Q%d%03d", i / 1000 % 10, i % 1000);  // 5 characters
  return buf;
}

}  // namespace

TEST(BridgeUploader, RequeueAfter300Seconds) {
  Harness h;
  EXPECT_TRUE(h.add("Q1ABC"));
  h.now += 299;
  // The same call 299 s later is refused as a repeat.
  EXPECT_FALSE(h.add("Q1ABC"));
  h.now += 2;  // 301 s after the first
  EXPECT_TRUE(h.add("Q1ABC"));
  EXPECT_EQ(h.psk->counters().queued, 2u);
}

TEST(BridgeUploader, OverfullQueueSendsAtOnceAndKeepsTheSchedule) {
  Harness h;
  h.psk->setStation("Q2XYZ", "JO62qm");
  double next = h.psk->nextSend();
  EXPECT_EQ(next, h.now + 300 + 10);
  // 60 records of 25 bytes, 1500 bytes in all.
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(h.add(call(i)));
  EXPECT_EQ(txRecord({"Q1ABC", "JO62", "FT8", 1, 0, 0}).size(), 25u);
  h.now += 1;
  // A tick before nextSend still sends once a full packet's worth has queued.
  h.psk->tick(false);
  ASSERT_EQ(h.sent.size(), 1u);
  EXPECT_EQ(parse(h.sent[0]).calls.size(), 48u);  // 1200 bytes reached
  // Sending early does not move the schedule.
  EXPECT_EQ(h.psk->nextSend(), next);
  EXPECT_EQ(h.psk->counters().queued, 12u);
  h.psk->tick(false);  // 300 bytes wait for nextSend
  EXPECT_EQ(h.sent.size(), 1u);
  h.now = next;
  h.psk->tick(false);
  ASSERT_EQ(h.sent.size(), 2u);
  auto second = parse(h.sent[1]);
  EXPECT_EQ(second.calls.size(), 12u);
  // seq counts the records sent before this packet, here the 48 of the first one.
  EXPECT_EQ(second.seq, 48u);
  // After a scheduled send, the next one is a full interval away, without jitter.
  EXPECT_EQ(h.psk->nextSend(), h.now + 300);
  auto c = h.psk->counters();
  EXPECT_EQ(c.sent, 60u);
  // 300 equals nextSend minus now right after the send.
  EXPECT_EQ(c.next, 300);
}

TEST(BridgeUploader, TemplateSchedule) {
  Harness h;
  h.psk->setStation("Q2XYZ", "JO62qm");
  std::vector<bool> templates;
  auto one = [&h, &templates](int i) {
    h.add(call(i));
    h.psk->tick(true);
    templates.push_back(parse(h.sent.back()).templates);
  };
  for (int i = 0; i < 4; ++i) one(i);
  h.now += 3601;
  one(4);
  one(5);
  // Templates go with each of the first three packets and are then left out until more than an
  // hour has passed, when they are sent once more.
  EXPECT_EQ(templates, (std::vector<bool>{true, true, true, false, true, false}));
}

TEST(BridgeUploader, NextSendRules) {
  Harness h(60);  // raised to 300
  double start = h.now;
  EXPECT_EQ(h.psk->nextSend(), start + 300 + 10);
  h.now = start + 310;
  h.psk->tick(false);  // empty queue: the schedule moves on
  // The new time is now plus 300: 310 + 300.
  EXPECT_EQ(h.psk->nextSend(), start + 610);
  // Without own call or locator nothing is sent and the queue keeps growing.
  h.add("Q1ABC");
  h.psk->setStation("Q2XYZ", "");
  h.now = start + 700;
  h.psk->tick(false);
  h.psk->tick(true);
  EXPECT_EQ(h.sends, 0);
  // Due at 610 and ticked at 700, the schedule moves to 700 + 300, not 610 + 300, even though
  // nothing was sent.
  EXPECT_EQ(h.psk->nextSend(), start + 1000);
  h.add("Q1ABD");
  EXPECT_EQ(h.psk->counters().queued, 2u);
  // With the station known, a forced tick sends before nextSend.
  h.psk->setStation("Q2XYZ", "JO62qm");
  // tick(true) sends whatever is queued, regardless of nextSend.
  h.psk->tick(true);
  ASSERT_EQ(h.sent.size(), 1u);
  EXPECT_EQ(parse(h.sent[0]).calls, (std::vector<std::string>{"Q1ABC", "Q1ABD"}));
  EXPECT_EQ(parse(h.sent[0]).rid, 0xCAFEu);
  // A send resets nextSend to a full interval from now.
  EXPECT_EQ(h.psk->nextSend(), h.now + 300);
}

TEST(BridgeUploader, ForcedFlushDeliversEveryRecordOnceWithContiguousSeq) {
  Harness h;
  h.psk->setStation("Q2XYZ", "JO62qm");
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(h.add(call(i)));
  h.psk->tick(true);
  EXPECT_EQ(h.psk->counters().queued, 0u);
  std::uint32_t seq = 0;
  std::multiset<std::string> seen;
  for (const auto& b : h.sent) {
    // 1472 is the UDP payload that fits a 1500-byte Ethernet frame after 20 bytes of IPv4 header
    // and 8 of UDP header.
    ASSERT_LE(b.size(), 1472u);
    auto p = parse(b);
    // Each packet's seq equals the number of records in all packets before it, so there is no gap
    // and no overlap.
    EXPECT_EQ(p.seq, seq);
    seq += std::uint32_t(p.calls.size());
    seen.insert(p.calls.begin(), p.calls.end());
  }
  EXPECT_EQ(seq, 5000u);
  for (int i = 0; i < 5000; ++i) EXPECT_EQ(seen.count(call(i)), 1u) << call(i);
}

TEST(BridgeUploader, QueueCapDropsTheOldestAndWarnsOncePerEpisode) {
  Harness h;
  h.psk->setStation("Q2XYZ", "JO62qm");
  testing::internal::CaptureStdout();
  // These calls are distinct and have an empty locator, so none is refused as a repeat. The five
  // beyond 10000 push out the oldest.
  for (int i = 0; i < 10005; ++i) h.psk->add({"C" + std::to_string(i), "", "FT8", 14075000, 0, 0});
  EXPECT_EQ(h.psk->counters().queued, 10000u);
  h.psk->tick(true);
  // X1 goes into the drained queue without overflowing it, so it must not warn.
  h.psk->add({"X1", "", "FT8", 14075000, 0, 0});
  std::string out = testing::internal::GetCapturedStdout();
  const std::string warning = "PSKReporter: Warteschlange voll – älteste Meldungen verworfen";
  // find and rfind agree only if the warning appears exactly once.
  EXPECT_EQ(out.find(warning), out.rfind(warning));
  EXPECT_NE(out.find(warning), std::string::npos);
  auto calls = h.allCalls();
  ASSERT_EQ(calls.size(), 10000u);
  EXPECT_EQ(calls.front(), "C5");  // C0…C4 were dropped
  // A new episode after the queue drained warns again.
  testing::internal::CaptureStdout();
  // With X1 still queued, 10001 more make 10002, which is over the cap again.
  for (int i = 0; i < 10001; ++i) h.psk->add({"D" + std::to_string(i), "", "FT8", 14075000, 0, 0});
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(warning), std::string::npos);
}

TEST(BridgeUploader, OldCallsArePruned) {
  Harness h;
  for (int i = 0; i < 100; ++i) h.add(call(i));
  EXPECT_EQ(h.psk->seenCount(), 100u);
  h.now += 301;
  h.add("Q9ZZZ");
  // Calls older than the 300 s window are pruned when the next add arrives.
  EXPECT_EQ(h.psk->seenCount(), 1u);
}

TEST(BridgeUploader, SendFailureIsKeptAndLoggedAndTheRecordsAreGone) {
  Harness h;
  h.psk->setStation("Q2XYZ", "JO62qm");
  h.add("Q1ABC");
  // The failure applies to the next send, which still takes the record already queued.
  h.failWith = "Netzwerk nicht erreichbar";
  testing::internal::CaptureStdout();
  h.psk->tick(true);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("PSKReporter: Senden fehlgeschlagen: Netzwerk nicht erreichbar"), std::string::npos);
  auto c = h.psk->counters();
  EXPECT_EQ(c.error, "Netzwerk nicht erreichbar");
  // The failed packet's records are not put back in the queue.
  EXPECT_EQ(c.queued, 0u);
  EXPECT_EQ(c.sent, 0u);
  h.failWith.clear();
  h.now += 301;
  h.add("Q1ABC");
  testing::internal::CaptureStdout();
  h.psk->tick(true);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("PSKReporter: 1 Spots gesendet ("), std::string::npos) << out;
  EXPECT_NE(out.find(" Bytes) an 127.0.0.1:4739"), std::string::npos) << out;
  c = h.psk->counters();
  // A successful send clears the stored error.
  EXPECT_EQ(c.error, "");
  EXPECT_EQ(c.sent, 1u);
  EXPECT_EQ(parse(h.sent.at(0)).seq, 1u);  // the lost record still counts in seq
}

TEST(BridgeUploader, EndpointChoice) {
  struct Case {
    bool test;
    std::string value;
    std::string host;
    int port;  // 0: unusable
  };
  // With test set and no value, the port is 14739. A value replaces both defaults. Hosts may be
  // names or bracketed IPv6. Ports must be fully numeric and from 1 to 65535. An unbracketed IPv6
  // address with a port is rejected.
  const Case cases[] = {
      {false, "", "report.pskreporter.info", 4739},
      {true, "", "report.pskreporter.info", 14739},
      {true, "127.0.0.1:5000", "127.0.0.1", 5000},
      {false, "[::1]:4739", "::1", 4739},
      {false, "localhost:65535", "localhost", 65535},
      {false, "127.0.0.1", "", 0},
      {false, "127.0.0.1:", "", 0},
      {false, "127.0.0.1:0", "", 0},
      {false, "127.0.0.1:65536", "", 0},
      {false, "127.0.0.1:-1", "", 0},
      {false, "127.0.0.1:47x", "", 0},
      {false, ":4739", "", 0},
      {false, "::1:4739", "", 0},
  };
  for (const auto& c : cases) {
    Endpoint e = pskEndpoint(c.test, c.value);
    if (c.port) {
      EXPECT_EQ(e.host, c.host) << c.value;
      EXPECT_EQ(e.port, c.port) << c.value;
      EXPECT_EQ(e.error, "") << c.value;
    } else {
      EXPECT_EQ(e.error, "RAVIK_PSK_ADDR ungültig: " + c.value) << c.value;
      // For an unusable address, text() still gives back the raw value.
      EXPECT_EQ(e.text(), c.value);
    }
  }
}

TEST(BridgeUploader, UnusableAddressFailsEverySendWithoutSending) {
  // The endpoint carries its error, so every send fails before the callback is reached.
  Harness h(300, pskEndpoint(false, "127.0.0.1"));
  h.psk->setStation("Q2XYZ", "JO62qm");
  h.add("Q1ABC");
  testing::internal::CaptureStdout();
  h.psk->tick(true);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(h.sends, 0);
  EXPECT_EQ(h.psk->counters().error, "RAVIK_PSK_ADDR ungültig: 127.0.0.1");
  EXPECT_NE(out.find("PSKReporter: Senden fehlgeschlagen: RAVIK_PSK_ADDR ungültig: 127.0.0.1"), std::string::npos);
}
