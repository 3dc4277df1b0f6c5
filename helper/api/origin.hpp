// Which web pages may use the guarded routes: pages served from this machine's loopback address.
#pragma once
#include <optional>
#include <string>

namespace ravik::api {

enum class OriginRule {
  Any,         // every caller
  Loopback,    // no Origin, an empty one, "null" (a page opened as a file), or a loopback page
  LoopbackOnly // as Loopback, but "null" is refused: a sandboxed frame on any web site sends it
};

bool originAccepted(const std::optional<std::string>& origin, OriginRule rule);

}  // namespace ravik::api
