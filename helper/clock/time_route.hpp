// GET /time: the clock check for the page.
#pragma once
#include "api/message.hpp"
#include "api/server.hpp"

namespace ravik::clock {

api::Response getTime(api::Server& server, const api::Request& request);

}  // namespace ravik::clock
