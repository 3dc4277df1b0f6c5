/*
 * Decides whether a connecting peer may use the remote control, returning an empty string to admit
 * it. remoteDeny parses "host:port", admits loopback, denies addresses outside the private and
 * link-local ranges with kDenyNetz, and passes a peer inside one of the PC's own interface
 * networks to lanCheck; any other peer gets kDenyVpn. lanCheck then requires a neighbour entry
 * with a hardware address that differs from the gateway's. The NetFacts functions run only on the
 * branches that need them, so a decision reached from the address alone reads no system state.
 */
#include "remote/guard.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/network_v4.hpp>
#include <boost/asio/ip/network_v6.hpp>
#include <charconv>

#include "assets/embedded.hpp"
#include "remote/assets.hpp"

namespace ravik::remote {

namespace {

namespace ip = boost::asio::ip;

// Any public unicast address leads to the default route; this one is a well-known resolver.
const ip::address_v4 kPublicProbe = ip::make_address_v4("9.9.9.9");

bool inRange(const ip::address& a, std::string_view network) {
  boost::system::error_code ec;
  if (a.is_v4()) {
    auto net = ip::make_network_v4(network, ec);
    return !ec && ip::make_network_v4(a.to_v4(), net.prefix_length()).network() == net.network();
  }
  auto net = ip::make_network_v6(network, ec);
  return !ec && ip::make_network_v6(a.to_v6(), net.prefix_length()).network() == net.network();
}

bool privateOrLinkLocal(const ip::address& a) {
  if (a.is_v4())
    return inRange(a, "10.0.0.0/8") || inRange(a, "172.16.0.0/12") || inRange(a, "192.168.0.0/16") ||
           inRange(a, "169.254.0.0/16");
  return inRange(a, "fc00::/7") || inRange(a, "fe80::/10");
}

bool contains(const platform::InterfaceAddress& own, const ip::address& client) {
  // Only addresses of the same family with a known prefix length can contain the client; a prefix
  // longer than the address is treated as no match.
  if (!own.prefixLength || own.address.is_v4() != client.is_v4()) return false;
  boost::system::error_code ec;
  if (client.is_v4()) {
    if (*own.prefixLength > 32) return false;
    auto net = ip::make_network_v4(own.address.to_v4(), *own.prefixLength);
    return ip::make_network_v4(client.to_v4(), *own.prefixLength).network() == net.network();
  }
  if (*own.prefixLength > 128) return false;
  auto net = ip::make_network_v6(own.address.to_v6(), *own.prefixLength);
  return ip::make_network_v6(client.to_v6(), *own.prefixLength).network() == net.network();
}

// An empty or all-zero hardware address counts as having no device behind it.
bool noHardware(std::string_view mac) { return mac.empty() || mac == "00:00:00:00:00:00"; }

// The comparison ignores case, so "AA:BB" and "aa:bb" match.
bool sameMac(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

NetFacts systemFacts() { return {platform::interfaces, platform::arpTable, gatewayIP}; }

std::string gatewayIP() { return platform::bestRouteNextHop(kPublicProbe); }

std::string lanCheck(const std::string& client, const NetFacts& facts) {
  const auto table = facts.neighbours();
  auto row = table.find(client);
  // A client that is missing from the neighbour table, has kind 2 there or has no hardware address
  // is denied with kDenyVpn.
  if (row == table.end() || row->second.kind == 2 || noHardware(row->second.mac)) return std::string(kDenyVpn);
  const std::string gateway = facts.gateway();
  // The comparison is skipped when the gateway is unknown or when the client is the gateway
  // itself.
  if (!gateway.empty() && gateway != client) {
    auto gw = table.find(gateway);
    // A client with the router's hardware address reaches the PC through the router.
    if (gw != table.end() && !gw->second.mac.empty() && sameMac(gw->second.mac, row->second.mac))
      return std::string(kDenyVpn);
  }
  return {};
}

std::string remoteDeny(std::string_view remote, const NetFacts& facts) {
  // The split is made at the last colon so that IPv6 hosts keep their colons, e.g. "[fe80::1]:443"
  // gives host "fe80::1" and port "443".
  auto colon = remote.rfind(':');
  if (colon == std::string_view::npos) return std::string(kDenyNetz);
  std::string_view host = remote.substr(0, colon), port = remote.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  unsigned portNumber = 0;
  auto [end, perr] = std::from_chars(port.data(), port.data() + port.size(), portNumber);
  // The port must consist of digits only, be non-empty and be at most 65535.
  if (port.empty() || perr != std::errc() || end != port.data() + port.size() || portNumber > 65535)
    return std::string(kDenyNetz);
  boost::system::error_code ec;
  ip::address client = ip::make_address(host, ec);
  if (ec) return std::string(kDenyNetz);
  // IPv4-mapped clients are converted so that the IPv4 ranges and IPv4 interface networks apply to
  // them.
  if (client.is_v6() && client.to_v6().is_v4_mapped())
    client = ip::make_address_v4(ip::v4_mapped, client.to_v6());
  if (client.is_loopback()) return {};
  if (!privateOrLinkLocal(client)) return std::string(kDenyNetz);
  // The first interface whose network holds the client decides, through lanCheck.
  for (const auto& iface : facts.interfaces()) {
    if (!iface.up || iface.loopback) continue;
    for (const auto& own : iface.addresses)
      if (contains(own, client)) return lanCheck(client.to_string(), facts);
  }
  return std::string(kDenyVpn);  // a private address no local network holds came through a tunnel
}

std::string remoteDeny(std::string_view remote) { return remoteDeny(remote, systemFacts()); }

std::string remoteDeniedPage(std::string_view decision) {
  // Every decision other than kDenyVpn gets the Internet text.
  const bool vpn = decision == kDenyVpn;
  const std::string_view head = vpn ? "Verbindung über VPN erkannt" : "Dieses Gerät ist nicht im Heimnetz";
  const std::string_view text =
      vpn ? "Über VPN, Tunnel oder Fernzugang ist die Fernbedienung gesperrt – auch wenn die Adresse wie im "
            "Heimnetz aussieht."
          : "Über das Internet oder das Mobilfunknetz ist die Fernbedienung gesperrt.";
  return replaceAll(assets::locked_page(), {{"__ICON__", iconDataUrl()}, {"__HEAD__", head}, {"__TEXT__", text}});
}

}  // namespace ravik::remote
