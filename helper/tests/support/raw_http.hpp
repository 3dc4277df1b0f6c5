// Test client that sends exact bytes to a loopback port and reads one reply (or the close).
#pragma once
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace ravik::test {

struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
  bool closedAfter = false;  // the server closed the connection after this reply
};

class RawConnection {
 public:
  explicit RawConnection(unsigned short port) : socket_(ioc_) {
    socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  }
  void send(std::string_view bytes) { boost::asio::write(socket_, boost::asio::buffer(bytes)); }
  void shutdownSend() { socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send); }
  // One reply; nothing when the connection ends first. `head` for replies to HEAD.
  std::optional<Reply> read(bool head = false);
  // True when the server closes the connection within `limit` without sending more.
  bool closedWithin(std::chrono::milliseconds limit);

 private:
  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
};

// One request on a new connection.
std::optional<Reply> request(unsigned short port, std::string_view method, std::string_view target,
                             std::string_view body = {}, std::optional<std::string> origin = std::nullopt);

unsigned short freePort();

}  // namespace ravik::test
