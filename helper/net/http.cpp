/*
 * Performs blocking HTTP or HTTPS requests. httpDo and httpDoRaw each build an Exchange that runs
 * a coroutine on its own single-threaded io_context until it finishes: follow() walks redirects,
 * hop() resolves and opens a plain or TLS connection, and exchange() writes the request, reads the
 * header and decides how much body to read. A deadline timer closes whatever is open, and failures
 * become "URLError", "TimeoutError" or "HTTPError" texts.
 */
#include "net/http.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <limits>
#include <variant>

#include "net/tls.hpp"
#include "net/url.hpp"

namespace ravik::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr int kMaxRedirects = 10;
// Raw reads round the byte cap up to a multiple of this block: a cap of 40000 reads up to 65536
// bytes, a cap of 0 reads none.
constexpr std::size_t kRawBlock = 32768;
constexpr std::uint32_t kHeaderLimit = 64 * 1024;

enum class Mode { Text, Raw };

struct Response {
  int status = 0;
  std::string location;  // set only for a redirect that is to be followed
  std::string body;
};
using Outcome = std::variant<Response, Failure>;

auto into(error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

// The registered reason phrases of the error statuses; any other status has none.
std::string_view reasonPhrase(int status) {
  // Searched linearly; a status without an entry, such as 499, yields an empty phrase.
  static constexpr std::pair<int, std::string_view> phrases[] = {
      {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
      {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
      {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Request Entity Too Large"},
      {414, "Request URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Requested Range Not Satisfiable"},
      {417, "Expectation Failed"}, {418, "I'm a teapot"}, {421, "Misdirected Request"},
      {422, "Unprocessable Entity"}, {423, "Locked"}, {424, "Failed Dependency"}, {425, "Too Early"},
      {426, "Upgrade Required"}, {428, "Precondition Required"}, {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"}, {508, "Loop Detected"},
      {510, "Not Extended"}, {511, "Network Authentication Required"}};
  for (const auto& [code, phrase] : phrases)
    if (code == status) return phrase;
  return {};
}

// Only these five statuses are followed; 300 and 304 come back as ordinary responses.
bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Header values go out without control characters, so no value can start a header of its own.
std::string headerSafe(std::string_view v) {
  // Bytes below 0x20 and DEL are dropped, so "a\r\nX: y" becomes "aX: y"; bytes from 0x80 up are
  // kept.
  std::string out;
  for (char c : v)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
  return out;
}

std::string limitText(std::chrono::milliseconds limit) {
  auto ms = limit.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n' || s.back() == '.')) s.pop_back();
  return s;
}

// One request with its own I/O context. The deadline closes whatever is open at that moment, so
// the step that waits (resolve, connect, handshake, write, read) ends at once.
class Exchange {
 public:
  Exchange(const HttpRequest& request, std::chrono::milliseconds limit, std::size_t maxBytes, Mode mode)
      : request_(request), limit_(limit), maxBytes_(maxBytes), mode_(mode) {}

  Outcome run() {
    // Stands when the coroutine ends by an exception, since the completion handler replaces it
    // only on success; query and fragment are cut from the shown address.
    Outcome result = Failure{false, request_.method + " " + request_.url.substr(0, request_.url.find_first_of("?#")) +
                                        ": interner Fehler"};
    timer_.expires_after(limit_);
    timer_.async_wait([this](error_code ec) {
      // A cancelled wait reports an error, so a run that finished in time does nothing here.
      if (ec) return;
      expired_ = true;
      // Cancelling the resolver and closing the socket make the pending operation complete with an
      // error, which failed() then reports as the timeout.
      resolver_.cancel();
      if (socket_) socket_->close(ec);
    });
    // result is captured by reference; it outlives the handler because run() returns only after
    // ioc_.run() does, which needs the timer cancelled below.
    asio::co_spawn(ioc_, follow(), [&](std::exception_ptr e, Outcome o) {
      if (!e) result = std::move(o);
      timer_.cancel();
    });
    ioc_.run();
    return result;
  }

 private:
  const HttpRequest& request_;
  std::chrono::milliseconds limit_;
  std::size_t maxBytes_;
  Mode mode_;
  // Declared before the resolver and timer, so it is constructed before and destroyed after the
  // objects bound to it.
  asio::io_context ioc_{1};
  tcp::resolver resolver_{ioc_};
  asio::steady_timer timer_{ioc_};
  // Points at a socket living in hop()'s frame; hop() clears it before that socket leaves scope.
  tcp::socket* socket_ = nullptr;  // the open connection, for the deadline to close
  bool expired_ = false;

  Failure failed(const Url& url, const std::string& what) const {
    std::string head = request_.method + " " + url.shown() + ": ";
    // Once the deadline has fired, every failure reports the timeout with the flag set, whatever
    // error the step saw: a 5000 ms limit gives "Zeitlimit von 5 s überschritten".
    if (expired_) return {true, head + "Zeitlimit von " + limitText(limit_) + " überschritten"};
    return {false, head + what};
  }

  asio::awaitable<Outcome> follow() {
    auto url = parseUrl(request_.url);
    if (!url) {
      co_return Failure{false, request_.method + " " + request_.url.substr(0, request_.url.find_first_of("?#")) +
                                   ": ungültige Adresse"};
    }
    // followed counts redirects taken: up to ten are followed, and a redirect in the eleventh
    // response fails, naming the address it pointed to.
    for (int followed = 0;; ++followed) {
      Outcome o = co_await hop(*url);
      auto* r = std::get_if<Response>(&o);
      if (!r || r->location.empty()) co_return o;
      auto next = resolveUrl(*url, r->location);
      if (!next) co_return failed(*url, "Weiterleitung an eine ungültige Adresse");
      // A step from https to http is refused; http to https is allowed.
      if (url->tls && !next->tls) co_return failed(*url, "Weiterleitung von https auf http abgelehnt");
      if (followed == kMaxRedirects) co_return failed(*next, "nach 10 Weiterleitungen abgebrochen");
      url = std::move(next);
    }
  }

  asio::awaitable<Outcome> hop(const Url& url) {
    error_code ec;
    auto endpoints = co_await resolver_.async_resolve(url.host, url.port, into(ec));
    if (ec) co_return failed(url, trimmed(ec.message()));
    if (!url.tls) {
      tcp::socket socket(ioc_);
      socket_ = &socket;
      Outcome o = co_await connected(socket, endpoints, url);
      socket_ = nullptr;
      co_return o;
    }
    ssl::stream<tcp::socket> stream(ioc_, clientTls());
    socket_ = &stream.next_layer();
    Outcome o = co_await secured(stream, endpoints, url);
    socket_ = nullptr;
    co_return o;
  }

  asio::awaitable<Outcome> connected(tcp::socket& socket, const tcp::resolver::results_type& endpoints, const Url& url) {
    error_code ec;
    co_await asio::async_connect(socket, endpoints, into(ec));
    if (ec) co_return failed(url, trimmed(ec.message()));
    co_return co_await exchange(socket, url);
  }

  asio::awaitable<Outcome> secured(ssl::stream<tcp::socket>& stream, const tcp::resolver::results_type& endpoints,
                                   const Url& url) {
    error_code ec;
    co_await asio::async_connect(stream.next_layer(), endpoints, into(ec));
    if (ec) co_return failed(url, trimmed(ec.message()));
    SSL* ssl = stream.native_handle();
    error_code notIp;
    // make_address succeeds only for a literal IP address, so notIp is set exactly when the host
    // is a name.
    asio::ip::make_address(url.host, notIp);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    // A wildcard must be a whole leftmost label: "*.a.b" can match, "w*.a.b" cannot.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // A name gets SNI and a host-name check; an address gets an IP check instead.
    if (notIp) {
      SSL_set_tlsext_host_name(ssl, url.host.c_str());  // no SNI for an address, as TLS wants it
      X509_VERIFY_PARAM_set1_host(param, url.host.c_str(), 0);
    } else {
      X509_VERIFY_PARAM_set1_ip_asc(param, url.host.c_str());
    }
    co_await stream.async_handshake(ssl::stream_base::client, into(ec));
    if (ec) {
      // A rejected certificate is reported with the verifier's reason rather than the generic
      // handshake error.
      long verify = SSL_get_verify_result(ssl);
      if (verify != X509_V_OK)
        co_return failed(url, std::string("TLS: Zertifikat abgelehnt: ") + X509_verify_cert_error_string(verify));
      co_return failed(url, "TLS: " + trimmed(ec.message()));
    }
    co_return co_await exchange(stream, url);
  }

  template <class Stream>
  asio::awaitable<Outcome> exchange(Stream& stream, const Url& url) {
    error_code ec;
    http::request<http::string_body> req;
    req.method_string(request_.method);
    req.target(url.target);
    req.version(11);
    // set() replaces, so a caller's Host header overwrites this one, and Connection: close, set
    // last, overrides any caller's Connection.
    req.set(http::field::host, url.hostHeader);
    for (const auto& [name, value] : request_.headers) req.set(headerSafe(name), headerSafe(value));
    req.set(http::field::connection, "close");
    // A GET without a body gets no Content-Length here; any other method gets one, even
    // "Content-Length: 0" for an empty body.
    if (request_.method != "GET" || !request_.body.empty()) {
      req.body() = request_.body;
      req.prepare_payload();
    }
    co_await http::async_write(stream, req, into(ec));
    if (ec) co_return failed(url, trimmed(ec.message()));

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    // Only the header is read first, so the status decides whether the body is read at all.
    co_await http::async_read_header(stream, buffer, parser, into(ec));
    if (ec) co_return failed(url, trimmed(ec.message()));

    Response r;
    r.status = parser.get().result_int();
    // Redirects are followed only for GET with a non-empty Location; other methods get the 3xx
    // response with its body.
    if (request_.method == "GET" && isRedirect(r.status)) {
      if (auto it = parser.get().find(http::field::location); it != parser.get().end() && !it->value().empty()) {
        r.location = std::string(it->value());
        co_return r;
      }
    }
    if (r.status >= 400) co_return r;  // the body is not read

    std::size_t want = maxBytes_;
    if (mode_ == Mode::Raw) want = (maxBytes_ + kRawBlock - 1) / kRawBlock * kRawBlock;
    // Reads until the message is complete or the cap is reached; the last read can overshoot,
    // which the resize below trims.
    while (!parser.is_done() && parser.get().body().size() < want) {
      co_await http::async_read_some(stream, buffer, parser, into(ec));
      if (ec) {
        // An error after the deadline is a timeout failure; failed() replaces the empty text with
        // the timeout message.
        if (expired_) co_return failed(url, "");
        break;  // a broken-off body counts with what arrived
      }
    }
    r.body = std::move(parser.get().body());
    if (r.body.size() > want) r.body.resize(want);
    co_return r;
  }
};

}  // namespace

std::string errText(const Failure& failure) { return (failure.timeout ? "TimeoutError: " : "URLError: ") + failure.cause; }

HttpResult httpDo(const HttpRequest& request, std::chrono::milliseconds limit, std::size_t maxBytes) {
  Outcome o = Exchange(request, limit, maxBytes, Mode::Text).run();
  if (auto* f = std::get_if<Failure>(&o)) return {"", errText(*f)};
  auto& r = std::get<Response>(o);
  // Error statuses yield no text and a message with the phrase, such as "HTTPError: HTTP Error
  // 404: Not Found".
  if (r.status >= 400) {
    return {"", "HTTPError: HTTP Error " + std::to_string(r.status) + ": " + std::string(reasonPhrase(r.status))};
  }
  return {validUtf8Runs(r.body), std::nullopt};
}

// Like httpDo but returns the bytes unchanged, up to the cap rounded up to kRawBlock, and error
// messages carry no reason phrase.
HttpResult httpDoRaw(const HttpRequest& request, std::chrono::milliseconds limit, std::size_t maxBytes) {
  Outcome o = Exchange(request, limit, maxBytes, Mode::Raw).run();
  if (auto* f = std::get_if<Failure>(&o)) return {"", errText(*f)};
  auto& r = std::get<Response>(o);
  if (r.status >= 400) return {"", "HTTPError: HTTP Error " + std::to_string(r.status)};
  return {std::move(r.body), std::nullopt};
}

// Copies well-formed UTF-8 and replaces each maximal run of bad bytes with one U+FFFD: "a", FF,
// FE, "b" gives "a", one replacement, "b".
std::string validUtf8Runs(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool inRun = false;
  std::size_t i = 0;
  // True when byte i+k exists and lies in lo..hi; the narrowed second-byte ranges exclude overlong
  // forms, surrogates and code points above U+10FFFF.
  auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
    if (i + k >= s.size()) return false;
    auto c = static_cast<unsigned char>(s[i + k]);
    return c >= lo && c <= hi;
  };
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    if (c < 0x80) n = 1;
    else if (c >= 0xC2 && c <= 0xDF) n = cont(1) ? 2 : 0;
    else if (c == 0xE0) n = cont(1, 0xA0) && cont(2) ? 3 : 0;
    else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) n = cont(1) && cont(2) ? 3 : 0;
    else if (c == 0xED) n = cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    else if (c == 0xF0) n = cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    else if (c >= 0xF1 && c <= 0xF3) n = cont(1) && cont(2) && cont(3) ? 4 : 0;
    else if (c == 0xF4) n = cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    // A truncated E2 82 at the end fails at E2, and 82 joins the same run, so it yields a single
    // replacement.
    if (n == 0) {
      if (!inRun) out += "\xEF\xBF\xBD";
      inRun = true;
      ++i;
      continue;
    }
    inRun = false;
    out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace ravik::net
