/*
 * Serves the phone-facing remote control over HTTPS on every IPv4 interface. startLanServer loads
 * the certificate, requires TLS 1.2 or later with HTTP/1.1-only ALPN, binds the port and runs a
 * single-threaded io_context on a detached thread. Each accepted connection becomes a Session: it
 * handshakes, reads a header and routes it through serveLAN on a thread of its own. An offer POST
 * then has its body read and passed to serveOffer, while a watch read notices if the phone leaves.
 * Replies return to the connection's executor through deliver, which writes them and then either
 * waits for the next request or half-closes and lingers. ServerState shares the session map, the
 * count of running request threads and the stopping flag under one mutex, which LanServer uses to
 * close, poll and drain.
 */
#include "remote/lan_server.hpp"

#include <openssl/ssl.h>

#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/json.hpp>
#include <cctype>
#include <condition_variable>
#include <future>
#include <map>
#include <thread>

#include "assets/embedded.hpp"
#include "core/log.hpp"
#include "platform/listener.hpp"
#include "remote/assets.hpp"
#include "remote/cert.hpp"
#include "remote/guard.hpp"

namespace ravik::remote {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

// Each phase sets its own timer with expires_after on the lowest layer. This first one is set
// before the handshake and not reset until the header is read, so both must fit into the same 10
// s.
constexpr auto kFirstRequestTime = std::chrono::seconds(10);  // TLS handshake plus header
constexpr auto kHeaderTime = std::chrono::seconds(10);
constexpr auto kBodyTime = std::chrono::seconds(10);
constexpr auto kIdleTime = std::chrono::seconds(30);
constexpr auto kWriteTime = std::chrono::seconds(30);
constexpr auto kCloseTime = std::chrono::seconds(2);
// do_linger stops discarding once more than this many bytes (1 MiB) have arrived after the reply,
// and closes the connection.
constexpr std::size_t kLingerBytes = 1024 * 1024;
// close() waits at most this long for the serving thread to close the listener.
constexpr auto kStopWait = std::chrono::seconds(2);
// drain() waits at most this long for request threads to finish.
constexpr auto kDrainWait = std::chrono::seconds(5);
// A header over 16 KiB fails async_read_header with an error other than body_limit, so the
// connection ends without a reply and the error is logged.
constexpr std::uint32_t kHeaderLimit = 16 * 1024;

const char* const kRefusedPost = "Fernbedienung gesperrt: nur im eigenen WLAN, nicht über VPN oder Internet.";
const char* const kBadOffer = "ungültige Anfrage";
const char* const kNotAllowed = "nicht erlaubt";

// A step's result meaning: end the connection without a reply.
LanResponse noReply() {
  LanResponse r;
  r.status = 0;
  return r;
}

LanResponse plain(int status, std::string type, std::string cache, std::string body) {
  return {status, std::move(type), std::move(cache), std::move(body), false};
}

LanResponse lockedPage(std::string_view decision) {
  return plain(403, "text/html; charset=utf-8", "no-store", remoteDeniedPage(decision));
}

bool iconPath(std::string_view p) {
  return p == "/apple-touch-icon.png" || p == "/apple-touch-icon-precomposed.png" || p == "/favicon.ico" ||
         p == "/r/icon.png";
}

// Compares two strings of equal length byte by byte without regard to ASCII case, so the JSON keys
// "PIN" and "Sdp" match "pin" and "sdp".
bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

class Session;

}  // namespace

LanResponse remoteJSON(int status, const json::Object& value) {
  return plain(status, "application/json", "no-store", json::serialize(value));
}

// A non-empty decision from remoteDeny locks out everything except fonts.css. A POST gets 403 JSON
// and the connection closes; any other request gets the locked page. Only an allowed client
// reaches the routes further down.
std::variant<LanResponse, ReadOffer> serveLAN(remoteHub& hub, const LanRequest& req) {
  const std::string decision = remoteDeny(req.remote);
  const bool get = req.method == "GET";
  const bool root = req.path == "/" || req.path == "/index.html";
  if (!decision.empty()) {
    // The empty cache string means no Cache-Control header is sent, because do_write skips empty
    // values.
    if (get && req.path == "/r/fonts.css") return plain(200, "text/css; charset=utf-8", "", fontsCss());
    if (req.method == "POST") {
      auto r = remoteJSON(403, {{"error", kRefusedPost}});
      // The body is never read here, so close makes do_write drop keep-alive and do_close discard
      // whatever body is still in flight.
      r.close = true;
      return r;
    }
    // Only a page load is logged. Icon and other requests from the same visit get the locked page
    // silently.
    if (get && root)
      log("Fernbedienung gesperrt für " + req.address + " (" +
          (decision == kDenyVpn ? "VPN/Fernzugang" : "nicht im Heimnetz") + ")");
    return lockedPage(decision);
  }
  // Only GET is matched in the routes below, so a HEAD for "/" falls through to the 404.
  if (get && root) return plain(200, "text/html; charset=utf-8", "no-store", phonePage());
  if (get && iconPath(req.path)) return plain(200, "image/png", "max-age=86400", std::string(assets::icon_png()));
  if (get && req.path == "/r/fonts.css") return plain(200, "text/css; charset=utf-8", "max-age=86400", fontsCss());
  if (get && req.path == "/r/ping") return remoteJSON(200, {{"ok", true}, {"app", hub.appPresent()}});
  if (req.method == "POST" && req.path == "/r/offer") {
    // Another site's page in the phone's browser must not spend the owner's PIN attempts.
    if (req.origin && *req.origin != "https://" + req.host) {
      auto r = remoteJSON(403, {{"error", kNotAllowed}});
      r.close = true;
      return r;
    }
    // A blocked address is refused from the header alone, before any body is read.
    if (hub.blocked(req.address)) {
      auto r = remoteJSON(429, {{"error", "Zu viele falsche PINs – bitte 5 Minuten warten."}});
      r.close = true;
      return r;
    }
    // Tells the session to read the body and then call serveOffer.
    return ReadOffer{};
  }
  return plain(404, "text/plain; charset=utf-8", "", "unbekannt\n");
}

std::optional<LanResponse> serveOffer(remoteHub& hub, const LanRequest& req, std::string_view body,
                                      const Ended& ended) {
  boost::system::error_code ec;
  boost::json::value value = boost::json::parse(boost::json::string_view(body.data(), body.size()), ec);
  // Malformed JSON or any top-level value that is not an object gets 400.
  if (ec || !value.is_object()) return remoteJSON(400, {{"error", kBadOffer}});
  std::string pin, sdp;
  // Unknown keys and null values are skipped, and a later duplicate key overwrites an earlier one.
  // A non-string pin or sdp gets 400. An empty pin is passed on to hub.offer, but an empty sdp is
  // refused.
  for (const auto& member : value.get_object()) {
    std::string* into = sameText(member.key(), "pin") ? &pin : sameText(member.key(), "sdp") ? &sdp : nullptr;
    if (!into || member.value().is_null()) continue;
    if (!member.value().is_string()) return remoteJSON(400, {{"error", kBadOffer}});
    *into = std::string(member.value().get_string());
  }
  if (sdp.empty()) return remoteJSON(400, {{"error", kBadOffer}});
  OfferReply reply = hub.offer(req.address, pin, sdp, ended);
  // Status 0 from hub.offer becomes nullopt, which on_read_body turns into a close without a
  // reply.
  if (reply.status == 0) return std::nullopt;
  return remoteJSON(reply.status, reply.body);
}

namespace {

// Held through shared_ptr by the accept handler, each session, the ioc thread and LanServer, so it
// lives as long as any of them.
struct ServerState {
  // Declared first so they outlive the io_context, whose destruction may still end sessions.
  std::mutex m;
  std::condition_variable idle;
  // Keyed by raw pointer with weak references, so close() can reach live sessions without keeping
  // them alive. end() and the destructor both erase the entry, and erasing twice is harmless.
  std::map<Session*, std::weak_ptr<Session>> sessions;
  int active = 0;  // request steps running on threads of their own
  bool stopping = false;

  // The concurrency hint of 1 matches the single thread that startLanServer starts to run it.
  net::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  ssl::context tls{ssl::context::tls_server};
  remoteHub* hub = nullptr;
  // Keeps ioc.run() from returning while nothing is pending. close() resets it on the ioc thread
  // so the run can end.
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
};

// Errors that only mean the peer went away or the server closed the connection.
bool harmless(beast::error_code ec) {
  return ec == net::error::operation_aborted || ec == http::error::end_of_stream || ec == net::error::eof ||
         ec == beast::error::timeout || ec == net::error::connection_reset || ec == ssl::error::stream_truncated ||
         ec == net::error::bad_descriptor || ec == net::error::broken_pipe;
}

void fail(beast::error_code ec, const char* where) {
  if (ec.category() == net::error::get_ssl_category()) return;  // failed handshakes: scanners, old clients
  if (harmless(ec)) return;
  log(std::string("HTTPS-Fehler (") + where + "): " + ec.message());
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, std::shared_ptr<ServerState> server)
      : stream_(std::move(socket), server->tls), server_(std::move(server)) {}

  // A session accepted after close() has set stopping is never registered and starts nothing, so
  // its socket closes when the last reference drops.
  void run() {
    {
      std::lock_guard lock(server_->m);
      if (server_->stopping) return;
      server_->sessions[this] = weak_from_this();
    }
    beast::error_code ec;
    // remote_endpoint fails if the peer disconnected before this point; the session then ends
    // without a handshake.
    auto peer = beast::get_lowest_layer(stream_).socket().remote_endpoint(ec);
    if (ec) return end();
    address_ = peer.address().to_string();
    remote_ = address_ + ":" + std::to_string(peer.port());
    beast::get_lowest_layer(stream_).expires_after(kFirstRequestTime);
    stream_.async_handshake(ssl::stream_base::server,
                            beast::bind_front_handler(&Session::on_handshake, shared_from_this()));
  }

  // From any thread: ends the connection now; a waiting offer sees it at once.
  void abort() {
    // Set before posting so that an offer waiting on another thread sees it at once, not only when
    // the post runs.
    ended_ = true;
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->close_now(); });
  }

  ~Session() {
    std::lock_guard lock(server_->m);
    server_->sessions.erase(this);
  }

 private:
  beast::ssl_stream<beast::tcp_stream> stream_;
  std::shared_ptr<ServerState> server_;
  beast::flat_buffer buffer_;
  // Emplaced anew for every request, because one parser handles one message.
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string address_, remote_;
  LanRequest req_;
  // Atomic because serveOffer's Ended callback reads it on the request thread.
  std::atomic<bool> ended_{false};
  // True while do_watch's read is outstanding. deliver then parks the reply in pending_ and
  // cancels that read, and the watch handler writes the reply.
  bool watching_ = false;
  std::optional<LanResponse> pending_;
  unsigned version_ = 11;
  bool keepAlive_ = false;

  // Marks the connection as ended and unregisters it. The socket itself closes when the stream is
  // destroyed with the last reference.
  void end() {
    ended_ = true;
    std::lock_guard lock(server_->m);
    server_->sessions.erase(this);
  }

  void on_handshake(beast::error_code ec) {
    if (ec) return end(), fail(ec, "TLS");
    do_read_header();
  }

  // Idle between requests: the next one may take 30 s to begin, then 10 s for its header.
  void do_wait_next() {
    // Bytes already buffered, from a pipelined request or picked up by do_watch, mean the next
    // header has begun, so only the header timer applies.
    if (buffer_.size() > 0) {
      beast::get_lowest_layer(stream_).expires_after(kHeaderTime);
      return do_read_header();
    }
    beast::get_lowest_layer(stream_).expires_after(kIdleTime);
    // Waits up to 30 s for the first byte, then gives the rest of the header 10 s. A request that
    // starts at 29 s therefore has until 39 s.
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) return self->end(), fail(ec, "warten");
      self->buffer_.commit(n);
      beast::get_lowest_layer(self->stream_).expires_after(kHeaderTime);
      self->do_read_header();
    });
  }

  void do_read_header() {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // With a Content-Length over kOfferBodyLimit (200000), async_read_header reports body_limit.
    // That is kept as tooLong and not treated as a failure.
    parser_->body_limit(kOfferBodyLimit);
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&Session::on_read_header, shared_from_this()));
  }

  void on_read_header(beast::error_code ec, std::size_t) {
    const bool tooLong = ec == http::error::body_limit;
    if (ec && !tooLong) return end(), fail(ec, "Kopf lesen");
    // No timer runs while serveLAN works on its own thread. The body read or the write sets the
    // next one.
    beast::get_lowest_layer(stream_).expires_never();
    const auto& h = parser_->get();
    req_ = LanRequest{};
    req_.method = std::string(h.method_string());
    std::string_view target = h.target();
    // The query is dropped: "/r/ping?x=1" becomes "/r/ping".
    req_.path = std::string(target.substr(0, target.find('?')));
    if (auto it = h.find(http::field::origin); it != h.end()) req_.origin = std::string(it->value());
    if (auto it = h.find(http::field::host); it != h.end()) req_.host = std::string(it->value());
    req_.remote = remote_;
    req_.address = address_;
    version_ = h.version();
    keepAlive_ = h.keep_alive();
    // tooLong only matters once serveLAN asks for the body. An early reply such as the locked
    // page, 403, 429 or 404 still goes out; an oversized offer gets 400 and the connection closes.
    in_thread([self = shared_from_this(), tooLong]() -> std::optional<LanResponse> {
      auto step = serveLAN(*self->server_->hub, self->req_);
      if (auto* r = std::get_if<LanResponse>(&step)) return *r;
      if (tooLong) {
        auto r = remoteJSON(400, {{"error", kBadOffer}});
        r.close = true;
        return r;
      }
      // Posted so that the body read starts on the connection's executor, not on this thread.
      net::post(self->stream_.get_executor(), [self] { self->do_read_body(); });
      return std::nullopt;
    });
  }

  void do_read_body() {
    beast::get_lowest_layer(stream_).expires_after(kBodyTime);
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Session::on_read_body, shared_from_this()));
  }

  void on_read_body(beast::error_code ec, std::size_t) {
    // A body that grows past the limit while being read gets 400 and a close. It is written
    // directly because no watch read is running yet.
    if (ec == http::error::body_limit) {
      auto r = remoteJSON(400, {{"error", kBadOffer}});
      r.close = true;
      return do_write(std::move(r));
    }
    if (ec) return end(), fail(ec, "Angebot lesen");
    beast::get_lowest_layer(stream_).expires_never();
    // Started before the offer thread, so a drop while hub.offer waits sets ended_, and the Ended
    // callback reports it.
    do_watch();
    in_thread([self = shared_from_this()]() -> std::optional<LanResponse> {
      auto r = serveOffer(*self->server_->hub, self->req_, self->parser_->get().body(),
                          [self] { return self->ended_.load(); });
      // nullopt becomes status 0, which deliver turns into a close without a reply.
      if (!r) return noReply();  // the phone is gone: no reply
      return r;
    });
  }

  // While the phone waits for its answer, a read notices when it gives up or the link drops.
  void do_watch() {
    watching_ = true;
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->watching_ = false;
      // A pending reply means deliver cancelled this read (operation_aborted) or bytes arrived.
      // Either way the reply is written and any bytes are kept for the next request. Any other
      // error drops the reply.
      if (self->pending_) {
        auto r = std::move(*self->pending_);
        self->pending_.reset();
        if (!ec || ec == net::error::operation_aborted) {
          self->buffer_.commit(n);
          return self->do_write(std::move(r));
        }
      }
      // With no reply pending, any error means the phone left. Arriving bytes just keep the watch
      // going.
      if (ec) {
        self->ended_ = true;
        return self->end();
      }
      self->buffer_.commit(n);
      self->do_watch();
    });
  }

  // Runs a step that may take long (the guard reads system tables, an offer waits) on a thread
  // of its own; its reply, if any, is written back on the connection's executor.
  template <class Step>
  void in_thread(Step step) {
    // The work guard keeps ioc running until this thread ends, so the reply it posts still runs.
    // active is what finished() and drain() count.
    auto work = net::make_work_guard(server_->ioc);
    {
      std::lock_guard lock(server_->m);
      ++server_->active;
    }
    std::thread([self = shared_from_this(), step = std::move(step), work = std::move(work)]() mutable {
      std::optional<LanResponse> r;
      try {
        // An exception becomes noReply, so the connection closes and the thread still finishes its
        // bookkeeping.
        r = step();
      } catch (const std::exception& e) {
        log("Fehler bei " + self->req_.path + ": " + e.what());
        r = noReply();
      } catch (...) {
        log("Fehler bei " + self->req_.path + ": unbekannter Fehler");
        r = noReply();
      }
      // nullopt means serveLAN asked for the body and the read has already been posted, so nothing
      // is delivered.
      if (r) net::post(self->stream_.get_executor(), [self, r = std::move(*r)]() mutable { self->deliver(std::move(r)); });
      std::lock_guard lock(self->server_->m);
      --self->server_->active;
      // Notified after the decrement so that drain() wakes on an accurate count.
      self->server_->idle.notify_all();
    }).detach();
  }

  void deliver(LanResponse r) {
    // ended_ means the peer left or close() aborted the session, so the reply is dropped.
    if (ended_ || r.status == 0) return close_now();
    if (watching_) {
      pending_ = std::move(r);
      beast::get_lowest_layer(stream_).cancel();
      return;
    }
    do_write(std::move(r));
  }

  void do_write(LanResponse r) {
    {
      std::lock_guard lock(server_->m);
      if (server_->stopping) return close_now();
    }
    const bool head = req_.method == "HEAD";
    const bool done = parser_ && parser_->is_done();
    // Keep-alive needs the client's request, no close flag, a fully read message and a method
    // other than HEAD. A POST /r/offer answered 429 before its body was read has is_done false, so
    // the connection closes.
    const bool keep = keepAlive_ && !r.close && done && !head;
    // Shared so the response outlives async_write until its handler runs.
    auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(r.status), version_);
    res->set("X-Content-Type-Options", "nosniff");
    if (!r.contentType.empty()) res->set(http::field::content_type, r.contentType);
    if (!r.cacheControl.empty()) res->set(http::field::cache_control, r.cacheControl);
    res->keep_alive(keep);
    // A HEAD reply gets no body and no payload headers from prepare_payload.
    if (!head) {
      res->body() = std::move(r.body);
      res->prepare_payload();
    }
    beast::get_lowest_layer(stream_).expires_after(kWriteTime);
    http::async_write(stream_, *res, [self = shared_from_this(), res, keep](beast::error_code ec, std::size_t) {
      if (ec) return self->end(), fail(ec, "Antwort schreiben");
      if (!keep) return self->do_close();
      self->do_wait_next();
    });
  }

  // Half-closes and discards what the client still sends (an unread body) for a moment: closing
  // with unread bytes would reset the connection and could take the reply with it.
  void do_close() {
    beast::error_code ec;
    // Sends FIN so the client sees where the reply ends, while reads continue below.
    beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_send, ec);
    beast::get_lowest_layer(stream_).expires_after(kCloseTime);
    do_linger(0);
  }

  void do_linger(std::size_t discarded) {
    // Shared so that the 16 KiB scratch buffer outlives each pending read.
    auto scratch = std::make_shared<std::array<char, 16384>>();
    beast::get_lowest_layer(stream_).async_read_some(
        net::buffer(*scratch), [self = shared_from_this(), scratch, discarded](beast::error_code ec, std::size_t n) {
          // The 2 s timer from do_close covers the whole linger. An error, the client's EOF or
          // more than kLingerBytes discarded all end it.
          if (ec || discarded + n > kLingerBytes) return self->close_now();
          self->do_linger(discarded + n);
        });
  }

  void close_now() {
    end();
    beast::error_code ec;
    beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(stream_).close();
  }
};

void do_accept(const std::shared_ptr<ServerState>& s) {
  // A closed acceptor means close() ran, so accepting stops whatever ec says. Otherwise an error
  // is logged and accepting goes on.
  s->acceptor.async_accept(s->ioc, [s](beast::error_code ec, tcp::socket socket) {
    if (!s->acceptor.is_open()) return;
    if (ec) fail(ec, "Annehmen");
    else std::make_shared<Session>(std::move(socket), s)->run();
    do_accept(s);
  });
}

// ALPN: HTTP/1.1 only. HTTP/2 is not served, so it is never advertised.
int selectAlpn(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in, unsigned inlen, void*) {
  static const unsigned char http11[] = {'h', 't', 't', 'p', '/', '1', '.', '1'};
  // Walks the client's length-prefixed protocol list and picks "http/1.1" if offered. For
  // "\x02h2\x08http/1.1" it skips 3 bytes and matches at i = 3. A length running past inlen stops
  // the walk, and no match returns NOACK so the handshake goes on without ALPN.
  for (unsigned i = 0; i < inlen;) {
    unsigned len = in[i];
    if (i + 1 + len > inlen) break;
    if (len == sizeof http11 && std::equal(http11, http11 + len, in + i + 1)) {
      *out = in + i + 1;
      *outlen = static_cast<unsigned char>(len);
      return SSL_TLSEXT_ERR_OK;
    }
    i += 1 + len;
  }
  return SSL_TLSEXT_ERR_NOACK;
}

class LanServer : public RunningServer {
 public:
  explicit LanServer(std::shared_ptr<ServerState> s) : s_(std::move(s)) {}
  ~LanServer() override { close(); }

  // Waits only for the serving thread to close the listener, never for requests, so it may run
  // under the hub's lock; the port is free when it returns.
  void close() override {
    // The shared_ptrs are collected under the lock but released after it. Releasing a last
    // reference under the lock would run ~Session, which takes the same mutex.
    std::vector<std::shared_ptr<Session>> open;
    {
      std::lock_guard lock(s_->m);
      // Makes close() idempotent; the destructor calls it again.
      if (s_->stopping) return;
      s_->stopping = true;
      for (auto& [p, weak] : s_->sessions)
        if (auto session = weak.lock()) open.push_back(std::move(session));
    }
    for (auto& session : open) session->abort();
    auto closed = std::make_shared<std::promise<void>>();
    auto done = closed->get_future();
    // The acceptor and the work guard are touched only on the ioc thread. Once both are gone and
    // the sessions end, run() returns.
    net::post(s_->ioc, [s = s_, closed] {
      beast::error_code ec;
      s->acceptor.close(ec);
      s->work.reset();
      closed->set_value();
    });
    // Returns after 2 s even if the ioc thread has not run the posted step.
    done.wait_for(kStopWait);
  }

  bool finished() override {
    std::lock_guard lock(s_->m);
    return s_->active == 0 && s_->sessions.empty();
  }

  void drain() override {
    std::unique_lock lock(s_->m);
    // Waits only for request threads, not for open connections.
    s_->idle.wait_for(lock, kDrainWait, [this] { return s_->active == 0; });
  }

 private:
  std::shared_ptr<ServerState> s_;
};

std::string formatPortError(int port, const std::string& text) {
  return "Port " + std::to_string(port) + " belegt: " + text;
}

}  // namespace

StartResult startLanServer(remoteHub& hub, int port) {
  CertResult cert = remoteCert();
  if (!cert.pair) return {nullptr, "Zertifikat: " + cert.error};

  auto s = std::make_shared<ServerState>();
  s->hub = &hub;
  beast::error_code ec;
  SSL_CTX* ctx = s->tls.native_handle();
  // Older protocol versions are refused at the handshake.
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_alpn_select_cb(ctx, selectAlpn, nullptr);
  s->tls.use_certificate_chain(net::buffer(cert.pair->certPem), ec);
  if (!ec) s->tls.use_private_key(net::buffer(cert.pair->keyPem), ssl::context::pem, ec);
  if (ec) return {nullptr, "Zertifikat: " + ec.message()};

  // Checked before the cast: 70000 would otherwise become port 4464.
  if (port < 1 || port > 65535) return {nullptr, formatPortError(port, "ungültiger Port")};
  tcp::endpoint at(net::ip::address_v4::any(), static_cast<unsigned short>(port));
  s->acceptor.open(at.protocol(), ec);
  // Runs on the opened socket before bind.
  if (!ec) platform::configureListener(s->acceptor);
  if (!ec) s->acceptor.bind(at, ec);
  if (!ec) s->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return {nullptr, formatPortError(port, ec.message())};

  s->work.emplace(s->ioc.get_executor());
  do_accept(s);
  // The thread's copy of s keeps ServerState alive while it runs.
  std::thread([s] { s->ioc.run(); }).detach();
  return {std::make_unique<LanServer>(s), {}};
}

}  // namespace ravik::remote
