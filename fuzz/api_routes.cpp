// Route choice, the origin rule and the Host rule over arbitrary method, path and header bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "api/origin.hpp"
#include "api/routes.hpp"
#include "check.hpp"
#include "remote/routes.hpp"

using namespace ravik;
using namespace ravik::api;

namespace {

// Each handler returns kMarked plus its index, so row 3 answers 703 and the status alone shows
// which row's handler ran.
constexpr int kMarked = 700;  // a status no real reply uses: the handler of row kMarked + i ran

template <std::size_t... I>
constexpr auto markers(std::index_sequence<I...>) {
  return std::array<Handler, sizeof...(I)>{
      [](Server&, const Request&) { return Response{.status = kMarked + int(I)}; }...};
}

// markedTable fetches handlers with kMarkers.at. If routes() ever has more than 64 rows, that call
// throws std::out_of_range, so the table must stay within kRows.
constexpr std::size_t kRows = 64;
constexpr auto kMarkers = markers(std::make_index_sequence<kRows>());

// The table's own rows with handlers that only say which row ran.
std::vector<Route> markedTable() {
  std::vector<Route> out;
  // Every row keeps its method, match kind, path and origin rule. Only the handler is replaced.
  // out.size() before the push is the row's own index, so row i gets marker i.
  for (const Route& r : routes()) out.push_back({r.method, r.match, r.path, r.origin, kMarkers.at(out.size())});
  return out;
}

// One bool chooses between two sources. True gives a random string of up to 64 characters. False
// gives one of the usual values, picked by index. `usual` must not be empty.
std::string pick(FuzzedDataProvider& in, std::initializer_list<const char*> usual) {
  if (in.ConsumeBool()) return in.ConsumeRandomLengthString(64);
  return *(usual.begin() + in.ConsumeIntegralInRange<std::size_t>(0, usual.size() - 1));
}

// A loopback name, then nothing or a colon and one to five digits naming `port`.
bool hostModel(std::string_view host, long port) {
  // The whole host is lowercased first, so "LOCALHOST:8738" is judged like "localhost:8738".
  std::string lower(host);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  std::string_view h(lower);
  for (std::string_view name : {"127.0.0.1", "localhost"}) {
    if (!h.starts_with(name)) continue;
    std::string_view rest = h.substr(name.size());
    if (rest.empty()) return true;
    if (rest[0] != ':' || rest.size() < 2 || rest.size() > 6) return false;
    long value = 0;
    for (char c : rest.substr(1)) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    // Leading zeros are accepted, so "localhost:08738" matches port 8738.
    return value == port;
  }
  return false;
}

bool originModel(std::string_view origin) {
  if (origin.empty()) return true;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!origin.starts_with(scheme)) continue;
    std::string_view rest = origin.substr(scheme.size());
    for (std::string_view name : {"127.0.0.1", "localhost"}) {
      if (!rest.starts_with(name)) continue;
      std::string_view port = rest.substr(name.size());
      if (port.empty()) return true;
      if (port[0] != ':' || port.size() < 2) return false;
      return port.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
    }
  }
  return false;
}

}  // namespace

// Builds one request from the input and checks the host and origin rules against the models above.
// It then checks the status that handle returns against a separate model of dispatch. The server
// and the marked table persist across inputs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Server server;
  static const std::vector<Route> table = markedTable();
  FuzzedDataProvider in(data, size);

  Request req;
  req.method = pick(in, {"GET", "POST", "HEAD", "OPTIONS", "PUT", "get"});
  req.path = pick(in, {"/", "/status", "/spots", "/shutdown", "/remote/poll", "/remote/config", "/time",
                       "/lib/leaflet/leaflet.js", "/qrzlog", "/ravik-cat-control.html"});
  // When this bool is false, the request has no Origin header at all.
  if (in.ConsumeBool())
    req.origin = pick(
        in, {"", "null", "http://127.0.0.1:8738", "https://localhost", "http://localhost:", "http://evil.example"});
  req.host = pick(in, {"127.0.0.1:8738", "localhost", "LOCALHOST:8738", "127.0.0.1:99999", "evil.example"});
  req.badLength = in.ConsumeBool();
  const long port = in.ConsumeIntegral<std::uint16_t>();
  req.body = in.ConsumeRemainingBytesAsString();

  CHECK(remote::loopbackHost(req.host, port) == hostModel(req.host, port));
  // The origin rule is compared only when an Origin header was sent.
  if (req.origin) CHECK(originAccepted(req.origin, OriginRule::LoopbackOnly) == originModel(*req.origin));

  // The model: the first row of the method whose path fits, then its origin rule.
  const Request asked = req;
  Response got = handle(server, req, table);
  // POST bodies are judged before any route is looked up. A bad length must give 400 and a close.
  // An empty body counts as "{}". A body whose first value is not a JSON object must give 400.
  if (asked.method == "POST") {
    if (asked.badLength) {
      CHECK(got.status == 400 && got.close);
      return 0;
    }
    std::string_view body = asked.body.empty() ? std::string_view("{}") : std::string_view(asked.body);
    auto v = json::parseFirst(body);
    if (!v || !v->is<json::Object>()) {
      CHECK(got.status == 400);
      return 0;
    }
  }
  // The first row whose method matches exactly decides. Matching is case-sensitive, so "get" fits
  // no row. The path must fit exactly or by prefix. A refused origin must give 403; otherwise the
  // status must be that row's marker.
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Route& r = table[i];
    if (r.method != asked.method) continue;
    if (r.match == Match::Exact ? asked.path != r.path : !asked.path.starts_with(r.path)) continue;
    if (!originAccepted(asked.origin, r.origin)) {
      CHECK(got.status == 403);
      return 0;
    }
    CHECK(got.status == kMarked + int(i));
    return 0;
  }
  // No row fits the method and path, so the reply must be 501.
  CHECK(got.status == 501);
  return 0;
}
