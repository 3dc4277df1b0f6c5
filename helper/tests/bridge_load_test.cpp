// Many clients posting spots at once against the helper binary: nothing lost, nothing twice,
// heartbeats on time, memory bounded. RAVIK_LOAD_SECONDS sets the posting time (default 30).
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>

#include "bridge_support.hpp"
#include "json/rules.hpp"
#include "tests/support/helper_process.hpp"
#include "tests/support/raw_http.hpp"

using namespace std::chrono_literals;
using namespace ravik;
using namespace ravik::test;

namespace {

// There are 200 concurrent clients, each keeping its own connection.
constexpr int kClients = 200;
// Spots cycle through 3000 distinct calls, so each call is posted many times, but PSK Reporter
// must see each one only once.
constexpr int kPool = 3000;
constexpr int kSpotsPerPost = 4;

// The digit is i%10, then three letters from i/10 with the lowest place first. For example, 0
// gives Q0AAA and 1234 gives Q4TEA. All 3000 pool values are distinct.
std::string poolCall(int i) {
  std::string c = "Q" + std::to_string(i % 10);
  int n = i / 10;
  for (int k = 0; k < 3; ++k, n /= 26) c += char('A' + n % 26);
  return c;
}

// Returns the peak resident size in kB from /proc/<pid>/status, or -1 when the VmHWM line is
// absent.
long vmHwmKb(pid_t pid) {
  std::istringstream in(readText("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return -1;
}

// The request is written by hand so that one connection can carry many posts in a row.
std::string post(const std::string& body) {
  return "POST /spots HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

TEST(BridgeLoad, ParallelSpotsArriveOnceEach) {
  double seconds = 30;
  if (const char* s = std::getenv("RAVIK_LOAD_SECONDS")) seconds = std::atof(s);
  auto testStart = std::chrono::steady_clock::now();
  UdpReceiver gt, psk;
  auto port = freePort();
  HelperProcess h({"--no-browser", "--port", std::to_string(port), "--gt-port", std::to_string(gt.port())},
                  {.env = {{"RAVIK_PSK_ADDR", "127.0.0.1:" + std::to_string(psk.port())}}});
  ASSERT_TRUE(h.waitFor("Fenster", 10s)) << h.output();

  // next numbers every spot across all clients. bad counts failed or non-200 replies and
  // exceptions.
  std::atomic<int> next{0}, bad{0}, posts{0};
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      std::unique_ptr<RawConnection> conn;
      // Clients post until the shared deadline, so the number of spots depends on speed. It is
      // checked afterwards rather than fixed.
      for (int k = 0; std::chrono::steady_clock::now() < end; ++k) {
        std::string list;
        for (int j = 0; j < kSpotsPerPost; ++j) {
          int n = next++;
          if (j) list += ",";
          // The message ends in client, post and spot index, so every decode text is unique even
          // though calls repeat.
          list += R"({"ms":1000,"snr":-10,"df":)" + std::to_string(500 + j) + R"(,"msg":"CQ )" + poolCall(n % kPool) +
                  " JO62 " + std::to_string(c) + "-" + std::to_string(k) + "-" + std::to_string(j) + "\"}";
        }
        std::string body = R"({"call":"Q2XYZ","grid":"JO62qm","dial":14074000,"mode":"FT8","decoding":true,)"
                           R"("gt":true,"psk":true,"cat":true,"spots":[)" + list + "]}";
        try {
          // The connection is opened lazily and reopened after the server closes it or a send
          // throws.
          if (!conn) conn = std::make_unique<RawConnection>(port);
          conn->send(post(body));
          auto reply = conn->read();
          if (!reply || reply->status != 200) ++bad;
          if (!reply || reply->closedAfter) conn.reset();
        } catch (const std::exception&) {
          ++bad;
          conn.reset();
        }
        ++posts;
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(bad.load(), 0);
  // At least 3000 spots are needed so that every pool call appears. Otherwise the per-call count
  // below would fail.
  ASSERT_GE(next.load(), kPool) << "too few posts to use every pool call";

  auto info = request(port, "GET", "/status");
  ASSERT_TRUE(info && info->status == 200);
  auto v = json::parseFirst(info->body);
  long gtSent = long(json::num(json::member(*v->as<json::Object>(), "gtSent"), -1));
  // Every spot posted must have been forwarded to GridTracker.
  EXPECT_EQ(gtSent, long(next.load()));
  long hwm = vmHwmKb(h.pid());
  EXPECT_GT(hwm, 0);
#ifndef __SANITIZE_ADDRESS__  // shadow memory and the freed-block quarantine dwarf the helper's own use
  // The helper's peak memory must stay under 64 MB.
  EXPECT_LT(hwm, 64 * 1024) << "VmHWM in kB";
#endif

  ASSERT_TRUE(request(port, "POST", "/shutdown", "{}"));
  ASSERT_EQ(h.waitExit(10s), 0) << h.output();
  std::this_thread::sleep_for(200ms);
  // Datagrams lost in the kernel would make the counts below meaningless, so any drop aborts the
  // test.
  ASSERT_EQ(gt.drops(), 0) << "the kernel dropped datagrams: the run is void";
  ASSERT_EQ(psk.drops(), 0) << "the kernel dropped datagrams: the run is void";

  // GridTracker: every decode once; heartbeats no more than 17 s apart.
  std::set<std::string> messages;
  std::size_t decodes = 0;
  std::vector<std::chrono::steady_clock::time_point> beats;
  for (const auto& d : gt.all()) {
    // Type 0 is a heartbeat and type 2 a decode. Other types are skipped.
    auto type = beAt(d.bytes, 8, 4);
    if (type == 0) beats.push_back(d.at);
    if (type != 2) continue;
    ++decodes;
    std::size_t at = 51;  // the message's length field
    auto n = beAt(d.bytes, at, 4);
    // The message text is read from its 4-byte length and the bytes that follow.
    messages.emplace(d.bytes.begin() + at + 4, d.bytes.begin() + at + 4 + n);
  }
  EXPECT_EQ(long(decodes), gtSent);
  EXPECT_EQ(messages.size(), decodes);
  // Runs of 16 s or more must include at least two heartbeats so that the gap check has something
  // to compare.
  ASSERT_GE(beats.size(), seconds >= 16 ? 2u : 1u);
  for (std::size_t i = 1; i < beats.size(); ++i)
    EXPECT_LE(std::chrono::duration<double>(beats[i] - beats[i - 1]).count(), 17.0);

  // PSK Reporter: every pool call exactly once, sequence numbers without a gap.
  std::map<std::uint32_t, IpfixSummary> bySeq;
  for (const auto& d : psk.all()) {
    auto s = ipfixSummary(d.bytes);
    bySeq[s.seq] = s;
  }
  std::uint32_t seq = 0;
  std::map<std::string, int> count;
  // The sequence numbers must form an unbroken run from 0, each packet advancing by its record
  // count.
  for (const auto& [first, s] : bySeq) {
    EXPECT_EQ(first, seq);
    seq += std::uint32_t(s.calls.size());
    for (const auto& c : s.calls) ++count[c];
  }
  EXPECT_EQ(count.size(), std::size_t(kPool));
  // Each of the 3000 calls is reported exactly once, however often it was posted.
  for (int i = 0; i < kPool; ++i) EXPECT_EQ(count[poolCall(i)], 1) << poolCall(i);
  // The whole test, including startup and shutdown, must finish within 30 s beyond the posting
  // time.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - testStart).count(), seconds + 30);
}
