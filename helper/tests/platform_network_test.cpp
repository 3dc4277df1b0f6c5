/*
 * Tests the neighbour table, routing and interface functions of the platform network layer.
 * parseIpNetTable receives byte buffers built here in the Windows table layout, and
 * parseProcNetArp receives a fixture file; both results are checked as maps from address text to
 * MAC and kind. bestRouteNextHop is compared against what the ip tool prints, and interfaces()
 * against the loopback address, so these last two read the live system and need a Linux host with
 * ip installed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/network.hpp"

using namespace ravik::platform;

namespace {

// One row before encoding; physLen is written as given rather than taken from phys, so a row can
// claim more MAC bytes than it stores.
struct Row {
  std::uint32_t index;
  std::uint32_t physLen;
  std::vector<std::uint8_t> phys;  // up to 8 bytes are stored
  std::array<std::uint8_t, 4> addr;
  std::uint32_t type;
};

// Appends v lowest byte first, so 3 becomes 03 00 00 00.
void putLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// A MIB_IPNETTABLE as the published layout lays it out on little-endian Windows.
std::vector<std::uint8_t> ipNetTable(std::uint32_t count, const std::vector<Row>& rows) {
  std::vector<std::uint8_t> out;
  // The count is written as given, not taken from rows.size(), so cases can claim more or fewer
  // rows than actually follow.
  putLe32(out, count);
  for (const auto& r : rows) {
    putLe32(out, r.index);
    putLe32(out, r.physLen);
    auto phys = r.phys;
    // Padding or cutting to 8 makes every row 4+4+8+4+4 = 24 bytes.
    phys.resize(8);
    out.insert(out.end(), phys.begin(), phys.end());
    out.insert(out.end(), r.addr.begin(), r.addr.end());
    putLe32(out, r.type);
  }
  return out;
}

TEST(PlatformNetwork, IpNetTableRowsFollowThePublishedLayout) {
  const Row gateway{7, 6, {0xdc, 0x39, 0x6f, 0x12, 0x34, 0x56}, {192, 168, 178, 1}, 3};
  const Row noMac{7, 0, {}, {192, 168, 178, 23}, 2};
  // Claims 20 MAC bytes, but only 8 fit in a row; the expected MAC keeps exactly those 8.
  const Row longMac{9, 20, {1, 2, 3, 4, 5, 6, 7, 8}, {10, 0, 0, 7}, 4};
  const Row replaced{7, 6, {0xaa, 0xbb, 0xcc, 0, 0x11, 0x22}, {192, 168, 178, 1}, 4};

  struct Case {
    const char* name;
    std::vector<std::uint8_t> buffer;
    NeighbourTable expected;
  };
  auto cut = ipNetTable(3, {gateway, noMac, longMac});
  // 4 + 3·24 = 76 bytes, minus one gives 75, so the third row ends one byte short.
  cut.resize(cut.size() - 1);  // the third row no longer lies fully inside the buffer
  // The expectations show that the parser stops at the count or at the last complete row,
  // whichever comes first, that a physLen of 0 gives an empty MAC, that a later row with the same
  // address replaces an earlier one, and that a 2-byte buffer, too short for the count itself,
  // gives an empty table.
  const Case cases[] = {
      {"three rows",
       ipNetTable(3, {gateway, noMac, longMac}),
       {{"192.168.178.1", {"dc:39:6f:12:34:56", 3}}, {"192.168.178.23", {"", 2}},
        {"10.0.0.7", {"01:02:03:04:05:06:07:08", 4}}}},
      {"count stops early", ipNetTable(1, {gateway, noMac}), {{"192.168.178.1", {"dc:39:6f:12:34:56", 3}}}},
      {"partial row dropped", cut,
       {{"192.168.178.1", {"dc:39:6f:12:34:56", 3}}, {"192.168.178.23", {"", 2}}}},
      {"count beyond the rows", ipNetTable(1000, {noMac}), {{"192.168.178.23", {"", 2}}}},
      {"later row replaces", ipNetTable(2, {gateway, replaced}), {{"192.168.178.1", {"aa:bb:cc:00:11:22", 4}}}},
      {"empty table", ipNetTable(0, {}), {}},
      {"shorter than the count", {1, 0}, {}},
  };
  for (const auto& c : cases) {
    const auto table = parseIpNetTable(c.buffer);
    // Comparing sizes first makes any extra entry fail, not just missing ones.
    ASSERT_EQ(table.size(), c.expected.size()) << c.name;
    for (const auto& [ip, row] : c.expected) {
      ASSERT_TRUE(table.contains(ip)) << c.name << " " << ip;
      EXPECT_EQ(table.at(ip).mac, row.mac) << c.name << " " << ip;
      EXPECT_EQ(table.at(ip).kind, row.kind) << c.name << " " << ip;
    }
  }
}

TEST(PlatformNetwork, IpNetTableOverTheSizeCapIsEmpty) {
  auto buffer = ipNetTable(1, {{1, 6, {1, 2, 3, 4, 5, 6}, {10, 1, 1, 1}, 3}});
  // The valid first row stays inside the buffer, so the empty result comes from the size cap
  // alone.
  buffer.resize(kMaxIpNetTableBytes + 1);
  EXPECT_TRUE(parseIpNetTable(buffer).empty());
}

TEST(PlatformNetwork, ProcNetArpFixture) {
  std::ifstream file(RAVIK_TEST_DATA "/proc_net_arp.txt");
  std::stringstream text;
  text << file.rdbuf();
  const auto table = parseProcNetArp(text.str());
  const NeighbourTable expected{
      {"192.168.178.1", {"dc:39:6f:12:34:56", 3}},   // complete: dynamic
      {"192.168.178.23", {"00:00:00:00:00:00", 2}},  // flags 0: incomplete, invalid
      {"192.168.178.40", {"aa:bb:cc:00:11:22", 4}},  // permanent wins over complete
      {"10.0.0.7", {"02:42:ac:11:00:02", 4}},
      {"10.0.0.8", {"02:42:ac:11:00:03", 1}},  // published only: other
  };
  ASSERT_EQ(table.size(), expected.size());  // the heading and the two broken lines are skipped
  for (const auto& [ip, row] : expected) {
    ASSERT_TRUE(table.contains(ip)) << ip;
    EXPECT_EQ(table.at(ip).mac, row.mac) << ip;
    EXPECT_EQ(table.at(ip).kind, row.kind) << ip;
  }
}

// Runs the command through the shell and returns its standard output; the result is empty if popen
// fails or the command prints nothing.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

TEST(PlatformNetwork, NextHopEqualsIpRouteGet) {
  // Three addresses from the ranges reserved for documentation, plus loopback, which has no
  // gateway.
  for (const char* destination : {"192.0.2.1", "198.51.100.7", "203.0.113.9", "127.0.0.1"}) {
    const auto reply = run(std::string("ip route get ") + destination);
    ASSERT_FALSE(reply.empty()) << "ip route get " << destination;
    std::string expected;
    std::istringstream words(reply);
    for (std::string w; words >> w;)
      if (w == "via") words >> expected;
    EXPECT_EQ(bestRouteNextHop(boost::asio::ip::make_address_v4(destination)), expected) << destination;
  }
}

TEST(PlatformNetwork, LoopbackIsUpWithItsNetwork) {
  bool found = false;
  for (const auto& i : interfaces()) {
    for (const auto& a : i.addresses) {
      if (a.address == boost::asio::ip::make_address("127.0.0.1")) {
        found = true;
        EXPECT_TRUE(i.up) << i.name;
        EXPECT_TRUE(i.loopback) << i.name;
        EXPECT_EQ(a.prefixLength, 8u) << i.name;
      }
    }
  }
  EXPECT_TRUE(found);
}

}  // namespace
