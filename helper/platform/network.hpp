// Network facts the home-network guard needs: interfaces, the neighbour table, the next hop.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/address_v4.hpp>

namespace ravik::platform {

struct InterfaceAddress {
  boost::asio::ip::address address;
  std::optional<unsigned> prefixLength;  // nothing when the system reports no mask
};

struct NetInterface {
  std::string name;
  bool up = false;
  bool loopback = false;
  std::vector<InterfaceAddress> addresses;
};

// In the system's order.
std::vector<NetInterface> interfaces();

// One neighbour entry. kind: 1 other, 2 invalid, 3 dynamic, 4 static.
struct arpRow {
  std::string mac;  // "aa:bb:cc:dd:ee:ff"; empty when the system reports no hardware address
  std::uint32_t kind = 0;
};
using NeighbourTable = std::map<std::string, arpRow>;  // key: IPv4 dotted decimal

// The IPv4 neighbour table, empty when it cannot be read.
NeighbourTable arpTable();

// The next hop toward destination as dotted decimal; empty when unknown or when the route has
// no gateway. Only asks the routing table; nothing is sent.
std::string bestRouteNextHop(const boost::asio::ip::address_v4& destination);

// Plain readers of the two systems' formats, kept portable so both are tested everywhere.
inline constexpr std::size_t kMaxIpNetTableBytes = 4'194'304;
// A MIB_IPNETTABLE as GetIpNetTable fills it; rows that would overrun the buffer are dropped.
NeighbourTable parseIpNetTable(std::span<const std::uint8_t> buffer);
// The text of /proc/net/arp.
NeighbourTable parseProcNetArp(std::string_view text);
std::string formatMac(std::span<const std::uint8_t> bytes);

}  // namespace ravik::platform
