// The home-network guard as a decision over fed tables, the locked page, the phone page assets
// and the home-network address filter.
#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>

#include "assets/embedded.hpp"
#include "remote/assets.hpp"
#include "remote/cert.hpp"
#include "remote/guard.hpp"

using namespace ravik;
using namespace ravik::remote;
namespace ip = boost::asio::ip;

namespace {

// Parses the text with ip::make_address, which throws on text it cannot parse, so only valid
// literal addresses belong here; a nullopt prefix gives an address with no known prefix length.
platform::InterfaceAddress addr(const char* a, std::optional<unsigned> prefix) {
  return {ip::make_address(a), prefix};
}

// A PC with Wi-Fi 192.168.88.10/24, a wired link 10.87.0.2/24 and an IPv6 link-local address.
std::vector<platform::NetInterface> pc() {
  return {
      {"lo", true, true, {addr("127.0.0.1", 8), addr("::1", 128)}},
      {"wlan0", true, false, {addr("192.168.88.10", 24), addr("fe80::1", 64)}},
      {"eth0", true, false, {addr("10.87.0.2", 24)}},
      {"eth1", false, false, {addr("172.20.0.2", 16)}},  // down
  };
}

// The router's hardware address appears again, in upper case, on 192.168.88.21. GatewayFacts shows
// that .21 is admitted once the gateway has no usable row, so its refusal here comes from matching
// the gateway's address regardless of case.
platform::NeighbourTable neighbours() {
  return {
      {"192.168.88.1", {"aa:bb:cc:00:00:01", 3}},     // the router
      {"192.168.88.20", {"11:22:33:44:55:66", 3}},    // a phone
      {"192.168.88.21", {"AA:BB:CC:00:00:01", 3}},    // proxy-ARPed remote-access client
      {"192.168.88.22", {"11:22:33:44:55:77", 2}},    // invalid
      {"192.168.88.23", {"00:00:00:00:00:00", 3}},    // no hardware address
      {"192.168.88.24", {"", 4}},                     // static, empty
      {"10.87.0.9", {"de:ad:be:ef:00:09", 4}},        // static wired neighbour
  };
}

// Bundles the interface list, neighbour table and gateway as callbacks. Table and gateway are
// captured by value, so every read returns the same copy; an empty table stands for a table that
// could not be read.
NetFacts facts(std::string gateway = "192.168.88.1", platform::NeighbourTable table = neighbours()) {
  return {pc, [table] { return table; }, [gateway] { return gateway; }};
}

TEST(RemoteGuard, DecisionTable) {
  struct Case {
    const char* remote;
    const char* expect;
  };
  // An empty string means admitted; "vpn" and "netz" are the two refusal reasons. An IPv4-mapped
  // IPv6 peer is judged like its IPv4 form, and text that is not a valid address with a numeric
  // port ends as "netz".
  const Case cases[] = {
      {"127.0.0.1:5000", ""},             {"127.8.9.10:1", ""},           {"[::1]:443", ""},
      {"192.168.88.20:50123", ""},        {"192.168.88.1:1", ""},          // the gateway itself
      {"10.87.0.9:2", ""},                {"192.168.88.21:5", "vpn"},      {"192.168.88.22:5", "vpn"},
      {"192.168.88.23:5", "vpn"},         {"192.168.88.24:5", "vpn"},      {"192.168.88.99:5", "vpn"},  // no row
      {"192.168.88.10:5", "vpn"},          // the PC's own address has no neighbour row
      {"192.168.77.5:5", "vpn"},           // private, no interface holds it
      {"172.20.0.5:5", "vpn"},             // only a down interface holds it
      {"169.254.3.4:5", "vpn"},           {"[fe80::2]:5", "vpn"},           {"[fd00::5]:5", "vpn"},
      {"100.64.87.5:5", "netz"},          {"8.8.8.8:53", "netz"},          {"[2001:db8::1]:5", "netz"},
      {"224.0.0.1:5", "netz"},            {"[::ffff:192.168.88.20]:5", ""}, {"garbage", "netz"},
      {"192.168.88.20", "netz"},          {"192.168.88.20:", "netz"},      {"192.168.88.20:x", "netz"},
      {"300.1.1.1:5", "netz"},            {":5", "netz"},
  };
  // A fresh facts() for each case, so no case can leave state behind for the next.
  for (const auto& c : cases) EXPECT_EQ(remoteDeny(c.remote, facts()), c.expect) << c.remote;
}

TEST(RemoteGuard, GatewayFacts) {
  // unknown gateway: the client is judged by its own row
  EXPECT_EQ(remoteDeny("192.168.88.21:5", facts("")), "");
  // a gateway without a neighbour row: the same
  EXPECT_EQ(remoteDeny("192.168.88.21:5", facts("192.168.88.254")), "");
  // an unreadable neighbour table fails closed
  EXPECT_EQ(remoteDeny("192.168.88.20:5", facts("192.168.88.1", {})), "vpn");
}

TEST(RemoteGuard, NeighbourTableReadOnlyWhenNeeded) {
  int reads = 0;
  // The comma operator counts the read first, then returns a fresh table.
  NetFacts counting{pc, [&] { return ++reads, neighbours(); }, [] { return std::string("192.168.88.1"); }};
  remoteDeny("127.0.0.1:1", counting);
  remoteDeny("8.8.8.8:1", counting);
  remoteDeny("192.168.77.5:1", counting);
  EXPECT_EQ(reads, 0);
  remoteDeny("192.168.88.20:1", counting);
  EXPECT_EQ(reads, 1);
}

TEST(RemoteGuard, LockedPage) {
  const std::string vpn = remoteDeniedPage("vpn");
  const std::string netz = remoteDeniedPage("netz");
  EXPECT_NE(vpn.find("<h1>Verbindung über VPN erkannt</h1>"), std::string::npos);
  EXPECT_NE(vpn.find("Über VPN, Tunnel oder Fernzugang ist die Fernbedienung gesperrt – auch wenn die Adresse wie "
                     "im Heimnetz aussieht."),
            std::string::npos);
  EXPECT_NE(netz.find("<h1>Dieses Gerät ist nicht im Heimnetz</h1>"), std::string::npos);
  EXPECT_NE(netz.find("Über das Internet oder das Mobilfunknetz ist die Fernbedienung gesperrt."), std::string::npos);
  // Any reason other than "vpn" falls back to the page for "netz".
  EXPECT_EQ(remoteDeniedPage("anything"), netz);
  for (const auto& page : {vpn, netz}) {
    // No "__" may survive, so every placeholder in the page template must have been substituted.
    EXPECT_EQ(page.find("__"), std::string::npos);
    EXPECT_NE(page.find("href=\"" + iconDataUrl() + "\""), std::string::npos);
    EXPECT_NE(page.find("Neu laden"), std::string::npos);
    EXPECT_NE(page.find("/r/fonts.css"), std::string::npos);
  }
}

TEST(RemoteAssets, ReplaceIsOnePass) {
  // The pass never rescans text it has just inserted. The first "__A__" becomes "__B__" and stays,
  // the original "__B__" becomes "x", and the trailing "__A" lacks its closing underscores, so it
  // matches nothing.
  EXPECT_EQ(replaceAll("__A__ __B__ __A", {{"__A__", "__B__"}, {"__B__", "x"}}), "__B__ x __A");
  EXPECT_EQ(replaceAll("", {{"a", "b"}}), "");
}

TEST(RemoteAssets, Base64) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\x00", "//4A"}};
  // strlen stops at the embedded NUL and would give 2 for "\xff\xfe\x00", so that case is given
  // length 3. The empty case has in[0] == '\0' and length 0. One input byte becomes two characters
  // plus "==", two bytes become three plus "=".
  for (auto [in, out] : cases) EXPECT_EQ(base64(std::string_view(in, in[0] == '\xff' ? 3 : std::strlen(in))), out);
}

TEST(RemoteAssets, IconIsA512SquarePng) {
  auto png = assets::icon_png();
  // More than 24 bytes are needed, so the reads at offsets 16 to 23 stay in range.
  ASSERT_GT(png.size(), 24u);
  // The 8-byte PNG signature. The IHDR chunk follows with a 4-byte length and a 4-byte type, so
  // width sits at offset 16 and height at 20, both big-endian.
  EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
  auto be32 = [&](std::size_t at) {
    // Each char goes through uint8_t before widening, so bytes of 0x80 and above do not
    // sign-extend into the higher bits.
    return std::uint32_t(std::uint8_t(png[at])) << 24 | std::uint32_t(std::uint8_t(png[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(png[at + 2])) << 8 | std::uint8_t(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 512u);
  EXPECT_EQ(be32(20), 512u);
}

TEST(RemoteAssets, PhonePage) {
  const auto& page = phonePage();
  EXPECT_EQ(page.find("__ICON__"), std::string::npos);
  EXPECT_NE(page.find(iconDataUrl()), std::string::npos);
  EXPECT_NE(page.find("Verbinden"), std::string::npos);
  EXPECT_NE(page.find("/r/offer"), std::string::npos);
}

TEST(RemoteAssets, FontRules) {
  const std::string page =
      "<style>@font-face {font-family:'Barlow'; font-weight: 400; src:url(a)}"
      "@font-face{font-family:'Barlow'; font-weight: 500; src:url(b)}\n"
      "@font-face\n  {font-family:'Barlow'; font-weight: 600; src:url(c)}"
      "@font-face {font-family:'AtariST Ravik'; src:url(d)}"
      "@font-face {font-family:'Inter'; src:url(e)}"
      "@font-face {font-family:Barlow; src:url(f)}"
      "@font-faceless {x} .a{}</style>";
  // Kept are the quoted 'Barlow' rules for weights 400 and 600 and the quoted 'AtariST Ravik'
  // family, each copied verbatim with its inner whitespace and followed by a newline. Dropped are
  // weight 500, 'Inter', unquoted Barlow and "@font-faceless".
  EXPECT_EQ(fontRules(page),
            "@font-face {font-family:'Barlow'; font-weight: 400; src:url(a)}\n"
            "@font-face\n  {font-family:'Barlow'; font-weight: 600; src:url(c)}\n"
            "@font-face {font-family:'AtariST Ravik'; src:url(d)}\n");
  // A rule without its closing brace yields nothing, not a partial rule.
  EXPECT_EQ(fontRules("@font-face {font-family:'Barlow'"), "");  // unclosed rule
}

TEST(RemoteAddresses, LanIPsFilter) {
  std::vector<platform::NetInterface> list = {
      {"lo", true, true, {addr("127.0.0.1", 8), addr("10.1.1.1", 8)}},
      {"wlan0", true, false,
       {addr("192.168.88.10", 24), addr("169.254.1.1", 16), addr("fd00::1", 64), addr("::ffff:10.87.0.2", 120),
        addr("192.168.88.10", 24), addr("172.16.5.5", std::nullopt)}},
      {"eth0", false, false, {addr("10.2.2.2", 8)}},
      {"eth1", true, false,
       {addr("172.31.255.1", 12), addr("172.32.0.1", 12), addr("100.64.1.1", 10), addr("8.8.4.4", 24),
        addr("11.0.0.1", 8), addr("192.169.0.1", 16)}},
  };
  std::vector<std::string> got;
  for (const auto& a : lanIPs(list)) got.push_back(a.to_string());
  EXPECT_EQ(got, (std::vector<std::string>{"192.168.88.10", "10.87.0.2", "192.168.88.10", "172.31.255.1"}));
  // An interface with only link-local addresses contributes nothing.
  EXPECT_TRUE(lanIPs({{"wlan0", true, false, {addr("169.254.1.1", 16), addr("fe80::1", 64)}}}).empty());
}

}  // namespace
