// The local API's route table and the request handling around it: body decoding, the origin
// guard and the crash guard.
#pragma once
#include <span>
#include <string_view>

#include "api/message.hpp"
#include "api/origin.hpp"
#include "api/server.hpp"

namespace ravik::api {

enum class Match { Prefix, Exact };

using Handler = Response (*)(Server&, const Request&);

struct Route {
  std::string_view method;
  Match match;
  std::string_view path;
  OriginRule origin;
  Handler handler;
};

// The helper's own table.
std::span<const Route> routes();

// Answers one request by `table`; a handler that throws gives 500 and the server goes on.
Response handle(Server& server, Request& request, std::span<const Route> table);

}  // namespace ravik::api
