/*
 * Answers each API request in four steps. A POST body is decoded into a JSON object first. The
 * table is then walked in order for the first row whose method and path fit, that row's origin
 * rule is checked, and its handler is called inside a catch-all. Handlers that use the bridge hold
 * the server's mu only for those calls; logging and serialising happen after it is released.
 */
#include "api/routes.hpp"

#include "api/app_page.hpp"
#include "api/lib_files.hpp"
#include "clock/time_route.hpp"
#include "core/exe_dir.hpp"
#include "core/log.hpp"
#include "desktop/app_window.hpp"
#include "qrz/qrz.hpp"
#include "remote/routes.hpp"

namespace ravik::api {

namespace {

using json::Object;

Response notYet(Server&, const Request&) {
  return jsonReply(200, {{"ok", false}, {"error", "noch nicht verfügbar"}});
}

Response appPage(Server&, const Request&) {
  Response r;
  r.contentType = "text/html; charset=utf-8";
  r.body = appBody(exeDir());
  r.noStore = true;
  return r;
}

Response headPage(Server&, const Request&) {
  Response r;
  r.cors = true;
  return r;
}

Response getStatus(Server& s, const Request&) {
  Object info;
  {
    // The info object is copied while the lock is held and serialised after it is released.
    std::lock_guard lock(s.mu);
    info = s.b->info();
  }
  return jsonReply(200, info);
}

Response postStatus(Server& s, const Request& req) {
  Object info;
  {
    std::lock_guard lock(s.mu);
    s.b->updateStatus(req.members);
    info = s.b->info();
  }
  return jsonReply(200, info);
}

Response postSpots(Server& s, const Request& req) {
  Object info;
  int queued = 0;
  {
    std::lock_guard lock(s.mu);
    queued = s.b->spots(req.members);
    info = s.b->info();
  }
  // The log line is written only when the body carries a non-empty "spots" array. Its first number
  // is that array's length, and its second is what the bridge reported as newly queued.
  if (auto spots = json::member(req.members, "spots").as<json::Array>(); spots && !spots->empty())
    log(std::to_string(spots->size()) + " Dekodierungen erhalten, " + std::to_string(queued) +
        " neu für PSKReporter vorgemerkt");
  return jsonReply(200, info);
}

Response postMinimize(Server&, const Request&) {
  int n = desktop::minimizeAppWindow();
  // Finding no window is reported as a failure in the body, still with status 200.
  if (n == 0) return jsonReply(200, {{"ok", false}, {"error", "App-Fenster nicht gefunden."}});
  return jsonReply(200, {{"ok", true}, {"windows", n}});
}

Response postShutdown(Server& s, const Request&) {
  log("Beenden über die App angefordert.");
  // The handler only fires the signal and returns ok at once; it does not wait for anything to
  // stop.
  s.shutdown.fire();
  return jsonReply(200, {{"ok", true}});
}

Response unknown(Server&, const Request&) { return errorReply(404, "unbekannt"); }

Response headUnknown(Server&, const Request&) {
  Response r;
  r.status = 404;
  r.cors = true;
  return r;
}

Response options(Server&, const Request&) {
  Response r;
  r.status = 204;
  r.cors = true;
  return r;
}

using enum Match;
using enum OriginRule;

// The first fitting row wins, so order matters here. "/qrzlog" and "/qrzfetch" must precede the
// "/qrz" prefix, which would otherwise catch them. Each method's "" prefix row must stay last,
// because it fits every path. A prefix row such as "/time" also takes "/timer".
constexpr Route table[] = {
    {"GET", Prefix, "/time", Any, clock::getTime},
    {"GET", Exact, "/remote/poll", LoopbackOnly, remote::remotePoll},
    {"GET", Prefix, "/status", Any, getStatus},
    {"GET", Exact, "/", Any, appPage},
    {"GET", Exact, "/ravik-cat-control.html", Any, appPage},
    {"GET", Prefix, kLeafletPrefix, Any, getLibFile},
    {"GET", Prefix, kFontsPrefix, Any, getLibFile},
    {"GET", Prefix, "", Any, unknown},
    {"POST", Prefix, "/spots", Loopback, postSpots},
    {"POST", Prefix, "/status", Loopback, postStatus},
    {"POST", Prefix, "/minimize", Loopback, postMinimize},
    {"POST", Prefix, "/shutdown", LoopbackOnly, postShutdown},
    {"POST", Exact, "/remote/config", LoopbackOnly, remote::remoteConfig},
    {"POST", Exact, "/remote/answer", LoopbackOnly, remote::remoteAnswer},
    {"POST", Prefix, "/eibi", Loopback, notYet},
    {"POST", Prefix, "/qrzlog", Loopback, qrz::postQrzLog},
    {"POST", Prefix, "/qrzfetch", Loopback, qrz::postQrzFetch},
    {"POST", Prefix, "/qrz", Loopback, qrz::postQrz},
    {"POST", Prefix, "", Any, unknown},
    {"HEAD", Exact, "/", Any, headPage},
    {"HEAD", Exact, "/ravik-cat-control.html", Any, headPage},
    {"HEAD", Prefix, "", Any, headUnknown},
    {"OPTIONS", Prefix, "", Any, options},
};

bool fits(const Route& r, const Request& req) {
  if (r.method != req.method) return false;
  // A prefix match is plain starts_with, so "/status" fits "/status/x" and "/statusx", and an
  // empty prefix fits every path.
  return r.match == Exact ? req.path == r.path : req.path.starts_with(r.path);
}

// A throwing handler is logged with its path and answered with a 500 whose error text is the
// exception's message, so one failing request does not stop the server.
Response guarded(Server& server, const Request& req, const Route& route) {
  try {
    return route.handler(server, req);
  } catch (const std::exception& e) {
    log("Fehler bei " + req.path + ": " + e.what());
    return errorReply(500, e.what());
  } catch (...) {
    log("Fehler bei " + req.path + ": unbekannter Fehler");
    return errorReply(500, "unbekannter Fehler");
  }
}

}  // namespace

std::span<const Route> routes() { return table; }

Response handle(Server& server, Request& req, std::span<const Route> routeTable) {
  // Decoding runs before routing and before the origin check, so a bad POST body gets 400 even on
  // a path no row serves.
  if (req.method == "POST") {
    if (req.badLength) {
      auto r = errorReply(400, "ungültige Daten");
      // The request is refused before its body is parsed or any handler runs.
      r.close = true;  // the unread body must not be taken for the next request
      return r;
    }
    // An empty body is read as {}, so a POST without a body reaches its handler with no members.
    auto value = json::parseFirst(req.body.empty() ? std::string_view("{}") : std::string_view(req.body));
    auto* object = value ? value->as<Object>() : nullptr;
    // A valid JSON value that is not an object, such as [1] or 5, is refused as well.
    if (!object) return errorReply(400, "ungültige Daten");
    req.members = std::move(*object);
  }
  for (const Route& route : routeTable) {
    if (!fits(route, req)) continue;
    // Only the first fitting row's rule is checked, and a refusal does not fall through to later
    // rows.
    if (!originAccepted(req.origin, route.origin)) return errorReply(403, "nicht erlaubt");
    return guarded(server, req, route);
  }
  // With the helper's own table, only methods without a catch-all row reach this line, e.g. PUT or
  // DELETE, because GET, POST, HEAD and OPTIONS each end in an empty prefix.
  return errorReply(501, "unbekannt");
}

}  // namespace ravik::api
