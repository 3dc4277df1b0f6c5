/*
 * Serves the three QRZ routes by turning a JSON request into an HTTP call to the XML or logbook
 * service and the reply back into a JSON object with an ok flag. Base addresses come from
 * endpoints(), read once. Query strings and form bodies are built with formEncode and answers
 * split with parsePairs. Transport errors are logged and returned after masked() replaces the key,
 * password or session value with ***.
 */
#include "qrz/qrz.hpp"

#include <array>
#include <chrono>

#include "bridge/text.hpp"
#include "core/log.hpp"
#include "json/rules.hpp"
#include "net/http.hpp"
#include "platform/process.hpp"
#include "qrz/text.hpp"

namespace ravik::qrz {

namespace {

using namespace std::chrono_literals;
using json::Object;

// Only these members of params are forwarded, each cut to kMaxQueryChars characters; any other
// member is dropped.
constexpr std::array kQueryKeys{"username", "password", "agent", "s", "callsign"};
constexpr std::size_t kMaxQueryChars = 100;
// Time limit and size cap per call: a fetch may return many records, so it gets 90 s and 20 MB
// against 15 s and 20 kB for one insert.
constexpr auto kXmlTime = 12s;
constexpr std::size_t kXmlBytes = 200000;
constexpr std::size_t kMaxAdifChars = 5000;
constexpr auto kInsertTime = 15s;
constexpr auto kFetchTime = 90s;
constexpr std::size_t kInsertBytes = 20000;
constexpr std::size_t kFetchBytes = 20000000;
constexpr std::size_t kLoggedOptionChars = 40;
constexpr std::string_view kAgent = "Ravik-CAT/2.0";

std::string base(const char* variable, const char* fallback) {
  std::string url = platform::environmentVariable(variable).value_or("");
  if (url.empty()) url = fallback;
  while (url.ends_with('/')) url.pop_back();
  return url;
}

std::string trim(std::string_view s) { return std::string(bridge::trimSpace(s)); }

Object failed(const std::string& error) { return {{"ok", false}, {"error", error}}; }

std::string logbookKey(const Object& request) { return trim(json::strOr(json::member(request, "key"))); }

net::HttpResult postForm(const std::string& url, const Fields& fields, const Object& request,
                         std::chrono::milliseconds limit, std::size_t maxBytes) {
  net::HttpRequest r;
  r.method = "POST";
  r.url = url;
  r.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
               {"User-Agent", userAgent(json::strOr(json::member(request, "call")))}};
  r.body = formEncode(fields);
  return net::httpDo(r, limit, maxBytes);
}

}  // namespace

const Endpoints& endpoints() {
  static const Endpoints at{base("RAVIK_QRZ_XML_URL", "https://xmldata.qrz.com"),
                            base("RAVIK_QRZ_LOG_URL", "https://logbook.qrz.com")};
  return at;
}

Object qrzXML(const Object& request, const Endpoints& at) {
  Fields query;
  if (auto* params = json::member(request, "params").as<Object>()) {
    for (const char* key : kQueryKeys) {
      auto it = params->find(key);
      if (it != params->end()) query[key] = std::string(bridge::firstChars(json::pyStr(it->second), kMaxQueryChars));
    }
  }
  // A request with none of the allowed keys is refused without contacting the service.
  if (query.empty()) return failed("keine Abfrage");
  net::HttpRequest r;
  r.url = at.xml + "/xml/current/?" + formEncode(query);
  r.headers = {{"User-Agent", std::string(kAgent)}};
  auto result = net::httpDo(r, kXmlTime, kXmlBytes);
  if (result.error) {
    // Password and session key travel in the query string, so they are masked out of the error
    // text before logging.
    std::string error = masked(*result.error, {field(query, "password"), field(query, "s")});
    log("QRZ-Abfrage fehlgeschlagen: " + error);
    return failed(error);
  }
  return {{"ok", true}, {"text", result.body}};
}

Object qrzLogInsert(const Object& request, const Endpoints& at) {
  std::string key = logbookKey(request);
  std::string adif = json::strOr(json::member(request, "adif"));
  std::string upper = adif;
  // ASCII upper-casing so a record end written as <eor> is found too; the original text is what
  // gets sent.
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  if (key.empty() || upper.find("<EOR>") == std::string::npos) return failed("API-Schlüssel oder QSO fehlt");

  Fields form{{"ACTION", "INSERT"}, {"ADIF", std::string(bridge::firstChars(adif, kMaxAdifChars))}, {"KEY", key}};
  auto result = postForm(at.log + "/api", form, request, kInsertTime, kInsertBytes);
  if (result.error) {
    std::string error = masked(*result.error, {key});
    log("QRZ-Logbuch fehlgeschlagen: " + error);
    return failed(error);
  }
  Fields answer = parsePairs(result.body);
  std::string res = masked(field(answer, "RESULT"), {key});
  std::string reason = masked(field(answer, "REASON"), {key});
  log(trim("QRZ-Logbuch: " + (res.empty() ? std::string("?") : res) + " " + reason));
  // LOGID is preferred; otherwise LOGIDS is returned.
  std::string logid = answer.contains("LOGID") ? field(answer, "LOGID") : field(answer, "LOGIDS");
  return {{"ok", res == "OK" || res == "REPLACE"}, {"result", res}, {"reason", reason}, {"logid", logid}};
}

Object qrzLogFetch(const Object& request, const Endpoints& at) {
  std::string key = logbookKey(request);
  if (key.empty()) return failed("API-Schlüssel fehlt");
  std::string option = fetchOption(request);

  Fields form{{"ACTION", "FETCH"}, {"KEY", key}, {"OPTION", option}};
  auto result = postForm(at.log + "/api", form, request, kFetchTime, kFetchBytes);
  if (result.error) {
    std::string error = masked(*result.error, {key});
    log("QRZ-Logbuch laden fehlgeschlagen: " + error);
    return failed(error);
  }
  std::string_view text = result.body;
  std::string_view adif;
  // ADIF may hold & and = of its own, so everything after the first "ADIF=" is split off first;
  // e.g. "RESULT=OK&COUNT=2&ADIF=<call:4>..." leaves "RESULT=OK&COUNT=2&" for parsePairs.
  if (auto split = text.find("ADIF="); split != std::string_view::npos) {
    adif = text.substr(split + 5);
    text = text.substr(0, split);
  }
  Fields answer = parsePairs(text);
  std::string res = masked(field(answer, "RESULT"), {key});
  std::string count = field(answer, "COUNT");
  std::string reason = masked(field(answer, "REASON"), {key});
  log(trim("QRZ-Logbuch laden (" + std::string(bridge::firstChars(option, kLoggedOptionChars)) + "): " + res + " " +
           count + " " + reason));
  return {{"ok", res == "OK"},
          {"result", res},
          {"reason", reason},
          {"count", count},
          {"logids", field(answer, "LOGIDS")},
          {"adif", net::validUtf8Runs(decodeAdif(adif))}};
}

// Each route answers 200 even when QRZ fails; success is reported in the ok member.
api::Response postQrz(api::Server&, const api::Request& req) { return api::jsonReply(200, qrzXML(req.members, endpoints())); }

api::Response postQrzLog(api::Server&, const api::Request& req) {
  return api::jsonReply(200, qrzLogInsert(req.members, endpoints()));
}

api::Response postQrzFetch(api::Server&, const api::Request& req) {
  return api::jsonReply(200, qrzLogFetch(req.members, endpoints()));
}

}  // namespace ravik::qrz
