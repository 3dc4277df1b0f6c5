// The home-network guard: only devices directly in the PC's own network reach the remote
// control; tunnels, remote access and the Internet get the locked page.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/network.hpp"

namespace ravik::remote {

// Decision results: empty = admitted.
inline constexpr std::string_view kDenyVpn = "vpn";
inline constexpr std::string_view kDenyNetz = "netz";

// The system's facts, asked for only when the decision needs them.
struct NetFacts {
  std::function<std::vector<platform::NetInterface>()> interfaces;
  std::function<platform::NeighbourTable()> neighbours;
  std::function<std::string()> gateway;
};

// The facts of this PC, read afresh at every call.
NetFacts systemFacts();

// `remote` is the address as the connection reports it: host and port joined by a colon.
std::string remoteDeny(std::string_view remote, const NetFacts& facts);
std::string remoteDeny(std::string_view remote);
// The neighbour test for a client inside one of the PC's networks.
std::string lanCheck(const std::string& client, const NetFacts& facts);
// The default gateway's IPv4 address, empty when unknown.
std::string gatewayIP();

// The locked page for a decision, with the icon and texts filled in.
std::string remoteDeniedPage(std::string_view decision);

}  // namespace ravik::remote
