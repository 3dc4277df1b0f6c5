/*
 * Serves HTTP over Boost.Beast on a single io_context thread. An accept loop creates a Session for
 * each connection. A session reads the header, then any body, runs the handler on a detached
 * thread, and posts the reply back to the connection's executor for writing. State is shared by
 * the server, the accept loop and every session. Under one mutex it holds the waiting set, the
 * busy count and the stopping flag, and a condition variable signals each change. shutdown sets
 * stopping, closes the acceptor and idle connections, then waits up to a limit for all sessions to
 * settle.
 */
#include "api/http_server.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>
#include <thread>

#include "core/log.hpp"
#include "platform/listener.hpp"

namespace ravik::api {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Header and body reads each get 20 s, a write gets 30 s, and header bytes are capped at 64 KiB.
constexpr auto kHeaderTime = std::chrono::seconds(20);
constexpr auto kBodyTime = std::chrono::seconds(20);
constexpr auto kWriteTime = std::chrono::seconds(30);
constexpr std::uint32_t kHeaderLimit = 64 * 1024;

class Session;

}  // namespace

// Held by shared_ptr, so sessions, the pending accept and the io thread keep it alive
// independently of the HttpServer object.
struct HttpServer::State {
  net::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  RequestHandler handler;
  std::thread thread;

  std::mutex m;
  std::condition_variable idle;
  std::set<std::shared_ptr<Session>> waiting;  // between requests: closed at once on shutdown
  int busy = 0;                                // requests being read, handled or written
  // Once set, do_read closes the connection instead of reading again, and do_write turns
  // keep-alive off.
  bool stopping = false;

  explicit State(RequestHandler h) : handler(std::move(h)) {}
};

namespace {

// Errors that only mean the peer went away.
bool harmless(beast::error_code ec) {
  // These errors are not logged by fail.
  return ec == net::error::operation_aborted || ec == http::error::end_of_stream ||
         ec == net::error::eof || ec == beast::error::timeout || ec == net::error::connection_reset;
}

void fail(beast::error_code ec, const char* where) {
  if (harmless(ec)) return;
  log(std::string("HTTP-Fehler (") + where + "): " + ec.message());
}

// Kept alive by the shared_ptrs captured in its pending handlers and by the waiting set. It ends
// when no handler holds it any longer.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, std::shared_ptr<HttpServer::State> server)
      : stream_(std::move(socket)), server_(std::move(server)) {}

  // Dispatched so the first read starts on the stream's executor.
  void run() { net::dispatch(stream_.get_executor(), beast::bind_front_handler(&Session::do_read, shared_from_this())); }

  // Closes the connection unless a request has begun to arrive: that one is still answered.
  void closeIfIdle() {
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      beast::error_code ec;
      // Buffered bytes or bytes ready on the socket mean a request has begun, so the connection is
      // left to be answered.
      if (self->buffer_.size() > 0 || self->stream_.socket().available(ec) > 0) return;
      self->stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
      self->stream_.close();
    });
  }

 private:
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<HttpServer::State> server_;
  bool counted_ = false;

  // Moves the session between the waiting set and the busy count. counted_ ensures the session is
  // counted at most once. The notify wakes a waiting shutdown.
  void setWaiting(bool waiting) {
    std::lock_guard lock(server_->m);
    if (waiting) {
      if (counted_) --server_->busy, counted_ = false;
      server_->waiting.insert(shared_from_this());
    } else {
      server_->waiting.erase(shared_from_this());
      if (!counted_) ++server_->busy, counted_ = true;
    }
    server_->idle.notify_all();
  }

  // Leaves both the waiting set and the busy count. Used when a read or write fails, or after the
  // last reply.
  void finish() {
    std::lock_guard lock(server_->m);
    server_->waiting.erase(shared_from_this());
    if (counted_) --server_->busy, counted_ = false;
    server_->idle.notify_all();
  }

  void do_read() {
    {
      std::lock_guard lock(server_->m);
      // Checked before each new read, so a kept-alive connection closes once shutdown begins.
      if (server_->stopping) return do_close_locked();
    }
    // The session waits here until a header arrives; on_read_header then moves it to busy.
    setWaiting(true);
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(kMaxBody);
    stream_.expires_after(kHeaderTime);
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&Session::on_read_header, shared_from_this()));
  }

  void on_read_header(beast::error_code ec, std::size_t) {
    // The session counts as busy even if the read failed; finish undoes this on the error path.
    setWaiting(false);
    if (ec == http::error::bad_content_length || ec == http::error::body_limit) {
      // A length that is no plain number, or more than we read: answer and drop the connection,
      // so the unread bytes are never taken for a request.
      Request req = requestFromHeader();
      req.badLength = true;
      return respond(std::move(req));
    }
    if (ec) {
      finish();
      return fail(ec, "Kopf lesen");
    }
    // A message without a body is already complete after the header.
    if (parser_->is_done()) return respond(requestFromHeader());
    stream_.expires_after(kBodyTime);
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Session::on_read_body, shared_from_this()));
  }

  void on_read_body(beast::error_code ec, std::size_t) {
    Request req = requestFromHeader();
    req.body = parser_->get().body();  // a broken-off body counts with what arrived
    // Only an oversized body is flagged as a bad length. Any read error still closes the
    // connection after the reply.
    if (ec) req.badLength = ec == http::error::body_limit;
    respond(std::move(req), static_cast<bool>(ec));
  }

  Request requestFromHeader() {
    const auto& h = parser_->get();
    Request req;
    req.method = std::string(h.method_string());
    std::string_view target = h.target();
    // The query string is dropped, so "/spots?x=1" becomes "/spots".
    req.path = std::string(target.substr(0, target.find('?')));
    if (auto it = h.find(http::field::origin); it != h.end()) req.origin = std::string(it->value());
    if (auto it = h.find(http::field::host); it != h.end()) req.host = std::string(it->value());
    return req;
  }

  void respond(Request req, bool closeAfter = false) {
    stream_.expires_never();
    // Keep-alive needs the peer's request for it, no read error, and a fully read message. Without
    // a full read, leftover body bytes would be parsed as the next request.
    bool keepAlive = !closeAfter && parser_->get().keep_alive() && parser_->is_done();
    unsigned version = parser_->get().version();
    bool head = req.method == "HEAD";
    if (parser_->is_done()) watchPeer(req);
    // The handler may wait for a long time (a phone, an outside service): give it its own thread.
    std::thread([self = shared_from_this(), req = std::move(req), keepAlive, version, head]() mutable {
      Response r = self->server_->handler(req);
      net::post(self->stream_.get_executor(), [self, r = std::move(r), keepAlive, version, head]() mutable {
        self->do_write(std::move(r), keepAlive, version, head);
      });
    }).detach();
  }

  // Browsers send nothing more before the reply, so a readable socket with nothing to read means
  // the page closed the connection (a reload during a long poll). Armed on the first question only,
  // so requests that never ask are untouched.
  void watchPeer(Request& req) {
    // The first call arms a single readable-wait, chosen by the compare-exchange. Later calls only
    // read the state. The callback holds a weak reference, so a stored peerGone does not keep the
    // session alive.
    enum : int { kUnarmed, kArmed, kGone };
    auto state = std::make_shared<std::atomic<int>>(kUnarmed);
    req.peerGone = [state, weak = weak_from_this()] {
      int unarmed = kUnarmed;
      if (state->compare_exchange_strong(unarmed, kArmed)) {
        if (auto self = weak.lock())
          net::post(self->stream_.get_executor(), [self, state] {
            self->stream_.socket().async_wait(tcp::socket::wait_read, [self, state](beast::error_code ec) {
              // An aborted wait leaves the state armed and unchanged.
              if (ec == net::error::operation_aborted) return;
              beast::error_code ignored;
              if (ec || self->stream_.socket().available(ignored) == 0) *state = kGone;
            });
          });
      }
      return state->load() == kGone;
    };
  }

  void do_write(Response r, bool keepAlive, unsigned version, bool head) {
    // The reply uses the handler's status and the request's HTTP version.
    auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(r.status), version);
    if (r.cors) {
      res->set(http::field::access_control_allow_origin, "*");
      res->set(http::field::access_control_allow_methods, "GET, POST, OPTIONS");
      res->set(http::field::access_control_allow_headers, "Content-Type");
      res->set("Access-Control-Allow-Private-Network", "true");
    }
    if (!r.contentType.empty()) res->set(http::field::content_type, r.contentType);
    if (r.noStore) res->set(http::field::cache_control, "no-store");
    {
      std::lock_guard lock(server_->m);
      // During shutdown, every reply closes its connection.
      if (server_->stopping) keepAlive = false;
    }
    res->keep_alive(keepAlive && !r.close && !head);
    if (head) {
      res->keep_alive(false);  // no length for a body that is not sent: the close ends the reply
    } else {
      res->body() = std::move(r.body);
      res->prepare_payload();
    }
    stream_.expires_after(kWriteTime);
    // res is captured so the response lives until the write completes.
    http::async_write(stream_, *res,
                      [self = shared_from_this(), res](beast::error_code ec, std::size_t) { self->on_write(ec, res->keep_alive()); });
  }

  void on_write(beast::error_code ec, bool keepAlive) {
    if (ec) {
      finish();
      return fail(ec, "Antwort schreiben");
    }
    // keepAlive here is the response's own setting, which already accounts for HEAD, r.close and
    // stopping.
    if (!keepAlive) {
      finish();
      return do_close();
    }
    // The next request is read on the same connection.
    do_read();
  }

  // Same as finish, but for callers that already hold server_->m, then closes the connection.
  void do_close_locked() {
    server_->waiting.erase(shared_from_this());
    if (counted_) --server_->busy, counted_ = false;
    server_->idle.notify_all();
    do_close();
  }

  void do_close() {
    beast::error_code ec;
    // The send side is shut down before closing; errors are ignored.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.close();
  }
};

// Re-arms after each connection or error. It stops only after an error with the acceptor closed.
// Aborted errors are not logged.
void do_accept(const std::shared_ptr<HttpServer::State>& s) {
  s->acceptor.async_accept(s->ioc, [s](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      if (ec != net::error::operation_aborted) fail(ec, "Annehmen");
      if (!s->acceptor.is_open()) return;
    } else {
      std::make_shared<Session>(std::move(socket), s)->run();
    }
    do_accept(s);
  });
}

}  // namespace

HttpServer::HttpServer(RequestHandler handler) : state_(std::make_shared<State>(std::move(handler))) {}

// Each step runs only if the previous one succeeded. On failure the acceptor is closed and the
// first error is returned.
boost::system::error_code HttpServer::listen(const tcp::endpoint& at) {
  auto& a = state_->acceptor;
  beast::error_code ec;
  a.open(at.protocol(), ec);
  if (!ec) platform::configureListener(a);
  if (!ec) a.bind(at, ec);
  if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
  if (ec) a.close();
  return ec;
}

// Any error is ignored; the port comes from whatever endpoint local_endpoint returns.
unsigned short HttpServer::port() const {
  beast::error_code ec;
  return state_->acceptor.local_endpoint(ec).port();
}

// Runs only after start. Stop and join come first; the acceptor is then closed and the queue
// polled so the pending accept handler can run and release its State reference.
HttpServer::~HttpServer() {
  if (state_->thread.joinable()) {
    state_->ioc.stop();
    state_->thread.join();
    // The pending accept holds the state: closed, its handler runs out, or the state and the
    // listening socket would outlive the server.
    beast::error_code ec;
    state_->acceptor.close(ec);
    state_->ioc.restart();
    state_->ioc.poll();
  }
}

void HttpServer::start() {
  do_accept(state_);
  // The thread holds its own State reference. The work guard keeps run from returning early; only
  // ioc.stop ends it.
  state_->thread = std::thread([s = state_] {
    auto guard = net::make_work_guard(s->ioc);
    s->ioc.run();
  });
}

void HttpServer::shutdown(std::chrono::milliseconds limit) {
  std::vector<std::shared_ptr<Session>> waiting;
  {
    std::lock_guard lock(state_->m);
    // stopping is set under the lock before the snapshot, so any session reading after this sees
    // it.
    state_->stopping = true;
    waiting.assign(state_->waiting.begin(), state_->waiting.end());
  }
  // The acceptor is closed on the io thread, which also runs the accept loop.
  net::post(state_->ioc, [s = state_] {
    beast::error_code ec;
    s->acceptor.close(ec);
  });
  // Called outside the lock; each call only posts work to that session's executor.
  for (const auto& session : waiting) session->closeIfIdle();
  std::unique_lock lock(state_->m);
  // Returns when every session is neither busy nor waiting, or when the limit passes. Neither
  // outcome is reported.
  state_->idle.wait_for(lock, limit, [this] { return state_->busy == 0 && state_->waiting.empty(); });
}

}  // namespace ravik::api
