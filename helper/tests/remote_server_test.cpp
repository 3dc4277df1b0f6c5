// The home-network server in the real helper, with curl and openssl as the phone: certificate
// fields and files, TLS versions and ALPN, the admitted-client route table, the offer relay under
// load, Origin and Host rules, switching off under load.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include "json/value.hpp"
#include "tests/support/helper_process.hpp"
#include "tests/support/shell.hpp"
#include "tests/support/raw_http.hpp"

using namespace ravik;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using ravik::test::Shell;
using ravik::test::sh;

constexpr const char* kPin = "483920";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

unsigned mode(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

json::Object object(const std::string& text) {
  auto v = json::parseFirst(text);
  auto* o = v ? v->as<json::Object>() : nullptr;
  return o ? *o : json::Object{};
}

std::string str(const json::Object& o, const char* key) {
  auto* s = json::member(o, key).as<std::string>();
  return s ? *s : "";
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/ravik-remote-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// One helper process with its own configuration folder and ports.
struct Helper {
  TempDir config;
  unsigned short port = test::freePort();
  unsigned short remotePort = test::freePort();
  std::unique_ptr<test::HelperProcess> process;

  fs::path certDir() const { return config.path() / "Ravik-Connect"; }
  fs::path certFile() const { return certDir() / "fernbedienung-zert.pem"; }
  fs::path keyFile() const { return certDir() / "fernbedienung-schluessel.pem"; }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(remotePort); }

  void start(std::string configHome = "") {
    test::HelperProcess::Options o;
    o.env["XDG_CONFIG_HOME"] = configHome.empty() ? config.path().string() : configHome;
    process = std::make_unique<test::HelperProcess>(
        std::vector<std::string>{"--no-browser", "--port", std::to_string(port), "--remote-port",
                                 std::to_string(remotePort)},
        o);
    ASSERT_TRUE(process->waitFor("Beenden mit dem Knopf")) << process->output();
  }
  json::Object configure(bool on, const std::string& pin = kPin) {
    auto r = test::request(port, "POST", "/remote/config",
                           std::string(R"({"on":)") + (on ? "1" : "0") + R"(,"pin":")" + pin + "\"}");
    return r ? object(r->body) : json::Object{};
  }
  // curl against the home-network server: status line fields, then the body.
  Shell curl(const std::string& args) {
    return sh("curl -sk --max-time 30 " + args + " 2>&1");
  }
};

// `curl -i` output split into status, headers and body.
struct Http {
  int status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
};

Http parseHttp(const std::string& text) {
  Http h;
  auto end = text.find("\r\n\r\n");
  std::istringstream head(text.substr(0, end));
  std::string line;
  std::getline(head, line);
  if (line.size() > 12) h.status = std::stoi(line.substr(9, 3));
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    for (auto& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    h.headers[key] = line.substr(colon + 2);
  }
  if (end != std::string::npos) h.body = text.substr(end + 4);
  return h;
}

class RemoteServer : public ::testing::Test {
 protected:
  Helper helper;
  void SetUp() override {
    helper.start();
    auto r = helper.configure(true);
    ASSERT_EQ(json::member(r, "on"), json::Value(true)) << json::serialize(r);
  }
  void TearDown() override {
    if (helper.process) EXPECT_EQ(helper.process->output().find(kPin), std::string::npos);
  }
};

TEST_F(RemoteServer, CertificateFieldsAndFiles) {
  const std::string text = sh("openssl x509 -noout -text -in " + helper.certFile().string()).out;
  for (const char* field :
       {"Version: 3 (0x2)", "Signature Algorithm: ecdsa-with-SHA256", "Issuer: O = Ravik Connect, CN = Ravik Connect Fernbedienung",
        "Subject: O = Ravik Connect, CN = Ravik Connect Fernbedienung", "NIST CURVE: P-256",
        "X509v3 Key Usage: critical\n                Digital Signature\n",
        "X509v3 Extended Key Usage: \n                TLS Web Server Authentication\n",
        "X509v3 Subject Alternative Name: \n                DNS:localhost, DNS:ravik-connect.local, IP Address:127.0.0.1"})
    EXPECT_NE(text.find(field), std::string::npos) << field << "\n" << text;
  EXPECT_EQ(text.find("Basic Constraints"), std::string::npos);
  const std::string serial = sh("openssl x509 -noout -serial -in " + helper.certFile().string()).out;
  EXPECT_TRUE(std::regex_search(serial, std::regex("serial=0*[1-9A-F]"))) << serial;
  EXPECT_NE(sh("openssl pkey -noout -text -in " + helper.keyFile().string()).out.find("NIST CURVE: P-256"),
            std::string::npos);
  EXPECT_TRUE(slurp(helper.keyFile()).starts_with("-----BEGIN EC PRIVATE KEY-----\n"));
  EXPECT_TRUE(slurp(helper.certFile()).starts_with("-----BEGIN CERTIFICATE-----\n"));
  EXPECT_EQ(mode(helper.keyFile()), 0600u);
  EXPECT_EQ(mode(helper.certFile()), 0600u);
  EXPECT_EQ(mode(helper.certDir()), 0700u);
  // validity: one hour back, ten calendar years on
  const std::string dates = sh("openssl x509 -noout -startdate -enddate -in " + helper.certFile().string()).out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(dates, m, std::regex(R"(notBefore=(\w+ +\d+ [\d:]+) (\d+) GMT\nnotAfter=(\w+ +\d+ [\d:]+) (\d+) GMT)")))
      << dates;
  EXPECT_EQ(std::stoi(m[4]) - std::stoi(m[2]), 10);
  const auto before = sh("date -u -d '" + m[1].str() + " " + m[2].str() + "' +%s").out;
  EXPECT_NEAR(std::stol(before), std::time(nullptr) - 3600, 120);
}

TEST_F(RemoteServer, TlsPeers) {
  const std::string port = std::to_string(helper.remotePort);
  const Shell s = sh("openssl s_client -connect 127.0.0.1:" + port + " -alpn h2,http/1.1 </dev/null 2>&1");
  EXPECT_NE(s.out.find("ALPN protocol: http/1.1"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("Peer signature type: ECDSA"), std::string::npos);
  // the served certificate is the stored one
  const Shell served = sh("openssl s_client -connect 127.0.0.1:" + port +
                        " </dev/null 2>/dev/null | openssl x509");
  EXPECT_EQ(served.out, slurp(helper.certFile()));
  // h2 alone gets no protocol: it is not served, so it is not advertised
  const Shell h2 = sh("openssl s_client -connect 127.0.0.1:" + port + " -alpn h2 </dev/null 2>&1");
  EXPECT_NE(h2.out.find("No ALPN negotiated"), std::string::npos) << h2.out;
  // TLS 1.1 is refused even when the client would accept anything
  const Shell old = sh("openssl s_client -connect 127.0.0.1:" + port +
                     " -tls1_1 -cipher 'DEFAULT:@SECLEVEL=0' </dev/null 2>&1");
  EXPECT_EQ(old.out.find("BEGIN CERTIFICATE"), std::string::npos) << old.out;
  EXPECT_NE(old.status, 0);
  // the certificate's names verify with it as the only trusted root
  const std::string ca = " --cacert " + helper.certFile().string() + " ";
  EXPECT_EQ(sh("curl -s -o /dev/null -w '%{http_code}'" + ca + helper.base() + "/r/ping").out, "200");
  EXPECT_EQ(sh("curl -s -o /dev/null -w '%{http_code}'" + ca + "--resolve ravik-connect.local:" + port +
               ":127.0.0.1 https://ravik-connect.local:" + port + "/r/ping")
                .out,
            "200");
  EXPECT_EQ(sh("curl -s -o /dev/null -w '%{http_code}'" + ca + "--resolve localhost:" + port +
               ":127.0.0.1 https://localhost:" + port + "/r/ping")
                .out,
            "200");
}

TEST_F(RemoteServer, AdmittedRoutes) {
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* type;
    const char* cache;  // "" = no header
  };
  const Case cases[] = {
      {"GET", "/", 200, "text/html; charset=utf-8", "no-store"},
      {"GET", "/index.html", 200, "text/html; charset=utf-8", "no-store"},
      {"GET", "/?x=1", 200, "text/html; charset=utf-8", "no-store"},
      {"GET", "/apple-touch-icon.png", 200, "image/png", "max-age=86400"},
      {"GET", "/apple-touch-icon-precomposed.png", 200, "image/png", "max-age=86400"},
      {"GET", "/favicon.ico", 200, "image/png", "max-age=86400"},
      {"GET", "/r/icon.png", 200, "image/png", "max-age=86400"},
      {"GET", "/r/fonts.css", 200, "text/css; charset=utf-8", "max-age=86400"},
      {"GET", "/r/ping", 200, "application/json", "no-store"},
      {"HEAD", "/", 404, "text/plain; charset=utf-8", ""},
      {"GET", "/r/offer", 404, "text/plain; charset=utf-8", ""},
      {"POST", "/r/ping", 404, "text/plain; charset=utf-8", ""},
      {"GET", "/index.htm", 404, "text/plain; charset=utf-8", ""},
      {"PUT", "/", 404, "text/plain; charset=utf-8", ""},
  };
  for (const auto& c : cases) {
    std::string how = std::string(c.method) == "HEAD" ? "-I" : std::string("-i -X ") + c.method;
    Http h = parseHttp(helper.curl(how + " '" + helper.base() + c.path + "'").out);
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    EXPECT_EQ(h.status, c.status);
    EXPECT_EQ(h.headers["content-type"], c.type);
    EXPECT_EQ(h.headers.count("cache-control") ? h.headers["cache-control"] : "", c.cache);
    EXPECT_EQ(h.headers["x-content-type-options"], "nosniff");
    EXPECT_EQ(h.headers.count("access-control-allow-origin"), 0u);
    if (c.status == 404 && std::string(c.method) != "HEAD") EXPECT_EQ(h.body, "unbekannt\n");
  }
  // the icon is a 512 x 512 PNG, and the page carries it inline
  const std::string icon = sh("curl -sk " + helper.base() + "/r/icon.png | file -").out;
  EXPECT_NE(icon.find("PNG image data, 512 x 512"), std::string::npos) << icon;
  const std::string page = helper.curl(helper.base() + "/").out;
  EXPECT_NE(page.find("data:image/png;base64,iVBORw0KGgo"), std::string::npos);
  EXPECT_NE(page.find("Verbinden"), std::string::npos);
}

TEST_F(RemoteServer, BadOffers) {
  const std::string bad = R"({"error":"ungültige Anfrage"})";
  const std::string big(200001, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {"", bad},
      {"[]", bad},
      {"nonsense", bad},
      {R"({"pin":123456,"sdp":"v=0"})", bad},
      {R"({"pin":"1","sdp":7})", bad},
      {R"({"pin":")" + std::string(kPin) + R"("})", bad},
      {R"({"pin":")" + std::string(kPin) + R"(","sdp":""})", bad},
      {R"({"pin":")" + std::string(kPin) + R"(","sdp":")" + big + "\"}", bad},
      {R"({"pin":"000000","SDP":"v=0"})", R"({"error":"PIN falsch."})"},  // names in any case
  };
  TempDir tmp;
  for (const auto& [body, expect] : cases) {
    std::ofstream(tmp.path() / "body") << body;
    Shell r = helper.curl("-X POST --data-binary @" + (tmp.path() / "body").string() + " -w ' %{http_code}' " +
                        helper.base() + "/r/offer");
    EXPECT_EQ(r.out, expect + (expect == bad ? " 400" : " 403")) << body.substr(0, 60);
  }
  // only the one wrong PIN counted: four more are still answered "PIN falsch."
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(helper.curl("-d '{\"pin\":\"0\",\"sdp\":\"v\"}' -w ' %{http_code}' " + helper.base() + "/r/offer").out,
              R"({"error":"PIN falsch."} 403)");
  EXPECT_EQ(helper.curl("-d '{\"pin\":\"0\",\"sdp\":\"v\"}' -w ' %{http_code}' " + helper.base() + "/r/offer").out,
            R"({"error":"Zu viele falsche PINs – bitte 5 Minuten warten."} 429)");
}

TEST_F(RemoteServer, ParallelWrongPinsFromOneAddress) {
  std::vector<std::future<Shell>> guesses;
  for (int i = 0; i < 50; ++i)
    guesses.push_back(std::async(std::launch::async, [&, i] {
      return helper.curl("-d '{\"pin\":\"" + std::to_string(100000 + i) + "\",\"sdp\":\"v\"}' -w ' %{http_code}' " +
                         helper.base() + "/r/offer");
    }));
  int wrong = 0, locked = 0;
  for (auto& g : guesses) {
    std::string out = g.get().out;
    wrong += out == R"({"error":"PIN falsch."} 403)";
    locked += out == R"({"error":"Zu viele falsche PINs – bitte 5 Minuten warten."} 429)";
  }
  EXPECT_EQ(wrong, 5);
  EXPECT_EQ(wrong + locked, 50);
  std::this_thread::sleep_for(100ms);
  const std::string out = helper.process->output();
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = out.find("Fernbedienung: falsche PIN von 127.0.0.1", at)) != std::string::npos; ++at)
    ++lines;
  EXPECT_EQ(lines, 5u);
  // another address still has its own attempts
  EXPECT_EQ(helper.curl("--interface 127.0.0.9 -d '{\"pin\":\"0\",\"sdp\":\"v\"}' -w ' %{http_code}' " +
                        helper.base() + "/r/offer")
                .out,
            R"({"error":"PIN falsch."} 403)");
}

TEST_F(RemoteServer, OriginAndHostRules) {
  // a foreign page in the phone's browser: refused and not counted
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(helper.curl("-H 'Origin: https://evil.example' -d '{\"pin\":\"0\",\"sdp\":\"v\"}' -w ' %{http_code}' " +
                          helper.base() + "/r/offer")
                  .out,
              R"({"error":"nicht erlaubt"} 403)");
  EXPECT_EQ(helper.curl("-H 'Origin: https://127.0.0.1:" + std::to_string(helper.remotePort) +
                        "' -d '{\"pin\":\"0\",\"sdp\":\"v\"}' -w ' %{http_code}' " + helper.base() + "/r/offer")
                .out,
            R"({"error":"PIN falsch."} 403)");
  // the loopback routes: Origin "null" and foreign Host names are refused
  struct Case {
    const char* method;
    const char* path;
    std::string headers;
    int status;
  };
  const std::string lp = std::to_string(helper.port);
  const Case cases[] = {
      {"POST", "/remote/config", "-H 'Origin: null'", 403},
      {"POST", "/remote/answer", "-H 'Origin: null'", 403},
      {"GET", "/remote/poll", "-H 'Origin: null'", 403},
      {"POST", "/remote/config", "-H 'Origin: https://evil.example'", 403},
      {"POST", "/remote/config", "-H 'Host: evil.example'", 403},
      {"POST", "/remote/config", "-H 'Host: evil.example:" + lp + "'", 403},
      {"GET", "/remote/poll", "-H 'Host: rebind.example'", 403},
      {"POST", "/remote/answer", "-H 'Host: 127.0.0.1:1'", 403},
      {"POST", "/remote/answer", "-H 'Host: localhost:" + lp + "'", 200},
      {"POST", "/remote/answer", "-H 'Host: localhost' -H 'Origin: http://127.0.0.1:" + lp + "'", 200},
  };
  for (const auto& c : cases) {
    std::string data = std::string(c.method) == "POST" ? " -d '{\"on\":1,\"pin\":\"999999\"}'" : "";
    Shell r = sh("curl -s -o /dev/null -w '%{http_code}' -X " + std::string(c.method) + " " + c.headers + data +
               " http://127.0.0.1:" + lp + c.path);
    EXPECT_EQ(r.out, std::to_string(c.status)) << c.method << " " << c.path << " " << c.headers;
  }
  // the PIN stayed: a refused config changed nothing
  auto state = helper.configure(true);
  EXPECT_EQ(json::member(state, "on"), json::Value(true));
}

// Phones from several loopback addresses; the test plays the application and answers every
// polled offer with a text naming its id.
TEST_F(RemoteServer, ManyPhonesAndLateAnswers) {
  constexpr int kPhones = 40;
  std::atomic<bool> done{false};
  std::mutex m;
  std::vector<std::string> ids;
  std::map<std::string, std::string> sdpOf;
  std::thread app([&] {
    int answered = 0;
    while (!done) {
      auto r = test::request(helper.port, "GET", "/remote/poll");
      if (!r) continue;
      auto offer = object(r->body);
      if (offer.empty()) continue;
      std::string id = str(offer, "id");
      {
        std::lock_guard lock(m);
        ids.push_back(id);
        sdpOf[id] = str(offer, "sdp");
      }
      // leave some unanswered so they time out
      if (++answered % 4 == 0) continue;
      test::request(helper.port, "POST", "/remote/answer", R"({"id":")" + id + R"(","sdp":"answer for )" + id + "\"}");
    }
  });
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::future<Shell>> phones;
  for (int i = 0; i < kPhones; ++i)
    phones.push_back(std::async(std::launch::async, [&, i] {
      std::string from = "127.0.0." + std::to_string(2 + i % 5);
      return helper.curl("--interface " + from + " -d '{\"pin\":\"" + kPin + "\",\"sdp\":\"offer " +
                         std::to_string(i) + "\"}' -w ' %{http_code} %{time_pretransfer} %{time_total}' " +
                         helper.base() + "/r/offer");
    }));
  int connected = 0, timedOut = 0;
  for (int i = 0; i < kPhones; ++i) {
    Shell r = phones[i].get();
    // each phone waits at most 20 s once its request is in, however long the handshakes took
    // (the second of slack is for busy build machines, where 40 handshakes queue up)
    std::smatch times;
    ASSERT_TRUE(std::regex_search(r.out, times, std::regex(R"( ([\d.]+) ([\d.]+)$)"))) << r.out;
    EXPECT_LT(std::stod(times[2]) - std::stod(times[1]), 22.0) << r.out;
    r.out.resize(r.out.size() - times[0].length());
    std::smatch m2;
    if (std::regex_match(r.out, m2, std::regex(R"re(\{"sdp":"answer for ([0-9a-f]{16})"\} 200)re"))) {
      std::lock_guard lock(m);
      EXPECT_EQ(sdpOf[m2[1]], "offer " + std::to_string(i));  // its own answer
      ++connected;
    } else {
      EXPECT_EQ(r.out, R"({"error":"Ravik Connect antwortet nicht – ist die App am PC offen?"} 504)");
      ++timedOut;
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  done = true;
  // one more offer ends the application's last poll
  helper.curl("--max-time 2 -d '{\"pin\":\"" + std::string(kPin) + "\",\"sdp\":\"v\"}' " + helper.base() + "/r/offer");
  app.join();
  std::this_thread::sleep_for(300ms);  // the hub notices the last phone's departure
  EXPECT_GT(connected, 0);
  EXPECT_EQ(connected + timedOut, kPhones);
  // every id was delivered at most once; late answers are refused
  std::set<std::string> unique(ids.begin(), ids.end());
  EXPECT_EQ(unique.size(), ids.size());
  for (const auto& id : ids) {
    auto r = test::request(helper.port, "POST", "/remote/answer", R"({"id":")" + id + R"(","sdp":"late"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, R"({"error":"Anfrage abgelaufen","ok":false})");
  }
}

TEST_F(RemoteServer, PhoneThatLeavesBeforeThePollIsNeverDelivered) {
  Shell gone = helper.curl("--max-time 1 -d '{\"pin\":\"" + std::string(kPin) + "\",\"sdp\":\"v=0\"}' " +
                         helper.base() + "/r/offer");
  EXPECT_EQ(gone.out, "");
  std::this_thread::sleep_for(200ms);
  auto poll = std::async(std::launch::async, [&] { return test::request(helper.port, "GET", "/remote/poll"); });
  // nothing to deliver: the poll keeps waiting
  EXPECT_EQ(poll.wait_for(1500ms), std::future_status::timeout);
  helper.configure(false);
  helper.process->signal(SIGINT);
  ASSERT_EQ(poll.wait_for(5s), std::future_status::ready);
  auto r = poll.get();
  if (r) EXPECT_EQ(r->body, "{}");
}

// A page reloaded during its long poll leaves that poll waiting in the hub; the offer must go to
// the page's new poll, not to the closed connection.
TEST_F(RemoteServer, PollOfAClosedPageNeverTakesTheOffer) {
  for (int round = 0; round < 4; ++round) {
    {
      test::RawConnection left(helper.port);
      left.send("GET /remote/poll HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(helper.port) + "\r\n\r\n");
      std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(500ms);  // the left poll notices its closed connection on a busy machine too
    auto poll = std::async(std::launch::async, [&] { return test::request(helper.port, "GET", "/remote/poll"); });
    std::this_thread::sleep_for(200ms);
    auto phone = std::async(std::launch::async, [&] {
      return helper.curl("--max-time 1 -d '{\"pin\":\"" + std::string(kPin) + "\",\"sdp\":\"offer " +
                         std::to_string(round) + "\"}' " + helper.base() + "/r/offer");
    });
    ASSERT_EQ(poll.wait_for(3s), std::future_status::ready) << "round " << round;
    auto r = poll.get();
    ASSERT_TRUE(r);
    EXPECT_EQ(str(object(r->body), "sdp"), "offer " + std::to_string(round)) << "round " << round;
    phone.get();
  }
}

TEST_F(RemoteServer, SwitchingOffEndsEverythingAtOnce) {
  std::vector<std::future<Shell>> phones;
  for (int i = 0; i < 5; ++i)
    phones.push_back(std::async(std::launch::async, [&] {
      return helper.curl("-d '{\"pin\":\"" + std::string(kPin) + "\",\"sdp\":\"v=0\"}' -w ' %{http_code}' " +
                         helper.base() + "/r/offer");
    }));
  // an idle kept-alive connection and a half-sent request
  test::RawConnection idle(helper.remotePort);
  std::this_thread::sleep_for(500ms);
  const auto start = std::chrono::steady_clock::now();
  auto off = helper.configure(false);
  EXPECT_EQ(json::member(off, "on"), json::Value(false));
  for (auto& f : phones) {
    ASSERT_EQ(f.wait_for(3s), std::future_status::ready);
    EXPECT_TRUE(f.get().out.ends_with(" 000"));
  }
  EXPECT_TRUE(idle.closedWithin(2s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_NE(helper.curl(helper.base() + "/r/ping").status, 0);  // nobody listens
  EXPECT_TRUE(helper.process->waitFor("Fernbedienung aus."));
}

TEST_F(RemoteServer, SilentConnectionEndsAfterTenSeconds) {
  test::RawConnection silent(helper.remotePort);  // neither handshake nor request
  EXPECT_FALSE(silent.closedWithin(8s));
  EXPECT_TRUE(silent.closedWithin(4s));
}

TEST(RemoteServerStart, PinPortAndFolderFaults) {
  Helper helper;
  helper.start();
  auto shortPin = helper.configure(true, "123");
  EXPECT_EQ(json::serialize(shortPin), R"x({"error":"PIN fehlt (4–12 Zeichen)","on":false})x");
  // the remote port held by another program
  boost::asio::io_context ioc;
  auto holder = std::make_unique<boost::asio::ip::tcp::acceptor>(
      ioc, boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::any(), helper.remotePort));
  auto held = helper.configure(true);
  const std::string portError = "Port " + std::to_string(helper.remotePort) + " belegt: ";
  EXPECT_EQ(json::member(held, "on"), json::Value(false));
  EXPECT_TRUE(str(held, "error").starts_with(portError)) << json::serialize(held);
  EXPECT_TRUE(str(helper.configure(false), "error").starts_with(portError));
  holder.reset();
  auto on = helper.configure(true);
  EXPECT_EQ(json::member(on, "on"), json::Value(true));
  EXPECT_EQ(str(on, "error"), "");
  EXPECT_EQ(json::serialize(json::member(on, "port")), std::to_string(helper.remotePort));
  // a second switch-on logs nothing and keeps the listener
  helper.configure(true, "999999");
  std::this_thread::sleep_for(200ms);
  const std::string out = helper.process->output();
  std::size_t count = 0;
  for (std::size_t at = 0; (at = out.find("Fernbedienung an:", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 1u);
}

TEST(RemoteServerStart, StoredPairIsReusedOrReplaced) {
  Helper first;
  first.start();
  ASSERT_EQ(json::member(first.configure(true), "on"), json::Value(true));
  const std::string cert = slurp(first.certFile()), key = slurp(first.keyFile());
  first.configure(false);
  first.configure(true);
  EXPECT_EQ(slurp(first.certFile()), cert);
  first.process->signal(SIGINT);
  first.process->waitExit(5s);
  // a new process reuses the pair byte for byte
  first.start();
  ASSERT_EQ(json::member(first.configure(true), "on"), json::Value(true));
  EXPECT_EQ(slurp(first.certFile()), cert);
  EXPECT_EQ(slurp(first.keyFile()), key);
  first.configure(false);

  // a key of another pair, in an old world-readable file: a new pair, the key for the user alone
  Helper other;
  other.start();
  ASSERT_EQ(json::member(other.configure(true), "on"), json::Value(true));
  other.configure(false);
  fs::copy_file(other.keyFile(), first.keyFile(), fs::copy_options::overwrite_existing);
  fs::permissions(first.keyFile(), fs::perms(0644));
  first.configure(true);
  EXPECT_NE(slurp(first.certFile()), cert);
  EXPECT_NE(slurp(first.keyFile()), slurp(other.keyFile()));
  EXPECT_EQ(mode(first.keyFile()), 0600u);
  EXPECT_EQ(sh("openssl x509 -noout -pubkey -in " + first.certFile().string()).out,
            sh("openssl pkey -pubout -in " + first.keyFile().string()).out);
}

TEST(RemoteServerStart, UnwritableFolderStillServes) {
  TempDir blocked;
  std::ofstream(blocked.path() / "Ravik-Connect") << "a file where the folder should be";
  Helper helper;
  helper.start(blocked.path().string());
  auto on = helper.configure(true);
  EXPECT_EQ(json::member(on, "on"), json::Value(true)) << json::serialize(on);
  EXPECT_EQ(sh("curl -sk -o /dev/null -w '%{http_code}' " + helper.base() + "/r/ping").out, "200");
}

}  // namespace

namespace {

// The fonts style sheet comes from the application file beside the executable.
TEST(RemoteServerStart, FontsFromTheApplicationFile) {
  TempDir folder;
  const fs::path exe = folder.path() / "ravik";
  std::error_code ec;
  fs::create_hard_link(RAVIK_HELPER_BIN, exe, ec);
  if (ec) fs::copy_file(RAVIK_HELPER_BIN, exe);
  fs::copy_file(fs::path(RAVIK_TEST_DATA) / "remote" / "fonts-app.html", folder.path() / "ravik-cat-control.html");
  TempDir config;
  const auto port = test::freePort(), remotePort = test::freePort();
  test::HelperProcess::Options o;
  o.binary = exe.string();
  o.env["XDG_CONFIG_HOME"] = config.path().string();
  test::HelperProcess helper({"--no-browser", "--port", std::to_string(port), "--remote-port", std::to_string(remotePort)}, o);
  ASSERT_TRUE(helper.waitFor("Beenden mit dem Knopf")) << helper.output();
  ASSERT_TRUE(test::request(port, "POST", "/remote/config", R"({"on":true,"pin":"1234"})"));
  const std::string css = sh("curl -sk https://127.0.0.1:" + std::to_string(remotePort) + "/r/fonts.css").out;
  EXPECT_EQ(css,
            "@font-face {\n  font-family: 'Barlow';\n  font-weight: 400;\n  src: url(data:font/woff2;base64,QmFybG93NDAw) "
            "format('woff2');\n}\n"
            "@font-face{font-family:'Barlow';font-weight:600;src:url(data:font/woff2;base64,QmFybG93NjAw) "
            "format('woff2')}\n"
            "@font-face {\n  font-family: 'AtariST Ravik';\n  src: url(data:font/woff2;base64,QXRhcmlTVA==) "
            "format('woff2');\n}\n");
}

}  // namespace
