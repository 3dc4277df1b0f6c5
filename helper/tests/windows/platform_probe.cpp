// Prints what the Windows platform layer reads of the network, one fact a line, so that
// scripts/windows-smoke can compare it under wine with what Linux itself reports.
#include <cstdio>

#include "platform/network.hpp"

int main(int argc, char** argv) {
  using namespace ravik::platform;
  for (int i = 1; i < argc; ++i) {
    boost::system::error_code ec;
    const auto destination = boost::asio::ip::make_address_v4(argv[i], ec);
    if (!ec) std::printf("route %s %s\n", argv[i], bestRouteNextHop(destination).c_str());
  }
  for (const auto& [ip, row] : arpTable()) std::printf("arp %s %s %u\n", ip.c_str(), row.mac.c_str(), row.kind);
  for (const auto& i : interfaces()) {
    for (const auto& a : i.addresses) {
      std::printf("if %s%s %s/%s\n", i.up ? "up" : "down", i.loopback ? " loopback" : "", a.address.to_string().c_str(),
                  a.prefixLength ? std::to_string(*a.prefixLength).c_str() : "-");
    }
  }
  return 0;
}
