// The local API over real HTTP: the route table, origins, body rules, reply headers, crash guard.
#include <gtest/gtest.h>

#include <boost/asio/ip/address_v4.hpp>

#include "api/http_server.hpp"
#include "api/routes.hpp"
#include "tests/support/raw_http.hpp"

using namespace ravik;
using ravik::test::RawConnection;
using ravik::test::request;

namespace {

// The bridge info: its other members change with time.
const std::string info = "(bridge info)";
// Bodies containing both "ok":true and version "2.0" become a fixed marker, so expectations do not
// depend on fields that change over time.
std::string shown(const test::Reply& r) {
  bool isInfo = r.body.find("\"ok\":true,") != std::string::npos && r.body.find("\"version\":\"2.0\"") != std::string::npos;
  return std::to_string(r.status) + " " + (isInfo ? info : r.body);
}

class ApiServer : public ::testing::Test {
 protected:
  api::Server server;
  // A copy, so a test can insert routes of its own, as CrashGuardKeepsServing does.
  std::vector<api::Route> table{api::routes().begin(), api::routes().end()};
  std::unique_ptr<api::HttpServer> http;
  unsigned short port = 0;

  void SetUp() override {
    server.b = bridge::newBridge({"127.0.0.1", 9, false, 300, ""});
    // A refused loopback port: GET /time fails at once and never leaves the machine.
    server.clock.configure({clock::parseServerList("127.0.0.1:" + std::to_string(test::freePort()))});
    start();
  }
  void start() {
    http = std::make_unique<api::HttpServer>(
        [this](api::Request& req) { return api::handle(server, req, table); });
    // Port 0 lets the system choose a free port. listen returns an error, which is false on
    // success.
    ASSERT_FALSE(http->listen({boost::asio::ip::address_v4::loopback(), 0}));
    port = http->port();
    http->start();
  }
  std::string body(std::string_view method, std::string_view target, std::string_view payload = {},
                   std::optional<std::string> origin = std::nullopt) {
    auto r = request(port, method, target, payload, origin);
    return r ? shown(*r) : "no reply";
  }
};

const std::string notYet = R"({"error":"noch nicht verfügbar","ok":false})";
const std::string unknown = R"({"error":"unbekannt"})";
const std::string noClock = R"({"error":"Kein Zeitserver erreichbar (UDP 123 gesperrt oder kein Internet).","ok":false})";

// Some routes match by prefix: "/statusx", "/statusfoo" and "/qrzz" are served, while
// "/remote/pollx" and "/remote/configx" get 404. A percent-encoded path is not decoded, and PUT or
// DELETE get 501.
TEST_F(ApiServer, RouteMatching) {
  struct Case {
    const char* method;
    const char* target;
    std::string expect;
  };
  const Case cases[] = {
      {"GET", "/status", "200 " + info},
      {"GET", "/statusx", "200 " + info},
      {"GET", "/status?cache=1", "200 " + info},
      {"GET", "/time", "200 " + noClock},
      {"GET", "/timezone", "200 " + noClock},
      {"GET", "/remote/pollx", "404 " + unknown},
      {"GET", "/index.html", "404 " + unknown},
      {"GET", "/%73tatus", "404 " + unknown},
      {"POST", "/statusfoo", "200 " + info},
      {"POST", "/spots", "200 " + info},
      {"POST", "/qrzlogfoo", R"(200 {"error":"API-Schlüssel oder QSO fehlt","ok":false})"},
      {"POST", "/qrzz", R"(200 {"error":"keine Abfrage","ok":false})"},
      {"POST", "/eibi?force=1", "200 " + notYet},
      {"POST", "/remote/configx", "404 " + unknown},
      {"POST", "/nothing", "404 " + unknown},
      {"PUT", "/status", "501 " + unknown},
      {"DELETE", "/", "501 " + unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(body(c.method, c.target, "{}"), c.expect) << c.method << " " << c.target;
}

TEST_F(ApiServer, OriginsByRoute) {
  const std::optional<std::string> origins[] = {
      std::nullopt, "", "null", "http://localhost:8080", "https://127.0.0.1", "http://127.0.0.1.evil.example",
      "https://example.com"};
  // accepted per origin above, for each kind of route
  struct Case {
    const char* method;
    const char* path;
    std::string accepted;  // one letter per origin: y accepted, n refused with 403
  };
  const Case cases[] = {
      {"GET", "/status", "yyyyyyy"},        {"POST", "/status", "yyyyynn"},
      {"POST", "/spots", "yyyyynn"},        {"POST", "/minimize", "yyyyynn"},
      {"POST", "/qrz", "yyyyynn"},          {"POST", "/eibi", "yyyyynn"},
      {"POST", "/remote/config", "yynyynn"}, {"POST", "/remote/answer", "yynyynn"},
      {"POST", "/shutdown", "yynyynn"},
  };
  for (const auto& c : cases) {
    for (std::size_t i = 0; i < std::size(origins); ++i) {
      auto r = request(port, c.method, c.path, "{}", origins[i]);
      ASSERT_TRUE(r);
      bool refused = r->status == 403;
      EXPECT_EQ(refused, c.accepted[i] == 'n') << c.method << " " << c.path << " from " << origins[i].value_or("(none)");
      if (refused) EXPECT_EQ(r->body, R"({"error":"nicht erlaubt"})");
    }
  }
}

// A refused shutdown must leave the flag unfired, and a repeated accepted shutdown still replies
// ok.
TEST_F(ApiServer, RefusedShutdownChangesNothing) {
  EXPECT_EQ(body("POST", "/shutdown", "{}", "null"), R"(403 {"error":"nicht erlaubt"})");
  EXPECT_EQ(body("POST", "/shutdown", "{}", "https://example.com"), R"(403 {"error":"nicht erlaubt"})");
  EXPECT_FALSE(server.shutdown.fired());
  EXPECT_EQ(body("POST", "/shutdown", "{}", "http://localhost:8738"), R"(200 {"ok":true})");
  EXPECT_TRUE(server.shutdown.fired());
  EXPECT_EQ(body("POST", "/shutdown"), R"(200 {"ok":true})");  // answered again, fires nothing new
}

// A Content-Length that is malformed, signed, fractional or oversized gets 400 and a close. A
// well-formed length with a non-object body gets 400 and keeps the connection. Trailing bytes
// after an object, padded lengths and missing bodies are all accepted.
TEST_F(ApiServer, BodyRules) {
  const std::string bad = R"(400 {"error":"ungültige Daten"})";
  struct Case {
    std::string raw;  // everything after the request line's CRLF
    std::string expect;
    bool closes;
  };
  const Case cases[] = {
      {"Content-Length: abc\r\n\r\n{}", bad, true},
      {"Content-Length: -5\r\n\r\n{}", bad, true},
      {"Content-Length: +5\r\n\r\n{}", bad, true},
      {"Content-Length: 1.5\r\n\r\n{}", bad, true},
      {"Content-Length: 250000\r\n\r\n{}", bad, true},
      {"Content-Length: 5\r\n\r\nhello", bad, false},
      {"Content-Length: 5\r\n\r\n[1,2]", bad, false},
      {"Content-Length: 7\r\n\r\n{} junk", "200 " + info, false},
      {"Content-Length:  2 \r\n\r\n{}", "200 " + info, false},
      {"\r\n", "200 " + info, false},
      {"Content-Length: 0\r\n\r\n", "200 " + info, false},
  };
  for (const auto& c : cases) {
    RawConnection conn(port);
    conn.send("POST /status HTTP/1.1\r\nHost: x\r\n" + c.raw);
    auto r = conn.read();
    ASSERT_TRUE(r) << c.raw;
    EXPECT_EQ(shown(*r), c.expect) << c.raw;
    if (c.closes) EXPECT_TRUE(conn.closedWithin(std::chrono::seconds(2))) << c.raw;
    else EXPECT_FALSE(r->closedAfter) << c.raw;
  }
}

// The 250000-byte body is never sent: the reply comes from the header alone, and the server closes
// rather than waiting for the body.
TEST_F(ApiServer, LongBodiesAreRefusedWhole) {
  // 250000 bytes of valid JSON: refused, and none of it is read as a further request.
  std::string big = "{\"a\":\"" + std::string(250000 - 8, 'x') + "\"}";
  ASSERT_EQ(big.size(), 250000u);
  RawConnection conn(port);
  conn.send("POST /spots HTTP/1.1\r\nHost: x\r\nContent-Length: 250000\r\n\r\n");
  auto r = conn.read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_TRUE(r->closedAfter);

  // A body cut off by the client: what arrived counts, and it is no JSON object.
  RawConnection cut(port);
  // Promises 20 bytes, sends 6 and then half-closes.
  cut.send("POST /status HTTP/1.1\r\nHost: x\r\nContent-Length: 20\r\n\r\n{\"a\":1");
  cut.shutdownSend();
  auto c = cut.read();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->status, 400);
}

// JSON replies carry the CORS and private-network headers. An OPTIONS preflight gets 204 and an
// empty body. HEAD is answered 200 for "/" but 404 for "/status", and the served page carries no
// Access-Control-Allow-Origin.
TEST_F(ApiServer, ReplyHeaders) {
  auto json = request(port, "GET", "/status");
  ASSERT_TRUE(json);
  EXPECT_EQ(json->headers["Content-Type"], "application/json");
  EXPECT_EQ(json->headers["Content-Length"], std::to_string(json->body.size()));
  EXPECT_EQ(json->headers["Access-Control-Allow-Origin"], "*");
  EXPECT_EQ(json->headers["Access-Control-Allow-Methods"], "GET, POST, OPTIONS");
  EXPECT_EQ(json->headers["Access-Control-Allow-Headers"], "Content-Type");
  EXPECT_EQ(json->headers["Access-Control-Allow-Private-Network"], "true");

  auto options = request(port, "OPTIONS", "/anything");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->status, 204);
  EXPECT_EQ(options->headers["Access-Control-Allow-Private-Network"], "true");
  EXPECT_EQ(options->headers["Access-Control-Allow-Headers"], "Content-Type");
  EXPECT_TRUE(options->body.empty());

  auto head = request(port, "HEAD", "/");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->headers["Access-Control-Allow-Origin"], "*");
  EXPECT_TRUE(head->body.empty());
  auto headOther = request(port, "HEAD", "/status");
  ASSERT_TRUE(headOther);
  EXPECT_EQ(headOther->status, 404);

  auto page = request(port, "GET", "/ravik-cat-control.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->headers["Content-Type"], "text/html; charset=utf-8");
  EXPECT_EQ(page->headers["Cache-Control"], "no-store");
  EXPECT_EQ(page->headers.count("Access-Control-Allow-Origin"), 0u);
  EXPECT_NE(page->body.find("Ravik Connect"), std::string::npos);
}

// The inserted route throws while holding s.mu. The reply is a 500 carrying the message, the lock
// is released by unwinding, and later requests are still served.
TEST_F(ApiServer, CrashGuardKeepsServing) {
  table.insert(table.begin(), api::Route{"GET", api::Match::Exact, "/boom", api::OriginRule::Any,
                                         [](api::Server& s, const api::Request&) -> api::Response {
                                           std::lock_guard lock(s.mu);
                                           throw std::runtime_error("kaputt");
                                         }});
  EXPECT_EQ(body("GET", "/boom"), R"(500 {"error":"kaputt"})");
  ASSERT_TRUE(server.mu.try_lock());  // released on the way out
  server.mu.unlock();
  EXPECT_EQ(body("GET", "/status"), "200 " + info);
}

// Three requests in turn on one connection, each answered in full.
TEST_F(ApiServer, KeepAliveCarriesSeveralRequests) {
  RawConnection conn(port);
  for (int i = 0; i < 3; ++i) {
    conn.send("GET /status HTTP/1.1\r\nHost: x\r\n\r\n");
    auto r = conn.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(shown(*r), "200 " + info);
  }
}

}  // namespace
