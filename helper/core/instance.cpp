#include "core/instance.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>

#include "json/value.hpp"

namespace ravik {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

namespace {
constexpr auto kTimeLimit = std::chrono::milliseconds(1500);
constexpr std::uint64_t kBodyLimit = 64 * 1024;
}  // namespace

bool helperRunning(std::int64_t port) {
  // Out-of-range ports are refused before the cast to unsigned short could wrap them.
  if (port < 1 || port > 65535) return false;
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  beast::flat_buffer buffer;
  http::request<http::empty_body> req{http::verb::get, "/status", 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  http::response_parser<http::string_body> parser;
  parser.body_limit(kBodyLimit);
  bool ok = false;

  stream.expires_after(kTimeLimit);  // one deadline for connect, request and reply
  net::ip::tcp::endpoint at(net::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
  stream.async_connect(at, [&](beast::error_code ec) {
    if (ec) return;
    http::async_write(stream, req, [&](beast::error_code ec, std::size_t) {
      if (ec) return;
      http::async_read(stream, buffer, parser, [&](beast::error_code ec, std::size_t) {
        if (ec || parser.get().result() != http::status::ok) return;
        auto v = json::parseFirst(parser.get().body());
        auto* o = v ? v->as<json::Object>() : nullptr;
        ok = o && json::member(*o, "ok") == json::Value(true);
      });
    });
  });
  ioc.run();
  return ok;
}

}  // namespace ravik
