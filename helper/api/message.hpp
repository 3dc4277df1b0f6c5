// A request as the route table sees it, and the reply it gives.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "json/value.hpp"

namespace ravik::api {

struct Request {
  std::string method;
  std::string path;                  // the target without its query, not percent-decoded
  std::optional<std::string> origin;  // the Origin header, when sent
  std::string host;                  // the Host header
  std::string body;                  // the bytes read, at most kMaxBody
  bool badLength = false;            // Content-Length malformed or over the limit
  json::Object members;              // the decoded POST body
  // True once the client has closed its connection: long waits give up for a page that left.
  std::function<bool()> peerGone = [] { return false; };
};

struct Response {
  int status = 200;
  std::string contentType;
  std::string body;
  bool cors = false;
  bool noStore = false;
  bool close = false;  // the connection must not carry another request
};

inline constexpr std::size_t kMaxBody = 200000;

Response jsonReply(int status, const json::Object& value);
Response errorReply(int status, std::string_view text);

}  // namespace ravik::api
