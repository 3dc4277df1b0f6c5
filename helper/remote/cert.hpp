// The home-network server's self-signed certificate and the PC's home-network addresses.
#pragma once
#include <boost/asio/ip/address_v4.hpp>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/network.hpp"

namespace ravik::remote {

inline constexpr const char* kCertFile = "fernbedienung-zert.pem";
inline constexpr const char* kKeyFile = "fernbedienung-schluessel.pem";
inline constexpr const char* kLocalName = "ravik-connect.local";

// The two PEM texts, ready for the TLS server.
struct CertPair {
  std::string certPem;
  std::string keyPem;
};

struct CertResult {
  std::optional<CertPair> pair;
  std::string error;
};

// "Ravik-Connect" in the user's configuration folder, else beside the executable.
std::filesystem::path certDir();

// Private IPv4 addresses of the up, non-loopback interfaces, in the system's order.
std::vector<boost::asio::ip::address_v4> lanIPs(const std::vector<platform::NetInterface>& interfaces);
std::vector<boost::asio::ip::address_v4> lanIPs();
std::vector<std::string> remoteURLs(int port);

// The stored pair while it names every current address and is valid, else a new one (stored
// when the folder allows it).
CertResult remoteCert(const std::filesystem::path& dir, const std::vector<boost::asio::ip::address_v4>& ips,
                      std::chrono::system_clock::time_point now);
CertResult remoteCert();

// A new pair for `ips`, made at `now`.
CertResult makeCert(const std::vector<boost::asio::ip::address_v4>& ips, std::chrono::system_clock::time_point now);

}  // namespace ravik::remote
