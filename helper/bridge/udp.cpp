/*
 * Wraps one Boost.Asio IPv4 UDP socket on an ephemeral port; sendTo holds m_, turns a dotted
 * address or a resolved name into the target and sends synchronously, giving errors as text.
 */
#include "bridge/udp.hpp"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/udp.hpp>

namespace ravik::bridge {

namespace asio = boost::asio;
using asio::ip::udp;

UdpSender::UdpSender() {
  boost::system::error_code ec;
  udp::socket s(io_);
  s.open(udp::v4(), ec);
  if (!ec) s.bind({asio::ip::address_v4::any(), 0}, ec);
  // If opening or binding fails, sock_ stays empty and every sendTo reports that there is no
  // socket.
  if (!ec) sock_.emplace(std::move(s));
}

std::string UdpSender::sendTo(const std::string& host, std::uint16_t port, std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(m_);
  if (!sock_) return "kein UDP-Socket";
  boost::system::error_code ec;
  udp::endpoint to;
  auto address = asio::ip::make_address_v4(host, ec);
  if (!ec) {
    to = {address, port};
  } else {
    udp::resolver resolver(io_);
    // Resolution is limited to IPv4 to match the socket.
    auto found = resolver.resolve(udp::v4(), host, std::to_string(port), ec);
    if (ec) return ec.message();
    if (found.empty()) return "keine IPv4-Adresse für " + host;
    to = *found.begin();
  }
  sock_->send_to(asio::buffer(bytes.data(), bytes.size()), to, 0, ec);
  return ec ? ec.message() : "";
}

}  // namespace ravik::bridge
