// The loopback HTTP server: one session per connection, handlers run on a thread of their own so
// that a long wait blocks only its own connection.
#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <functional>
#include <memory>

#include "api/message.hpp"

namespace ravik::api {

using RequestHandler = std::function<Response(Request&)>;

class HttpServer {
 public:
  explicit HttpServer(RequestHandler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens; the system's error when that fails.
  boost::system::error_code listen(const boost::asio::ip::tcp::endpoint& at);
  unsigned short port() const;
  // Runs the accept loop on a thread of its own.
  void start();
  // Stops accepting, closes idle connections and waits up to `limit` for requests in progress.
  void shutdown(std::chrono::milliseconds limit);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ravik::api
