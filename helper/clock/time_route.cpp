/*
 * Answers GET /time with the clock check, stopped early once shutdown fires.
 */
#include "clock/time_route.hpp"

namespace ravik::clock {

api::Response getTime(api::Server& server, const api::Request&) {
  return api::jsonReply(200, server.clock.check([&server] { return server.shutdown.fired(); }));
}

}  // namespace ravik::clock
