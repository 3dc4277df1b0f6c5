/*
 * Runs a scripted HTTP or HTTPS server on loopback for tests. The constructor loads the
 * certificate for the chosen Tls, binds an ephemeral port, and starts an accept loop on its own
 * thread. Each accepted socket gets its own thread, which reads one request and records it. It
 * then passes the request to the handler and writes the returned pieces with their delays. The
 * destructor raises the stopping flag, which wakes pending delays, closes the acceptor on the
 * loop's thread, and joins every thread.
 */
#include "tests/support/stand_in.hpp"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace ravik::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

Script answer(int status, const std::string& reason, const std::string& body, const std::string& extraHeaders) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n" + extraHeaders + "Connection: close\r\n\r\n";
  // One piece with no delay, so the whole answer goes out in a single write.
  return {{{std::chrono::milliseconds(0), head + body}}};
}

std::string pkiFile(const std::string& name) { return std::string(RAVIK_TEST_DATA) + "/qrz/pki/" + name; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct StandIn::State {
  Tls tls;
  Handler handler;
  asio::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  std::optional<ssl::context> ctx;
  std::thread acceptThread;

  mutable std::mutex m;
  std::condition_variable cv;
  bool stopping = false;
  std::vector<Recorded> seen;
  std::vector<std::thread> connections;

  // False when the stand-in stops during the wait.
  bool pause(std::chrono::milliseconds d) {
    std::unique_lock lock(m);
    // wait_for returns the predicate, so this is true only when the delay ran out without a stop.
    return !cv.wait_for(lock, d, [this] { return stopping; });
  }

  template <class Stream>
  void serve(Stream& stream) {
    beast::flat_buffer buffer;
    http::request<http::string_body> req;
    beast::error_code ec;
    http::read(stream, buffer, req, ec);
    if (ec) return;
    // The request is recorded before the handler runs, so requests() lists it even when the script
    // drops the connection.
    Recorded r{std::string(req.method_string()), std::string(req.target()), {}, req.body()};
    for (const auto& f : req) {
      std::string name(f.name_string());
      // Names are lower-cased, so tests can look up headers without regard to the case the client
      // sent.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.headers[name] = std::string(f.value());
    }
    {
      std::lock_guard lock(m);
      seen.push_back(r);
    }
    Script script = handler(r);
    for (const Piece& p : script.pieces) {
      // A stop during a delay abandons the rest of the script. An empty script writes nothing, and
      // the connection simply closes.
      if (p.delay.count() && !pause(p.delay)) return;
      asio::write(stream, asio::buffer(p.bytes), ec);
      if (ec) return;
    }
  }

  void connection(tcp::socket socket) {
    if (tls == Tls::none) {
      serve(socket);
    } else {
      // The TLS stream wraps the socket by reference, so the plain socket can still be shut down
      // and closed below.
      ssl::stream<tcp::socket&> stream(socket, *ctx);
      beast::error_code ec;
      stream.handshake(ssl::stream_base::server, ec);
      if (!ec) serve(stream);
    }
    beast::error_code ec;
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
  }

  void accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;
      std::lock_guard lock(m);
      // Checked under the same lock the destructor uses to set the flag, so no connection thread
      // is added once stopping is set. The accept loop is also not re-armed.
      if (stopping) return;
      connections.emplace_back([this, s = std::move(socket)]() mutable { connection(std::move(s)); });
      accept();
    });
  }
};

StandIn::StandIn(Tls tls, Handler handler) : state_(std::make_shared<State>()) {
  state_->tls = tls;
  state_->handler = std::move(handler);
  if (tls != Tls::none) {
    // Picks the certificate and key pair from the test PKI folder by name: trusted, self-signed,
    // or the other one.
    const char* name = tls == Tls::trusted ? "server" : tls == Tls::selfSigned ? "self" : "other";
    state_->ctx.emplace(ssl::context::tls_server);
    state_->ctx->use_certificate_chain_file(pkiFile(std::string(name) + ".pem"));
    state_->ctx->use_private_key_file(pkiFile(std::string(name) + ".key"), ssl::context::pem);
  }
  tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
  state_->acceptor.open(at.protocol());
  state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  state_->acceptor.bind(at);
  state_->acceptor.listen();
  state_->accept();
  // The thread holds its own shared pointer to the state.
  state_->acceptThread = std::thread([s = state_] { s->ioc.run(); });
}

StandIn::~StandIn() {
  {
    std::lock_guard lock(state_->m);
    state_->stopping = true;
  }
  state_->cv.notify_all();
  // The acceptor is closed on the loop's own thread. The pending accept then fails, its handler
  // returns without re-arming, and run ends.
  asio::post(state_->ioc, [s = state_] {
    beast::error_code ec;
    s->acceptor.close(ec);
  });
  state_->acceptThread.join();
  // Connection threads are joined last. Any thread waiting in a delay has already been woken by
  // notify_all.
  for (auto& t : state_->connections) t.join();
}

unsigned short StandIn::port() const { return state_->acceptor.local_endpoint().port(); }

std::string StandIn::base(const std::string& host) const {
  // The scheme follows the Tls mode, and the port is the one the acceptor actually bound.
  return std::string(state_->tls == Tls::none ? "http://" : "https://") + host + ":" + std::to_string(port());
}

std::vector<Recorded> StandIn::requests() const {
  std::lock_guard lock(state_->m);
  return state_->seen;
}

}  // namespace ravik::test
