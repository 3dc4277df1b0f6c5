// An unconnected IPv4 UDP socket that only sends; replies are never read.
#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace ravik::bridge {

class UdpSender {
 public:
  // Binds 0.0.0.0 and an ephemeral port; without a socket every send fails.
  UdpSender();
  // Resolves `host` as an IPv4 address and sends one datagram; the error text, or "" when sent.
  std::string sendTo(const std::string& host, std::uint16_t port, std::span<const std::uint8_t> bytes);

 private:
  boost::asio::io_context io_;
  std::optional<boost::asio::ip::udp::socket> sock_;
  std::mutex m_;  // the socket is shared by the timer and the stop
};

}  // namespace ravik::bridge
