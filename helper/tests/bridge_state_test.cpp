// The bridge's intake of status and spots, on a fake clock with GridTracker and PSK Reporter captured.
#include <gtest/gtest.h>

#include "bridge/calls.hpp"
#include "bridge/spot_bridge.hpp"
#include "bridge_support.hpp"
#include "json/rules.hpp"

using namespace ravik;
using namespace ravik::bridge;
using ravik::test::Bytes;

namespace {

// Uses at(), so a datagram too short for the offset throws instead of reading past its end.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b.at(at)) << 24 | b.at(at + 1) << 16 | b.at(at + 2) << 8 | b.at(at + 3);
}

// The bridge is wired to a fake clock and to capture sends, with both outputs collected in memory.
// The helpers take the server-ranked mu around each bridge call, as the helper does.
struct Harness {
  double now = 1'700'000'000;
  std::vector<Bytes> gt;  // datagrams sent to GridTracker
  std::vector<Bytes> psk;
  // One entry is consumed per GridTracker send, front first. A non-empty entry fails that send and
  // records nothing. Once the list is empty, every send succeeds.
  std::vector<std::string> gtErrors;  // what the next GridTracker sends fail with ("" sends)
  std::unique_ptr<SpotBridge> b;
  RankedMutex mu{kServerLockRank};

  Harness() {
    PskReporter::Options p;
    p.endpoint = {"127.0.0.1", 4739, {}};
    p.now = [this] { return now; };
    // PSK sends always succeed, because an empty string is returned as the result.
    p.send = [this](const Endpoint&, std::span<const std::uint8_t> bytes) {
      psk.emplace_back(bytes.begin(), bytes.end());
      return std::string();
    };
    SpotBridge::Options o;
    o.gtHost = "127.0.0.1";
    o.gtPort = 2237;
    // Both the bridge and the reporter read the same now, so advancing h.now moves both.
    o.now = p.now;
    o.send = [this](std::span<const std::uint8_t> bytes) {
      std::string error;
      if (!gtErrors.empty()) {
        error = gtErrors.front();
        gtErrors.erase(gtErrors.begin());
      }
      if (error.empty()) gt.emplace_back(bytes.begin(), bytes.end());
      return error;
    };
    o.psk = std::make_unique<PskReporter>(std::move(p));
    b = std::make_unique<SpotBridge>(std::move(o));
  }
  static json::Object body(const std::string& text) {
    auto v = json::parseFirst(text);
    EXPECT_TRUE(v && v->is<json::Object>()) << text;
    return *v->as<json::Object>();
  }
  void status(const std::string& text) {
    std::lock_guard lock(mu);
    b->updateStatus(body(text));
  }
  int spots(const std::string& text) {
    std::lock_guard lock(mu);
    return b->spots(body(text));
  }
  json::Object info() {
    std::lock_guard lock(mu);
    return b->info();
  }
  // Datagrams of one WSJT-X type sent so far.
  std::vector<Bytes> ofType(std::uint32_t type) const {
    std::vector<Bytes> out;
    for (const auto& d : gt)
      if (be32(d, 8) == type) out.push_back(d);
    return out;
  }
  // Reads the dial from the newest type-1 datagram as a big-endian 64-bit value at byte 25.
  std::uint64_t lastDial() const {
    auto s = ofType(1);
    const Bytes& d = s.back();
    return std::uint64_t(be32(d, 25)) << 32 | be32(d, 29);
  }
};

// The station fields have no braces, so spotsBody can append further members and the spots list.
const std::string kStation = R"("call":"Q2XYZ","grid":"jo62qm","dial":14074000,"mode":"FT8","decoding":true)";

// For example, extra "\"psk\":true" and list "[]" give {station fields,"psk":true,"spots":[]}.
std::string spotsBody(const std::string& extra, const std::string& list) {
  return "{" + kStation + "," + extra + R"(,"spots":)" + list + "}";
}

}  // namespace

TEST(BridgeState, CallsLocatorsAndSenders) {
  struct Case {
    std::string text;
    bool call, grid;
  };
  // JO62QZ counts as a call, not a locator. Lowercase calls are rejected while lowercase locators
  // pass, and RR73 is neither.
  const Case words[] = {
      {"Q1ABC", true, false}, {"DL1ABC/P", true, false}, {"PA/Q1ABC", true, false}, {"Q1ABC/QRP", true, false},
      {"3DA0XYZ", true, false}, {"CQ", false, false},    {"DX", false, false},      {"<Q2XYZ>", false, false},
      {"q1abc", false, false},  {"ABCDE", false, false}, {"", false, false},        {"JO62", false, true},
      {"jo62qm", false, true},  {"RR73", false, false},  {"rr73", false, false},    {"XX99", false, false},
      {"JO62QZ", true, false}, {"JO6", false, false},   {"-12", false, false},     {"Q1ÄBC", false, false},
  };
  for (const auto& w : words) {
    EXPECT_EQ(isCall(w.text), w.call) << w.text;
    EXPECT_EQ(isGrid(w.text), w.grid) << w.text;
  }
  struct Sender {
    std::string msg, call, grid;  // call "" = no sender
  };
  // After CQ and any modifier the next call is the sender. In a directed message it is the second
  // word. A bracketed call, a lone word or a message without a call gives no sender.
  const Sender senders[] = {
      {"CQ DX Q1ABC JO62", "Q1ABC", "JO62"},
      {"CQ Q1ABC", "Q1ABC", ""},
      {"cq q1abc jo62", "Q1ABC", "JO62"},
      {"CQ_EU Q1ABC JO62", "Q1ABC", "JO62"},
      {"CQ POTA Q1ABC RR73", "Q1ABC", ""},
      {"Q2XYZ Q1ABC RR73", "Q1ABC", ""},
      {"Q2XYZ Q1ABC JO62", "Q1ABC", "JO62"},
      {"Q2XYZ Q1ABC -12", "Q1ABC", ""},
      {"  Q2XYZ\tQ1ABC  ", "Q1ABC", ""},
      {"Q1ABC <Q2XYZ> -12", "", ""},
      {"", "", ""},
      {"CQ", "", ""},
      {"CQ DX", "", ""},
      {"Q1ABC", "", ""},
      {"TNX 73 GL", "", ""},
  };
  for (const auto& s : senders) {
    auto got = senderOf(s.msg);
    EXPECT_EQ(got.has_value(), !s.call.empty()) << s.msg;
    if (got && !s.call.empty()) {
      EXPECT_EQ(got->call, s.call) << s.msg;
      EXPECT_EQ(got->grid, s.grid) << s.msg;
    }
  }
}

// The first status goes out at once. The same body at +10 s and +15 s sends nothing, at +16 s it
// is sent again, and a mode change sends immediately.
TEST(BridgeState, StatusIsSentOnChangeAndAfter15Seconds) {
  Harness h;
  std::string body = "{" + kStation + "}";
  h.status(body);
  h.now += 10;
  h.status(body);
  h.now += 5;  // 15 s after the first: not yet
  h.status(body);
  EXPECT_EQ(h.ofType(1).size(), 1u);
  h.now += 1;
  h.status(body);
  EXPECT_EQ(h.ofType(1).size(), 2u);
  h.status(R"({"call":"Q2XYZ","grid":"jo62qm","dial":14074000,"mode":"FT4","decoding":true})");
  EXPECT_EQ(h.ofType(1).size(), 3u);
  // The same values in other JSON kinds are no change.
  h.status(R"({"call":"Q2XYZ","grid":"JO62qm","dial":14074000.0,"mode":"FT4","decoding":1})");
  EXPECT_EQ(h.ofType(1).size(), 3u);
}

TEST(BridgeState, StatusFields) {
  Harness h;
  // The call is trimmed, uppercased and cut to 12 characters. The grid's first four characters are
  // uppercased and the rest lowercased. The dial string "14.074e6" becomes 14074000 and the mode
  // is uppercased.
  h.status(R"({"call":"  dä1abcdefghijklmn ","grid":" jo62QM ","dial":"14.074e6","mode":"ft4"})");
  const Status& st = h.b->status();
  EXPECT_EQ(st.Call, "DÄ1ABCDEFGHI");  // 12 characters, 13 bytes
  EXPECT_EQ(st.Grid, "JO62qm");
  EXPECT_EQ(st.Dial, 14074000);
  EXPECT_EQ(st.Mode, "FT4");
  // A post without dial keeps the dial; one without gt keeps GridTracker on.
  h.status(R"({"call":"Q2XYZ","grid":"RR73"})");
  EXPECT_EQ(st.Dial, 14074000);
  EXPECT_EQ(h.lastDial(), 14074000u);
  EXPECT_EQ(st.Grid, "");
  EXPECT_TRUE(json::truthy(st.GT));
  struct Case {
    std::string dial;
    std::int64_t want;
  };
  // Non-numbers, NaN and overflow give 0. -1 stays -1, fractions are truncated, 1e300 is clamped
  // to 9e18 and true counts as 1.
  const Case dials[] = {{"\"nan\"", 0}, {"1e999", 0}, {"[14074000]", 0}, {"{}", 0}, {"-1", -1},
                        {"7074000.9", 7074000}, {"1e300", 9'000'000'000'000'000'000}, {"true", 1}};
  for (const auto& c : dials) {
    h.status(R"({"dial":)" + c.dial + "}");
    EXPECT_EQ(st.Dial, c.want) << c.dial;
  }
  // The last dial sent, from "true", is 1. A negative dial goes out as 0 and queues no spots.
  EXPECT_EQ(h.lastDial(), 1u);
  h.status(R"({"dial":-1})");
  EXPECT_EQ(h.lastDial(), 0u);
  EXPECT_EQ(h.spots(R"({"dial":-1,"psk":true,"cat":true,"spots":[{"msg":"CQ Q1ABC JO62"}]})"), 0);
}

TEST(BridgeState, SpotsForwardAndQueueTheRightSenders) {
  Harness h;
  // The list holds three spot objects and four non-objects, and the second spot is from the own
  // call Q2XYZ.
  std::string list = R"([{"ms":1000,"slot":1700000000,"snr":-12,"df":1234,"msg":"CQ DX Q1ABC JO62"},
      {"msg":"CQ Q2XYZ JO62"}, 7, "text", null, [1], {"msg":"Q2XYZ Q3DEF RR73","snr":5,"df":500}])";
  // Three decodes are forwarded, but only Q1ABC and Q3DEF are queued, so 2 is returned.
  EXPECT_EQ(h.spots(spotsBody(R"("psk":true,"cat":true)", list)), 2);  // not the own call
  auto info = h.info();
  EXPECT_EQ(json::pyStr(json::member(info, "gtSent")), "3");  // non-objects are skipped
  EXPECT_EQ(h.ofType(2).size(), 3u);
  EXPECT_EQ(json::num(json::member(info, "pskQueued"), -1), 2);
  // cat false or psk false: forwarded, never queued.
  h.now += 400;
  EXPECT_EQ(h.spots(spotsBody(R"("psk":true,"cat":false)", list)), 0);
  EXPECT_EQ(h.spots(spotsBody(R"("psk":false,"cat":true)", list)), 0);
  // The two posts forward three more decodes each, making 9 in total.
  EXPECT_EQ(h.ofType(2).size(), 9u);
  // spots that is no list still updates the status.
  EXPECT_EQ(h.spots(R"({"dial":7074000,"spots":{"msg":"CQ Q1ABC"}})"), 0);
  EXPECT_EQ(h.b->status().Dial, 7074000);
  EXPECT_EQ(h.ofType(2).size(), 9u);

  // The forced tick sends everything queued as one packet.
  h.b->uploader().tick(true);
  ASSERT_EQ(h.psk.size(), 1u);
  // Q1ABC: 14074000 + 1234 Hz, SNR -12, the cycle's slot; Q3DEF: +500 Hz, time now.
  std::string packet(h.psk[0].begin(), h.psk[0].end());
  using namespace std::string_literals;
  // The 25 bytes are laid out as in the offset comment of the next test: the length-prefixed call,
  // 4 bytes of frequency, 1 byte of SNR, the length-prefixed mode, 1 source byte, the
  // length-prefixed locator and a 4-byte time.
  auto q1 = "\x05Q1ABC" "\x00\xD6\xC5\x62" "\xF4" "\x03" "FT8" "\x01" "\x04" "JO62" "\x65\x53\xF1\x00"s;
  EXPECT_EQ(q1.size(), 25u);
  EXPECT_NE(packet.find(q1), std::string::npos);
  EXPECT_NE(packet.find("\x05Q3DEF"), std::string::npos);
}

TEST(BridgeState, FrequencyAndSlotOutsideU32) {
  Harness h;
  h.psk.clear();
  struct Case {
    std::string dial, df, slot;
    bool queued;
    std::uint32_t time;  // when queued
  };
  const double now = h.now;
  // dial + df must fit 32 bits: 4294967000 + 295 = 4294967295 is queued, +296 is not. A sum of 1
  // is queued, 0 is not. A slot outside 32 bits or NaN falls back to the current time.
  const Case cases[] = {
      {"4294967000", "295", "1700000000", true, 1700000000},
      {"4294967000", "296", "1700000000", false, 0},
      {"14074000", "-14073999", "1700000000", true, 1700000000},
      {"14074000", "-14074000", "1700000000", false, 0},
      {"14074000", "1e300", "1700000000", false, 0},
      {"14074000", "1000", "-1", true, std::uint32_t(now)},
      {"14074000", "1000", "4294967296", true, std::uint32_t(now)},
      {"14074000", "1000", "\"nan\"", true, std::uint32_t(now)},
      {"14074000", "1000", "4294967295", true, 4294967295u},
  };
  int i = 0;
  for (const auto& c : cases) {
    // Each case gets its own call, Q0ABC, Q1ABC and so on, so find locates this case's record in
    // the packet.
    std::string call = "Q" + std::to_string(i++) + "ABC";
    std::string body = R"({"call":"Q2XYZ","grid":"JO62","psk":true,"cat":true,"dial":)" + c.dial +
                       R"(,"spots":[{"df":)" + c.df + R"(,"slot":)" + c.slot + R"(,"msg":"CQ )" + call + R"("}]})";
    EXPECT_EQ(h.spots(body), c.queued ? 1 : 0) << body;
    if (!c.queued) continue;
    h.b->uploader().tick(true);
    ASSERT_FALSE(h.psk.empty());
    const Bytes& p = h.psk.back();
    std::string s(p.begin(), p.end());
    auto at = s.find(char(call.size()) + call);
    ASSERT_NE(at, std::string::npos);
    std::size_t t = at + 1 + call.size() + 4 + 1 + 4 + 1 + 1;  // call, freq, snr, mode, source, empty locator
    EXPECT_EQ(be32(p, t), c.time) << body;
  }
}

TEST(BridgeState, MessagesAreValidUtf8AndBounded) {
  Harness h;
  // The first message carries a raw 0xFF byte, and the second is 300 bytes long.
  std::string bad = "{" + kStation + ",\"spots\":[{\"msg\":\"CQ \xFF Q1ABC\"}, {\"msg\":\"" + std::string(300, 'A') + "\"}]}";
  auto v = json::parseFirst(bad);
  ASSERT_TRUE(v.has_value());
  {
    std::lock_guard lock(h.mu);
    h.b->spots(*v->as<json::Object>());
  }
  auto decodes = h.ofType(2);
  ASSERT_EQ(decodes.size(), 2u);
  std::string first(decodes[0].begin(), decodes[0].end());
  EXPECT_NE(first.find("CQ \xEF\xBF\xBD Q1ABC"), std::string::npos);
  EXPECT_EQ(first.find('\xFF'), std::string::npos);
  // The long message is cut to 256 bytes. The datagram size grows byte for byte with the message,
  // hence 73 - 16 + 256.
  EXPECT_EQ(decodes[1].size(), 73u - 16 + 256);

  // Unpaired surrogate escapes become U+FFFD too; a proper pair stays.
  struct Case {
    std::string escaped, sent;
  };
  // The cases are a lone high escape, a reversed pair, a proper pair with a literal backslash
  // sequence kept as text, and a high escape followed by a non-surrogate.
  const Case cases[] = {
      {R"(CQ \ud800 Q1ABC)", "CQ \xEF\xBF\xBD Q1ABC"},
      {R"(\udc00\ud800)", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"(\ud83d\ude00 \\ud800)", "\xF0\x9F\x98\x80 \\ud800"},
      {R"(\ud800\u0041)", "\xEF\xBF\xBD" "A"},
  };
  for (const auto& c : cases) {
    auto body = json::parseFirst(R"({"spots":[{"msg":")" + c.escaped + R"("}]})");
    ASSERT_TRUE(body.has_value()) << c.escaped;
    std::lock_guard lock(h.mu);
    h.b->spots(*body->as<json::Object>());
    const Bytes d = h.ofType(2).back();
    // The message text starts at byte 55, after its 4-byte length at byte 51, and the datagram
    // ends in two more bytes.
    EXPECT_EQ(std::string(d.begin() + 55, d.end() - 2), c.sent) << c.escaped;
  }
}

TEST(BridgeState, GridTrackerWarningOnceAndRearmed) {
  Harness h;
  const std::string warning = "GridTracker nicht erreichbar (127.0.0.1:2237): kein UDP-Socket. Läuft GridTracker 2?";
  // Three failures print the warning once. The success rearms it, so the fifth failure prints it
  // again, making two.
  h.gtErrors = {"kein UDP-Socket", "kein UDP-Socket", "kein UDP-Socket", "", "kein UDP-Socket"};
  testing::internal::CaptureStdout();
  for (int i = 0; i < 5; ++i) {
    std::lock_guard lock(h.mu);
    h.b->gtSend(h.b->heartbeat());
  }
  std::string out = testing::internal::GetCapturedStdout();
  std::size_t count = 0;
  for (auto at = out.find(warning); at != std::string::npos; at = out.find(warning, at + 1)) ++count;
  EXPECT_EQ(count, 2u) << out;
  // Failed GridTracker sends never turn the reply's ok to false.
  EXPECT_EQ(json::member(h.info(), "ok"), json::Value(true));
  // With GT off nothing goes out, not even heartbeats.
  h.status(R"({"gt":false})");
  std::size_t before = h.gt.size();
  {
    std::lock_guard lock(h.mu);
    h.b->gtSend(h.b->heartbeat());
  }
  EXPECT_EQ(h.gt.size(), before);
}

TEST(BridgeState, InfoHasNineMembers) {
  Harness h;
  auto info = h.info();
  // A fresh bridge reports nine members with their starting values.
  EXPECT_EQ(json::serialize(info),
            R"({"gt":"127.0.0.1:2237","gtSent":0,"ok":true,"psk":"127.0.0.1:4739","pskError":"","pskNext":300,)"
            R"("pskQueued":0,"pskSent":0,"version":"2.0"})");
}

#ifndef NDEBUG
TEST(BridgeStateDeathTest, LockOrderIsChecked) {
  // The threadsafe style runs each death statement in a freshly started copy of the test binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Taking the server rank while holding the uploader rank must abort with a lock-order message.
  EXPECT_DEATH(
      {
        RankedMutex uploader(kUploaderLockRank);
        RankedMutex server(kServerLockRank);
        std::lock_guard a(uploader);
        std::lock_guard b(server);
      },
      "lock order");
  Harness h;
  // Ticking the uploader while holding the server's mu aborts, and calling info without that mu
  // aborts too.
  EXPECT_DEATH(
      {
        std::lock_guard lock(h.mu);
        h.b->uploader().tick(false);
      },
      "outside the server's mu");
  EXPECT_DEATH(h.b->info(), "without the server's mu");
}
#endif
