// WSJT-X datagrams byte for byte against hand-packed fixtures, then as udp_daemon and a reader
// written from the published message layout see them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "bridge/wsjtx.hpp"
#include "bridge_support.hpp"
#include "json/rules.hpp"

using namespace ravik;
using namespace ravik::test;

namespace {

// One fixture row: its name, the datagram built from its JSON column, the expected hex and the
// reader's expected output.
struct Row {
  std::string name;
  Bytes built;
  std::string hex;
  std::string fields;  // as the reader prints them
};

json::Object parseObject(const std::string& text) {
  auto v = json::parseFirst(text);
  EXPECT_TRUE(v && v->is<json::Object>()) << text;
  // A parse failure is reported, and an empty object is returned in place of the value.
  return v && v->is<json::Object>() ? *v->as<json::Object>() : json::Object{};
}

Bytes build(const json::Object& in) {
  // Any kind other than heartbeat and status is built as a decode from the row's spot object and
  // mode.
  std::string kind = json::pyStr(json::member(in, "kind"));
  if (kind == "heartbeat") return bridge::wsjtxHeartbeat();
  if (kind == "status") {
    bridge::Status st;
    st.Call = json::pyStr(json::member(in, "Call"));
    st.Grid = json::pyStr(json::member(in, "Grid"));
    st.Mode = json::pyStr(json::member(in, "Mode"));
    st.Dial = static_cast<std::int64_t>(json::num(json::member(in, "Dial"), 0));
    // Decoding is passed as the JSON value itself, not converted.
    st.Decoding = json::member(in, "Decoding");
    return bridge::wsjtxStatus(st);
  }
  return bridge::wsjtxDecode(*json::member(in, "spot").as<json::Object>(), json::pyStr(json::member(in, "mode")));
}

std::vector<Row> rows() {
  std::vector<Row> out;
  // Columns are name, input JSON, expected hex and reader output. at() throws on a row with fewer
  // than four.
  for (const auto& cols : tsvRows("wsjtx.tsv")) out.push_back({cols.at(0), build(parseObject(cols.at(1))), cols.at(2), cols.at(3)});
  return out;
}

bool portBound(unsigned short port) {
  char want[8];
  // Looks for the port as four uppercase hex digits after a colon and before a space, in both the
  // IPv4 and IPv6 tables.
  std::snprintf(want, sizeof want, ":%04X ", port);
  return (readText("/proc/net/udp") + readText("/proc/net/udp6")).find(want) != std::string::npos;
}

}  // namespace

TEST(BridgeWsjtx, DatagramsMatchTheFixtures) {
  auto table = rows();
  ASSERT_GE(table.size(), 18u);
  for (const auto& r : table) EXPECT_EQ(hexOf(r.built), r.hex) << r.name;
  EXPECT_EQ(table[0].built.size(), 40u);   // heartbeat
  EXPECT_EQ(table[1].built.size(), 117u);  // status Q1ABC / JO62qm / FT8
  EXPECT_EQ(table[5].built.size(), 73u);   // decode of "CQ DX Q1ABC JO62"
}

TEST(BridgeWsjtx, ReaderReadsEveryFieldWithNothingLeftOver) {
  auto table = rows();
  auto in = tempPath("wsjtx.hex");
  {
    std::ofstream f(in);
    for (const auto& r : table) f << hexOf(r.built) << "\n";
  }
  int status = -1;
  // The reader must exit with 0 and print one line per hex line, in the same order.
  auto out = run("python3 " + std::string(RAVIK_TEST_DATA) + "/../tools/wsjtx_read.py < " + in.string(), &status);
  std::filesystem::remove(in);
  ASSERT_EQ(status, 0) << out;
  auto lines = splitOn(out, '\n');
  ASSERT_GE(lines.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(lines[i], table[i].fields) << table[i].name;

  // The reader itself refuses a datagram with a byte too many.
  auto extra = hexOf(table[0].built) + "00";
  // A datagram with one extra byte must make the reader exit with status 1.
  run("echo " + extra + " | python3 " + std::string(RAVIK_TEST_DATA) + "/../tools/wsjtx_read.py 2>/dev/null", &status);
  EXPECT_EQ(status, 1);
}

TEST(BridgeWsjtx, UdpDaemonPrintsWhatItPrintedForTheFixtures) {
  auto table = rows();
  std::string expected = readText(std::string(RAVIK_TEST_DATA) + "/bridge/wsjtx_daemon.txt");
  unsigned short port = freeUdpPort();
  auto outPath = tempPath("udp_daemon.out");
  pid_t pid = fork();
  if (pid == 0) {
    FILE* f = std::fopen(outPath.c_str(), "w");
    // The child sends both stdout and stderr to the file that is compared.
    dup2(fileno(f), 1);
    dup2(fileno(f), 2);
    execlp("udp_daemon", "udp_daemon", "-p", std::to_string(port).c_str(), nullptr);
    // Reached only if exec fails. _exit skips the test framework's exit handlers in the child.
    _exit(127);
  }
  // Allows up to 100 × 50 ms = 5 s for the daemon to bind its port.
  for (int i = 0; i < 100 && !portBound(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(portBound(port)) << "udp_daemon did not start";

  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  for (const auto& r : table) {
    sendto(fd, r.built.data(), r.built.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // The 20 ms gap gives the daemon time to handle each datagram before the next one arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  close(fd);
  // Waits up to another 5 s for the output to reach the expected length.
  for (int i = 0; i < 100 && readText(outPath).size() < expected.size(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, SIGTERM);
  // Reaping the child means the file is read only after the daemon has exited.
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(readText(outPath), expected);
  std::filesystem::remove(outPath);
}
