// The application's side of the remote control on the loopback API.
#pragma once
#include "api/message.hpp"
#include "api/server.hpp"

namespace ravik::remote {

api::Response remoteConfig(api::Server& s, const api::Request& req);
api::Response remotePoll(api::Server& s, const api::Request& req);
api::Response remoteAnswer(api::Server& s, const api::Request& req);

// Only the helper's own page may use these routes: a Host other than the loopback names is a
// rebinding attempt, and Origin "null" is any site's sandboxed frame.
bool loopbackHost(std::string_view host, long port);

}  // namespace ravik::remote
