// Outbound HTTP for the routes that forward to outside services (QRZ, EiBi): one deadline covers
// the whole exchange including the body, TLS peers and host names are always verified, and no
// error text ever holds the request's query.
#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravik::net {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Why no response arrived. `cause` is "METHOD address-without-query: what went wrong".
struct Failure {
  bool timeout = false;
  std::string cause;
};

struct HttpResult {
  std::string body;
  std::optional<std::string> error;  // set on failure; the body is then empty
};

// The body as text (below 400), cut at `maxBytes`, each run of invalid UTF-8 as one U+FFFD;
// 400 and above give "HTTPError: HTTP Error <status>: <standard reason>".
HttpResult httpDo(const HttpRequest& request, std::chrono::milliseconds limit, std::size_t maxBytes);
// The body's bytes unchanged, read in 32768-byte blocks until `maxBytes` are reached (so up to
// one block more may come back); 400 and above give "HTTPError: HTTP Error <status>".
HttpResult httpDoRaw(const HttpRequest& request, std::chrono::milliseconds limit, std::size_t maxBytes);

// "TimeoutError: " or "URLError: " followed by the cause.
std::string errText(const Failure& failure);

// Every run of bytes that are not well-formed UTF-8 replaced by one U+FFFD.
std::string validUtf8Runs(std::string_view bytes);

}  // namespace ravik::net
