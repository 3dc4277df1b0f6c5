// POST /qrz, /qrzlog and /qrzfetch through the real helper, pointed at a QRZ stand-in over
// HTTPS that it trusts only through RAVIK_CA_FILE. The console must never show a secret.
#include <gtest/gtest.h>
#include <signal.h>

#include "json/rules.hpp"
#include "tests/support/helper_process.hpp"
#include "tests/support/raw_http.hpp"
#include "tests/support/stand_in.hpp"

using namespace ravik;
using namespace std::chrono_literals;
using test::answer;
using test::Recorded;
using test::Script;
using test::StandIn;
using test::Tls;

namespace {

// The password and key are secrets; TearDown fails the test if either one appears in the helper's
// console output.
const std::string kPassword = "geheim123";
const std::string kKey = "ABCD-1234-EFGH";
const std::string kXml = R"(<?xml version="1.0"?><QRZDatabase><Session><Key>s3ss10n</Key></Session></QRZDatabase>)";

// Answers by target and form body: the XML path returns a session document; on /api, BUSY gives
// 503, ECHO puts everything after KEY= into the reason, FETCH gives a reply with two COUNT pairs
// and an encoded ADIF, and anything else gives REPLACE with LOGID 123.
Script qrzService(const Recorded& r) {
  if (r.target.starts_with("/xml/current/?")) return answer(200, "OK", kXml, "Content-Type: text/xml\r\n");
  if (r.target != "/api") return answer(404, "Not Found", "");
  if (r.body.find("KEY=BUSY") != std::string::npos) return answer(503, "Busy", "");
  if (r.body.find("KEY=ECHO") != std::string::npos)
    return answer(200, "OK", "RESULT=AUTH&REASON=invalid+api+key+" + r.body.substr(r.body.find("KEY=") + 4));
  if (r.body.find("ACTION=FETCH") != std::string::npos)
    return answer(200, "OK", "RESULT=OK&COUNT=2&LOGIDS=7,8&ADIF=%3Ccall%3A4%3EDL1A+%3Ceor%3E&COUNT=9");
  return answer(200, "OK", "RESULT=REPLACE&COUNT=1&LOGID=123");
}

// Percent-encodes every byte except ASCII letters and digits with upper-case hex, so the two UTF-8
// bytes of Ä become %C3%84.
std::string encoded(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%%%02X", c);
    out += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(buf);
  }
  return out;
}

class QrzRoutes : public ::testing::Test {
 protected:
  StandIn service{Tls::trusted, qrzService};
  // Serves the same answers as service, but with a self-signed certificate that the helper must
  // reject.
  StandIn untrusted{Tls::selfSigned, qrzService};
  unsigned short port = test::freePort();
  std::unique_ptr<test::HelperProcess> helper;

  void start(const std::string& xmlBase, bool withCa = true) {
    test::HelperProcess::Options o;
    o.env["RAVIK_QRZ_XML_URL"] = xmlBase;
    o.env["RAVIK_QRZ_LOG_URL"] = service.base("localhost") + "/";
    o.env["RAVIK_CA_FILE"] = withCa ? test::pkiFile("ca.pem") : "";
    helper = std::make_unique<test::HelperProcess>(
        std::vector<std::string>{"--no-browser", "--port", std::to_string(port), "--gt-port", std::to_string(test::freePort())},
        o);
    ASSERT_TRUE(helper->waitFor("App im Browser öffnen"));
  }
  // SIGINT and waitExit let the helper finish writing its output before it is searched for
  // secrets; a test that never started a helper skips this.
  void TearDown() override {
    if (!helper) return;
    helper->signal(SIGINT);
    helper->waitExit(5s);
    EXPECT_EQ(helper->output().find(kPassword), std::string::npos) << helper->output();
    EXPECT_EQ(helper->output().find(kKey), std::string::npos) << helper->output();
  }
  // A failed request or a reply that is not an object gives an empty object, so later checks fail
  // with a message instead of crashing.
  json::Object post(const std::string& path, const std::string& body) {
    auto r = test::request(port, "POST", path, body);
    EXPECT_TRUE(r && r->status == 200) << path;
    auto v = json::parseFirst(r ? r->body : "{}");
    return v && v->as<json::Object>() ? *v->as<json::Object>() : json::Object{};
  }
  // pyStr renders values as the expectations show them, e.g. a true ok member as True.
  static std::string text(const json::Object& o, const char* name) { return json::pyStr(json::member(o, name)); }
};

TEST_F(QrzRoutes, XmlQueryIsForwardedSortedAndCut) {
  start(service.base());
  // Ä counts as one character but two bytes; the expected target keeps 6 + 94 = 100 characters, so
  // the callsign is cut by characters.
  std::string call = "DL1ÄBC" + std::string(144, 'X');  // 150 characters, 151 bytes
  auto reply = post("/qrz", R"({"params":{"username":"DL1ABC","password":")" + kPassword +
                                R"(","agent":true,"s":5,"foo":"bar","callsign":")" + call + R"("}})");
  EXPECT_EQ(text(reply, "ok"), "True");
  EXPECT_EQ(text(reply, "text"), kXml);
  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  // The expected target shows the parameters sorted by name, true sent as True, 5 as 5, and foo
  // not forwarded.
  EXPECT_EQ(seen[0].target, "/xml/current/?agent=True&callsign=" + encoded("DL1ÄBC" + std::string(94, 'X')) +
                                "&password=" + kPassword + "&s=5&username=DL1ABC");
  EXPECT_EQ(seen[0].headers["user-agent"], "Ravik-CAT/2.0");
  // The request must not ask for a compressed answer.
  EXPECT_FALSE(seen[0].headers.contains("accept-encoding"));

  for (const char* body : {R"({"params":{"foo":"x"}})", R"({"params":[["username","x"]]})", R"({"params":"s=1"})", "{}"}) {
    auto r = post("/qrz", body);
    EXPECT_EQ(json::serialize(r), R"({"error":"keine Abfrage","ok":false})") << body;
  }
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(QrzRoutes, UntrustedServiceFailsWithoutLeakingThePassword) {
  start(untrusted.base());
  auto reply = post("/qrz", R"({"params":{"username":"X","password":")" + kPassword + R"(","agent":"A"}})");
  EXPECT_EQ(text(reply, "ok"), "False");
  std::string error = text(reply, "error");
  // The URL in the error stops at /xml/current/, without the query that carries the password.
  EXPECT_EQ(error, "URLError: GET " + untrusted.base() + "/xml/current/: TLS: Zertifikat abgelehnt: self-signed certificate");
  EXPECT_TRUE(helper->waitFor("QRZ-Abfrage fehlgeschlagen: " + error));
  EXPECT_TRUE(untrusted.requests().empty());
}

TEST_F(QrzRoutes, WithoutTheTestCaNothingIsTrusted) {
  start(service.base(), false);
  auto reply = post("/qrz", R"({"params":{"username":"X","password":")" + kPassword + R"("}})");
  EXPECT_EQ(text(reply, "error").substr(0, 10), "URLError: ");
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(QrzRoutes, LogbookUpload) {
  start(service.base());
  // 5006 characters: the cut at 5000 falls behind "äö", where a cut by bytes would not
  std::string adif = "<call:6>DL1ABC " + std::string(4983, 'a') + "äöü<eor>";
  // The spaces around the key are trimmed, since the body carries it bare. The call's first 12
  // characters are DL1ABC/P, CR, LF, X and a colon, and dropping CR and LF leaves DL1ABC/PX:.
  auto reply = post("/qrzlog", R"({"key":"  )" + kKey + R"( ","adif":")" + adif + R"(","call":"DL1ABC/P\r\nX: 1"})");
  EXPECT_EQ(json::serialize(reply), R"({"logid":"123","ok":true,"reason":"","result":"REPLACE"})");
  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/api");
  EXPECT_EQ(seen[0].headers["content-type"], "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[0].headers["user-agent"], "Ravik-CAT/2.0 (DL1ABC/PX:)");
  // 15 + 4983 characters plus äö make exactly 5000, so ü and <eor> are dropped; the fields appear
  // sorted as ACTION, ADIF, KEY.
  EXPECT_EQ(seen[0].body, "ACTION=INSERT&ADIF=%3Ccall%3A6%3EDL1ABC+" + std::string(4983, 'a') + "%C3%A4%C3%B6&KEY=" + kKey);
  EXPECT_TRUE(helper->waitFor("QRZ-Logbuch: REPLACE\n"));

  const char* refused[] = {R"({"key":"","adif":"<eor>"})", R"({"key":"   ","adif":"<EOR>"})",
                           R"({"key":"K123","adif":"<call:4>DL1A <eo r>"})", R"({"key":"K123"})"};
  for (const char* body : refused)
    EXPECT_EQ(json::serialize(post("/qrzlog", body)), R"({"error":"API-Schlüssel oder QSO fehlt","ok":false})") << body;
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(QrzRoutes, EchoedKeyIsMasked) {
  start(service.base());
  auto reply = post("/qrzlog", R"({"key":"ECHO-)" + kKey + R"(","adif":"<EoR>"})");
  EXPECT_EQ(json::serialize(reply), R"({"logid":"","ok":false,"reason":"invalid api key ***","result":"AUTH"})");
  EXPECT_TRUE(helper->waitFor("QRZ-Logbuch: AUTH invalid api key ***"));
}

TEST_F(QrzRoutes, LogbookFetch) {
  start(service.base());
  // From [0, -5, 12.7] only 12 remains, sent as OPTION=LOGIDS%3A12.
  auto reply = post("/qrzfetch", R"({"key":")" + kKey + R"(","ids":[0,-5,12.7],"call":"DL1ABC"})");
  EXPECT_EQ(json::serialize(reply),
            R"({"adif":"<call:4>DL1A <eor>&COUNT=9","count":"2","logids":"7,8","ok":true,"reason":"","result":"OK"})");
  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, "ACTION=FETCH&KEY=" + kKey + "&OPTION=LOGIDS%3A12");
  EXPECT_EQ(seen[0].headers["user-agent"], "Ravik-CAT/2.0 (DL1ABC)");
  EXPECT_TRUE(helper->waitFor("QRZ-Logbuch laden (LOGIDS:12): OK 2\n"));

  // A blank key is refused before any request is sent.
  EXPECT_EQ(json::serialize(post("/qrzfetch", R"({"key":" ","mode":"ids"})")), R"({"error":"API-Schlüssel fehlt","ok":false})");
  auto busy = post("/qrzfetch", R"({"key":"BUSY","mode":"ids"})");
  EXPECT_EQ(json::serialize(busy), R"({"error":"HTTPError: HTTP Error 503: Service Unavailable","ok":false})");
  EXPECT_TRUE(helper->waitFor("QRZ-Logbuch laden fehlgeschlagen: HTTPError: HTTP Error 503: Service Unavailable"));
  EXPECT_EQ(service.requests().back().body, "ACTION=FETCH&KEY=BUSY&OPTION=TYPE%3ALOGIDS");
}

}  // namespace
