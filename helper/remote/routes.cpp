/*
 * Implements the app's remote-control routes on the loopback API. Each handler first refuses a
 * request whose Origin is "null" or whose Host is not a loopback name for the API port. It then
 * passes JSON members to the hub and replies 200 with the hub's result.
 */
#include "remote/routes.hpp"

#include <regex>

#include "json/rules.hpp"
#include "remote/hub.hpp"

namespace ravik::remote {

namespace {

std::optional<api::Response> refused(const api::Server& s, const api::Request& req) {
  if ((req.origin && *req.origin == "null") || !loopbackHost(req.host, long(s.flags.port)))
    return api::errorReply(403, "nicht erlaubt");
  return std::nullopt;
}

std::string stringOrEmpty(const json::Value& v) {
  auto* text = v.as<std::string>();
  return text ? *text : std::string();
}

}  // namespace

bool loopbackHost(std::string_view host, long port) {
  static const std::regex pattern(R"(^(127\.0\.0\.1|localhost)(:(\d{1,5}))?$)", std::regex::icase);
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(host.begin(), host.end(), m, pattern)) return false;
  return !m[3].matched || std::stol(m[3].str()) == port;
}

api::Response remoteConfig(api::Server& s, const api::Request& req) {
  if (auto r = refused(s, req)) return *r;
  const bool on = json::truthy(json::member(req.members, "on"));
  const std::string pin = json::strOr(json::member(req.members, "pin"));
  return api::jsonReply(200, s.remote->configure(on, pin, int(s.flags.remotePort)));
}

api::Response remotePoll(api::Server& s, const api::Request& req) {
  if (auto r = refused(s, req)) return *r;
  // Polling stops when the server shuts down or the requesting peer is gone.
  return api::jsonReply(200, s.remote->poll([&s, &req] { return s.shutdown.fired() || req.peerGone(); }));
}

api::Response remoteAnswer(api::Server& s, const api::Request& req) {
  if (auto r = refused(s, req)) return *r;
  return api::jsonReply(200, s.remote->answer(stringOrEmpty(json::member(req.members, "id")),
                                              stringOrEmpty(json::member(req.members, "sdp"))));
}

}  // namespace ravik::remote
