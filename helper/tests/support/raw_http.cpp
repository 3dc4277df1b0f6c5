/*
 * Gives tests a raw loopback HTTP client and a way to pick a port. A RawConnection sends bytes
 * exactly as given and reads one reply through a Beast parser. Its buffer persists between calls,
 * so bytes read past one reply stay available for the next read or for closedWithin. The free
 * request function builds one request on a fresh connection.
 */
#include "tests/support/raw_http.hpp"

#include <poll.h>

namespace ravik::test {

namespace http = boost::beast::http;

std::optional<Reply> RawConnection::read(bool head) {
  http::response_parser<http::string_body> parser;
  // A reply to HEAD carries a Content-Length with no body, so skipping makes the parser stop after
  // the header instead of waiting for bytes.
  parser.skip(head);
  parser.body_limit(64 * 1024 * 1024);
  boost::beast::error_code ec;
  http::read(socket_, buffer_, parser, ec);
  if (ec) return std::nullopt;
  Reply r;
  r.status = static_cast<int>(parser.get().result_int());
  for (const auto& f : parser.get()) r.headers[std::string(f.name_string())] = std::string(f.value());
  r.body = parser.get().body();
  // Set whenever the server's reply would not let the connection be reused.
  r.closedAfter = !parser.get().keep_alive();
  return r;
}

bool RawConnection::closedWithin(std::chrono::milliseconds limit) {
  // Bytes already buffered mean the server sent more after the last reply, which counts as not
  // closed.
  if (buffer_.size() > 0) return false;
  pollfd p{socket_.native_handle(), POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
  char c;
  boost::beast::error_code ec;
  std::size_t n = socket_.read_some(boost::asio::buffer(&c, 1), ec);
  // Only an end of stream counts as closed: zero bytes together with an error. A byte that arrives
  // within the limit gives false.
  return n == 0 && ec;
}

std::optional<Reply> request(unsigned short port, std::string_view method, std::string_view target,
                             std::string_view body, std::optional<std::string> origin) {
  RawConnection c(port);
  std::string req = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (origin) req += "Origin: " + *origin + "\r\n";
  if (method == "POST") req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  req += "Connection: close\r\n\r\n";
  req += body;
  c.send(req);
  return c.read(method == "HEAD");
}

unsigned short freePort() {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor a(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  // The port is one the system assigned for port 0, and it is released again when the acceptor
  // goes out of scope.
  return a.local_endpoint().port();
}

}  // namespace ravik::test
