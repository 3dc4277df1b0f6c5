/*
 * Keeps the station as last posted, forwards it and every decoded spot to GridTracker as WSJT-X
 * datagrams, and hands spots that qualify to the PSK Reporter uploader. updateStatus merges the
 * posted fields into st_ and passes call and grid on to the uploader. spots runs updateStatus
 * first, so each spot is judged and reported with the dial and mode from the same post. info,
 * updateStatus and gtSend assert that the server's lock is held and the uploader's is not.
 */
#include "bridge/spot_bridge.hpp"

#include <chrono>
#include <cmath>

#include "bridge/calls.hpp"
#include "bridge/text.hpp"
#include "bridge/udp.hpp"
#include "core/log.hpp"
#include "core/version.hpp"
#include "json/rules.hpp"

namespace ravik::bridge {

namespace {

using json::member;
using json::Value;

// Stays below INT64_MAX (about 9.22e18), so a value clamped to it survives the cast to int64
// without overflow.
constexpr double kSaturation = 9e18;
constexpr std::size_t kMaxCallChars = 12;

// Every call comes from an HTTP handler or the timer holding `mu`; the uploader never calls in.
void checkLocks() {
  assert(RankedMutex::held(kServerLockRank) && "bridge used without the server's mu");
  assert(!RankedMutex::held(kUploaderLockRank) && "bridge used under the uploader's lock");
}

// Upper-cases the first four characters and lower-cases the rest, e.g. " jo62QM " becomes
// "JO62qm"; anything isGrid rejects gives an empty locator.
std::string gridOf(std::string_view text) {
  std::string g(trimSpace(text));
  if (!isGrid(g)) return {};
  for (std::size_t i = 0; i < g.size(); ++i) {
    char c = g[i];
    if (i < 4 && c >= 'a' && c <= 'z') g[i] = char(c - 32);
    if (i >= 4 && c >= 'A' && c <= 'Z') g[i] = char(c + 32);
  }
  return g;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  // Overflow needs a and b of the same sign, so b's sign decides which limit the sum is pinned to.
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

double systemNow() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

SpotBridge::SpotBridge(Options o) : o_(std::move(o)) {}

json::Object SpotBridge::info() {
  checkLocks();
  auto c = o_.psk->counters();
  return {
      {"ok", true},
      {"version", kVersion},
      {"gt", o_.gtHost + ":" + std::to_string(o_.gtPort)},
      {"gtSent", gtSent_},
      {"psk", o_.psk->endpoint().text()},
      {"pskQueued", static_cast<std::int64_t>(c.queued)},
      {"pskSent", static_cast<std::int64_t>(c.sent)},
      {"pskError", c.error},
      {"pskNext", c.next},
  };
}

void SpotBridge::updateStatus(const json::Object& body) {
  checkLocks();
  // A key that is missing or null keeps the current value, so a post changes only the fields it
  // names.
  auto merged = [&body](const char* key, Value current) {
    const Value& v = member(body, key);
    return v.isNull() ? current : v;
  };
  auto text = [](const Value& v) { return validUtf8(json::pyStr(v)); };
  Status was = st_;
  st_.Dial = wholeClamped(json::num(merged("dial", st_.Dial), 0), -kSaturation, kSaturation);
  // Any mode except FT4, in any case, becomes FT8.
  st_.Mode = upper(text(merged("mode", st_.Mode))) == "FT4" ? "FT4" : "FT8";
  st_.Call = firstChars(trimSpace(upper(text(merged("call", st_.Call)))), kMaxCallChars);
  st_.Grid = gridOf(text(merged("grid", st_.Grid)));
  st_.Decoding = merged("decoding", st_.Decoding);
  st_.GT = merged("gt", st_.GT);
  st_.PSK = merged("psk", st_.PSK);
  // Compared after normalising, so a locator posted in lower case or a key left out is no change.
  bool changed = st_.Call != was.Call || st_.Grid != was.Grid || st_.Dial != was.Dial || st_.Mode != was.Mode ||
                 json::truthy(st_.Decoding) != json::truthy(was.Decoding);
  o_.psk->setStation(st_.Call, st_.Grid);

  double now = o_.now();
  // lastStatusSent_ starts at 0, so the first post sends a status; after that an unchanged status
  // is resent only every kStatusRepeatSeconds.
  if (changed || now - lastStatusSent_ > kStatusRepeatSeconds) {
    gtSend(wsjtxStatus(st_));
    lastStatusSent_ = now;
  }
}

int SpotBridge::spots(const json::Object& body) {
  updateStatus(body);
  const auto* list = member(body, "spots").as<json::Array>();
  if (!list) return 0;
  // Reporting needs the psk flag, a positive dial and a truthy cat in this post; GridTracker still
  // gets every spot.
  bool report = json::truthy(st_.PSK) && st_.Dial > 0 && json::truthy(member(body, "cat"));
  double now = o_.now();
  int queued = 0;
  for (const Value& element : *list) {
    const auto* spot = element.as<json::Object>();
    if (!spot) continue;
    gtSend(wsjtxDecode(*spot, st_.Mode));
    ++gtSent_;
    if (!report) continue;
    auto sender = senderOf(spotMessage(*spot));
    // A spot with no recognisable sender, or one from the station's own call, is not reported.
    if (!sender || sender->call == st_.Call) continue;
    auto get = [spot](const char* key, double fallback) { return json::num(member(*spot, key), fallback); };
    // The packet carries the frequency and the cycle start as u32: anything outside would wrap.
    std::int64_t freq = saturatingAdd(st_.Dial, wholeClamped(get("df", 0), -kSaturation, kSaturation));
    if (freq < 1 || freq > 4294967295) continue;
    double slot = std::trunc(get("slot", now));
    // A missing, NaN or out-of-range slot falls back to the current time, truncated to whole
    // seconds.
    if (!(slot >= 0 && slot <= 4294967295.0)) slot = std::trunc(now);
    PskRec r{sender->call, sender->grid, st_.Mode, static_cast<std::uint32_t>(freq), get("snr", 0),
             static_cast<std::uint32_t>(slot)};
    // Only records the uploader accepts are counted, so a call repeated within its re-queue window
    // adds nothing.
    if (o_.psk->add(r)) ++queued;
  }
  return queued;
}

void SpotBridge::gtSend(std::span<const std::uint8_t> datagram) {
  checkLocks();
  if (!json::truthy(st_.GT)) return;
  std::string error = o_.send(datagram);
  // One successful send ends an outage, so the next failure is logged again.
  if (error.empty()) {
    gtWarned_ = false;
    return;
  }
  if (!gtWarned_)
    log("GridTracker nicht erreichbar (" + o_.gtHost + ":" + std::to_string(o_.gtPort) + "): " + error +
        ". Läuft GridTracker 2?");
  gtWarned_ = true;
}

std::vector<std::uint8_t> SpotBridge::heartbeat() { return wsjtxHeartbeat(); }

std::unique_ptr<Bridge> newBridge(const Config& config) { return newBridge(config, systemNow); }

// The port comes from the config as int64 and is range-checked on every send instead of being cast
// blindly.
std::unique_ptr<Bridge> newBridge(const Config& config, Clock now) {
  SpotBridge::Options o;
  o.gtHost = config.gtHost;
  o.gtPort = config.gtPort;
  o.now = now;
  o.psk = newPsk(config.pskTest, config.pskInterval, config.pskAddr, now);
  auto udp = std::make_shared<UdpSender>();
  // Copies of the std::function share one socket through the shared_ptr.
  o.send = [udp, host = config.gtHost, port = config.gtPort](std::span<const std::uint8_t> bytes) -> std::string {
    if (port < 1 || port > 65535) return "ungültiger Port " + std::to_string(port);
    return udp->sendTo(host, static_cast<std::uint16_t>(port), bytes);
  };
  return std::make_unique<SpotBridge>(std::move(o));
}

}  // namespace ravik::bridge
