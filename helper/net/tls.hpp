// The one TLS client set-up every outbound request shares: peers are always verified.
#pragma once
#include <boost/asio/ssl/context.hpp>
#include <string>

namespace ravik::net {

// Trusts the system's roots plus, when RAVIK_CA_FILE names a PEM file, its certificates
// (added, never replacing). Built on first use and kept for the process's life.
boost::asio::ssl::context& clientTls();

// Adds every certificate of a PEM text to the store; the number added.
int addPemCertificates(boost::asio::ssl::context& ctx, const std::string& pem);

}  // namespace ravik::net
