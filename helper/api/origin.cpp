/*
 * Decides whether a request's Origin header passes a route's rule.
 */
#include "api/origin.hpp"

#include <regex>

namespace ravik::api {

namespace {
const std::regex loopbackOrigin(R"(^https?://(127\.0\.0\.1|localhost)(:\d+)?$)");
}

bool originAccepted(const std::optional<std::string>& origin, OriginRule rule) {
  // A missing or empty Origin passes every rule.
  if (rule == OriginRule::Any || !origin || origin->empty()) return true;
  if (*origin == "null") return rule == OriginRule::Loopback;
  return std::regex_match(*origin, loopbackOrigin);
}

}  // namespace ravik::api
