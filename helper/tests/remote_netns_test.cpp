// The home-network guard against real networks: the helper runs in a namespace of its own on a
// bridged home network behind a forwarding router; phones, tunnel clients, a carrier-grade NAT
// client and a proxy-ARPed remote-access client call it with curl from their own namespaces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/helper_process.hpp"
#include "tests/support/shell.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using ravik::test::Shell;
using ravik::test::sh;

// The helper is started with these ports: the control API is reached over plain HTTP on loopback,
// the remote port over HTTPS at the PC's address.
constexpr unsigned short kApiPort = 18738;
constexpr unsigned short kRemotePort = 18739;
constexpr const char* kPc = "192.168.88.10";

class Namespaces : public ::testing::Test {
 protected:
  // The process id modulo 100000 keeps the namespace names short and separate for test processes
  // running side by side.
  std::string tag = "rk" + std::to_string(::getpid() % 100000);
  std::string pc = tag + "pc", router = tag + "rt", phone = tag + "ph", far = tag + "fa", cgn = tag + "cg",
              remote = tag + "vp";
  fs::path config;
  std::unique_ptr<ravik::test::HelperProcess> helper;
  bool made = false;

  std::string in(const std::string& ns, const std::string& command) { return "ip netns exec " + ns + " " + command; }

  // A veth pair from `ns` (inside: `name`) to the router (there: `port`).
  std::vector<std::string> link(const std::string& ns, const std::string& name, const std::string& port) {
    // Each end of the veth pair is created directly inside its namespace, so nothing is left in
    // the host's namespace.
    return {"ip link add " + name + " netns " + ns + " type veth peer name " + port + " netns " + router,
            in(ns, "ip link set " + name + " up"), in(router, "ip link set " + port + " up")};
  }

  void SetUp() override {
    // If a probe namespace cannot be created, the test is skipped and made stays false, so
    // TearDown deletes nothing.
    if (sh("ip netns add " + tag + "probe 2>&1").status != 0) GTEST_SKIP() << "network namespaces unavailable";
    sh("ip netns del " + tag + "probe");
    made = true;
    std::vector<std::string> steps;
    for (const auto& ns : {pc, router, phone, far, cgn, remote}) {
      steps.push_back("ip netns add " + ns);
      steps.push_back(in(ns, "ip link set lo up"));
    }
    // The router forwards between its ports. Reverse-path filtering is off so packets are not
    // dropped for arriving on an interface other than the one their source routes back through.
    steps.push_back(in(router, "sysctl -qw net.ipv4.ip_forward=1"));
    steps.push_back(in(router, "sysctl -qw net.ipv4.conf.all.rp_filter=0"));
    steps.push_back(in(router, "ip link add br0 type bridge"));
    steps.push_back(in(router, "ip addr add 192.168.88.1/24 dev br0"));
    steps.push_back(in(router, "ip link set br0 up"));
    // the home network: PC and phone on the router's bridge
    for (auto s : link(pc, "lan0", "pcport")) steps.push_back(s);
    for (auto s : link(phone, "wlan0", "phport")) steps.push_back(s);
    steps.push_back(in(router, "ip link set pcport master br0"));
    steps.push_back(in(router, "ip link set phport master br0"));
    steps.push_back(in(pc, "ip addr add 192.168.88.10/24 dev lan0"));
    steps.push_back(in(pc, "ip route add default via 192.168.88.1"));
    steps.push_back(in(phone, "ip addr add 192.168.88.20/24 dev wlan0"));
    steps.push_back(in(phone, "ip route add default via 192.168.88.1"));
    // a second PC interface, later in the system's order
    for (auto s : link(pc, "lan1", "pc2port")) steps.push_back(s);
    steps.push_back(in(pc, "ip addr add 10.99.0.1/24 dev lan1"));
    // a routed private network no PC interface holds, and carrier-grade NAT space
    for (auto s : link(far, "eth0", "faport")) steps.push_back(s);
    steps.push_back(in(router, "ip addr add 10.87.0.1/24 dev faport"));
    steps.push_back(in(far, "ip addr add 10.87.0.5/24 dev eth0"));
    steps.push_back(in(far, "ip route add default via 10.87.0.1"));
    for (auto s : link(cgn, "eth0", "cgport")) steps.push_back(s);
    steps.push_back(in(router, "ip addr add 100.64.87.1/24 dev cgport"));
    steps.push_back(in(cgn, "ip addr add 100.64.87.5/24 dev eth0"));
    steps.push_back(in(cgn, "ip route add default via 100.64.87.1"));
    // a remote-access client with a home-network address, which the router answers ARP for
    for (auto s : link(remote, "tun0", "vpport")) steps.push_back(s);
    // The router routes the /32 through vpport and answers ARP for it on br0. To the PC this
    // client therefore looks like a home neighbour with the router's hardware address, which
    // GuardDecisions expects to be refused as VPN.
    steps.push_back(in(remote, "ip addr add 192.168.88.30/32 dev tun0"));
    steps.push_back(in(remote, "ip route add default dev tun0"));
    steps.push_back(in(router, "ip route add 192.168.88.30/32 dev vpport"));
    steps.push_back(in(router, "sysctl -qw net.ipv4.conf.br0.proxy_arp=1"));
    steps.push_back(in(router, "sysctl -qw net.ipv4.conf.vpport.proxy_arp=1"));
    // Every step must succeed; stderr is merged so a failing step shows its message.
    for (const auto& s : steps) ASSERT_EQ(sh(s + " 2>&1").status, 0) << s;
    // the PC knows its gateway's hardware address
    sh(in(pc, "bash -c 'echo > /dev/tcp/192.168.88.1/9' 2>/dev/null"));

    char tmpl[] = "/tmp/ravik-netns-XXXXXX";
    // mkdtemp fills in the template in place. The directory becomes XDG_CONFIG_HOME, so the
    // certificate is written where certFile looks.
    config = ::mkdtemp(tmpl);
    startHelper();
  }

  void startHelper() {
    ravik::test::HelperProcess::Options o;
    // The binary is ip, and its arguments run the helper inside the pc namespace.
    o.binary = "/usr/sbin/ip";
    o.env["XDG_CONFIG_HOME"] = config.string();
    helper = std::make_unique<ravik::test::HelperProcess>(
        std::vector<std::string>{"netns", "exec", pc, RAVIK_HELPER_BIN, "--no-browser", "--port",
                                 std::to_string(kApiPort), "--remote-port", std::to_string(kRemotePort)},
        o);
    // After the startup line appears, the remote is switched on with PIN 7391.
    ASSERT_TRUE(helper->waitFor("Beenden mit dem Knopf")) << helper->output();
    ASSERT_EQ(configure(true), 0);
  }

  int configure(bool on) {
    std::string body = on ? R"({"on":1,"pin":"7391"})" : R"({"on":0})";
    Shell r = sh(in(pc, "curl -s -d '" + body + "' http://127.0.0.1:" + std::to_string(kApiPort) + "/remote/config"));
    // Returns 0 when the reply shows the requested on state and 1 otherwise, so callers can assert
    // on 0.
    return r.out.find(on ? "\"on\":true" : "\"on\":false") == std::string::npos;
  }

  void TearDown() override {
    // The helper stops first, while its namespace still exists.
    helper.reset();
    if (!made) return;
    for (const auto& ns : {pc, router, phone, far, cgn, remote}) sh("ip netns del " + ns + " 2>/dev/null");
    std::error_code ec;
    if (!config.empty()) fs::remove_all(config, ec);
  }

  // status, then the body, of a request from `ns`
  std::string call(const std::string& ns, const std::string& args) {
    // -k skips certificate checks, and -w appends a space and the status code, so each result ends
    // in " 200", " 403" and so on.
    return sh(in(ns, "curl -sk --max-time 10 -w ' %{http_code}' " + args)).out;
  }
  std::string url(const std::string& path) { return std::string("https://") + kPc + ":" + std::to_string(kRemotePort) + path; }
  fs::path certFile() { return config / "Ravik-Connect" / "fernbedienung-zert.pem"; }
};

TEST_F(Namespaces, GuardDecisions) {
  const std::string vpnHead = "Verbindung über VPN erkannt", netzHead = "Dieses Gerät ist nicht im Heimnetz";
  const std::string refusedPost =
      R"({"error":"Fernbedienung gesperrt: nur im eigenen WLAN, nicht über VPN oder Internet."} 403)";
  // the phone in the same network is admitted, and the certificate names the PC's address
  EXPECT_TRUE(call(phone, url("/r/ping")).ends_with(" 200"));
  // The same ping, now verified against the helper's certificate file, shows the certificate is
  // valid for the PC's address.
  EXPECT_EQ(sh(in(phone, "curl -s -o /dev/null -w '%{http_code}' --cacert " + certFile().string() + " " +
                             url("/r/ping")))
                .out,
            "200");
  struct Case {
    std::string ns;
    std::string head;
    const char* log;
  };
  // The PC calling its own address has no neighbour row, far is private but held by no PC
  // interface, cgn is carrier-grade NAT space, and the remote client shares the gateway's hardware
  // address.
  const Case refused[] = {
      {pc, vpnHead, "Fernbedienung gesperrt für 192.168.88.10 (VPN/Fernzugang)"},
      {far, vpnHead, "Fernbedienung gesperrt für 10.87.0.5 (VPN/Fernzugang)"},
      {cgn, netzHead, "Fernbedienung gesperrt für 100.64.87.5 (nicht im Heimnetz)"},
      {remote, vpnHead, "Fernbedienung gesperrt für 192.168.88.30 (VPN/Fernzugang)"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.ns);
    std::string page = call(c.ns, url("/"));
    EXPECT_TRUE(page.ends_with(" 403")) << page.substr(page.size() > 20 ? page.size() - 20 : 0);
    EXPECT_NE(page.find("<h1>" + c.head + "</h1>"), std::string::npos);
    EXPECT_TRUE(helper->waitFor(c.log, 3s)) << helper->output();
    EXPECT_EQ(call(c.ns, "-d '{\"pin\":\"7391\",\"sdp\":\"v\"}' " + url("/r/offer")), refusedPost);
    // fonts.css stays reachable, so the locked page can load its fonts.
    EXPECT_TRUE(call(c.ns, url("/r/fonts.css")).ends_with(" 200"));
    EXPECT_TRUE(call(c.ns, url("/r/ping")).ends_with(" 403"));
    EXPECT_TRUE(call(c.ns, "-I " + url("/r/icon.png")).ends_with(" 403"));
  }
  // the refused pages are not cached, the fonts for them carry no cache header
  auto lower = [](std::string t) {
    for (auto& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  // The locked page must not be cached and carries nosniff; the fonts stylesheet has no cache
  // header but a CSS content type.
  std::string headers = lower(sh(in(cgn, "curl -sk -D - -o /dev/null " + url("/"))).out);
  EXPECT_NE(headers.find("cache-control: no-store"), std::string::npos) << headers;
  EXPECT_NE(headers.find("x-content-type-options: nosniff"), std::string::npos);
  headers = lower(sh(in(cgn, "curl -sk -D - -o /dev/null " + url("/r/fonts.css"))).out);
  EXPECT_EQ(headers.find("cache-control"), std::string::npos) << headers;
  EXPECT_NE(headers.find("content-type: text/css; charset=utf-8"), std::string::npos);
}

TEST_F(Namespaces, CertificateNamesTheAddressesAndFollowsThem) {
  auto sans = [&] {
    std::string text = sh("openssl x509 -noout -ext subjectAltName -in " + certFile().string()).out;
    std::smatch m;
    // Takes the subjectAltName line from "DNS:" to its end; without a match the whole output is
    // returned, so a failure shows what was printed.
    return std::regex_search(text, m, std::regex("DNS:[^\n]*")) ? m[0].str() : text;
  };
  EXPECT_EQ(sans(), "DNS:localhost, DNS:ravik-connect.local, IP Address:127.0.0.1, IP Address:192.168.88.10, "
                    "IP Address:10.99.0.1");
  std::string reply = sh(in(pc, "curl -s -d '{\"on\":1,\"pin\":\"7391\"}' http://127.0.0.1:" +
                                    std::to_string(kApiPort) + "/remote/config"))
                          .out;
  EXPECT_NE(reply.find(R"("urls":["https://192.168.88.10:18739/","https://10.99.0.1:18739/"])"), std::string::npos)
      << reply;
  // an address less keeps the pair; an added one makes a new pair at the next switch-on
  const std::string before = sans();
  ASSERT_EQ(configure(false), 0);
  sh(in(pc, "ip addr del 10.99.0.1/24 dev lan1"));
  ASSERT_EQ(configure(true), 0);
  EXPECT_EQ(sans(), before);
  ASSERT_EQ(configure(false), 0);
  sh(in(pc, "ip addr add 172.16.9.9/16 dev lan1"));
  ASSERT_EQ(configure(true), 0);
  EXPECT_EQ(sans(), "DNS:localhost, DNS:ravik-connect.local, IP Address:127.0.0.1, IP Address:192.168.88.10, "
                    "IP Address:172.16.9.9");
}

}  // namespace
