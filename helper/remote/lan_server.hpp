// The home-network server: HTTPS on every IPv4 interface, only while the remote control is on.
#pragma once
#include <optional>
#include <string>
#include <variant>

#include "json/value.hpp"
#include "remote/hub.hpp"

namespace ravik::remote {

inline constexpr std::size_t kOfferBodyLimit = 200000;

// Certificate, listener on 0.0.0.0:port and the serving thread; the error text when one fails.
StartResult startLanServer(remoteHub& hub, int port);

// One request as the home-network routes see it.
struct LanRequest {
  std::string method;
  std::string path;  // without the query
  std::optional<std::string> origin;
  std::string host;
  std::string remote;   // host:port as the connection reports it
  std::string address;  // the host part alone
};

struct LanResponse {
  int status = 200;
  std::string contentType;
  std::string cacheControl;
  std::string body;
  bool close = false;  // the connection ends after this reply (its body was not read)
};

LanResponse remoteJSON(int status, const json::Object& value);

// Marks a request whose offer body must be read before it can be answered.
struct ReadOffer {};

// serveLAN, first step: everything that can be answered from the header.
std::variant<LanResponse, ReadOffer> serveLAN(remoteHub& hub, const LanRequest& req);
// serveLAN, second step: the offer body; nothing when the phone went away.
std::optional<LanResponse> serveOffer(remoteHub& hub, const LanRequest& req, std::string_view body,
                                      const Ended& ended);

}  // namespace ravik::remote
