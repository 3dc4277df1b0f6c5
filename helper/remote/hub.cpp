/*
 * Coordinates the remote control between the phone-facing server and the application's long poll.
 * configure sets the PIN and starts or closes the server. A phone's offer passes the switch, the
 * per-address lock-out and the PIN test, then goes into the single slot `offers` and into
 * `waiting`, and blocks until poll has taken it and answer has filled it, the PIN changes, its
 * request ends or kOfferWait passes. All state is guarded by mu, and each change is signalled on
 * changed_; waits run in short slices so that the injected clock and the Ended checks are read
 * again.
 */
#include "remote/hub.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>

#include "core/log.hpp"
#include "remote/cert.hpp"
#include "remote/lan_server.hpp"

namespace ravik::remote {

namespace {

// Waits wake on every change; this slice only bounds how late a moved test clock, an ended
// request or a stopping helper is noticed.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

const char* const kPinMissing = "PIN fehlt (4–12 Zeichen)";
const char* const kExpired = "Anfrage abgelaufen";
const char* const kSwitchedOff = "Fernbedienung ist in der App ausgeschaltet.";
const char* const kLockedOut = "Zu viele falsche PINs – bitte 5 Minuten warten.";
const char* const kWrongPin = "PIN falsch.";
const char* const kNoApp = "Ravik Connect antwortet nicht – ist die App am PC offen?";

OfferReply reply(int status, std::string_view key, std::string_view text) {
  return {status, {{std::string(key), std::string(text)}}};
}

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

}  // namespace

// Text made only of white space gives an empty view.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\r\n\v\f";
  auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

bool pinMatches(std::string_view sent, std::string_view stored) {
  if (sent.size() != stored.size()) return false;
  // The length check reveals only whether the lengths differ; CRYPTO_memcmp then compares every
  // byte, wherever the first difference lies.
  return CRYPTO_memcmp(sent.data(), stored.data(), sent.size()) == 0;
}

std::string newOfferId() {
  unsigned char bytes[8];
  // Without random bytes no id is made at all; the exception leaves the call instead.
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("keine Zufallszahlen");
  static constexpr char hex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id += hex[b >> 4];
    id += hex[b & 15];
  }
  return id;
}

remoteHub::remoteHub(std::shared_ptr<Clock> clock, StartServer start)
    : clock_(std::move(clock)), start_(start ? std::move(start) : StartServer(startLanServer)) {}

remoteHub::~remoteHub() {
  std::vector<std::unique_ptr<RunningServer>> servers;
  {
    std::lock_guard lock(mu);
    // The running server is closed and swapped out together with the earlier ones under the lock.
    // draining happens after the lock is released, so requests still leaving the hub can take mu.
    if (srv) srv->close(), closed_.push_back(std::move(srv));
    servers.swap(closed_);
  }
  for (auto& server : servers) server->drain();
}

json::Object remoteHub::stateLocked(int port) {
  json::Value urls;
  if (auto list = remoteURLs(port); !list.empty()) {
    json::Array a;
    for (auto& u : list) a.emplace_back(std::move(u));
    urls = std::move(a);
  }
  // "on" is reported only when switched on with a server running; "urls" stays null when there is
  // no LAN address.
  return {{"on", on && srv != nullptr}, {"urls", std::move(urls)}, {"port", port}, {"error", err}};
}

json::Object remoteHub::state(int port) {
  std::lock_guard lock(mu);
  return stateLocked(port);
}

void remoteHub::dropUnanswered() {
  // Each unanswered offer is marked so that its waiting offer() call ends with the wrong-PIN
  // reply, and the slot is emptied.
  for (auto& [id, o] : waiting) o->dropped = true;
  waiting.clear();
  offers.reset();
  changed_.notify_all();
}

json::Object remoteHub::configure(bool wantOn, std::string_view sentPin, int port) {
  std::unique_lock lock(mu);
  std::string_view newPin = trimmed(sentPin);
  // A PIN rejected here changes nothing, e.g. "  123 " trims to 3 characters, fewer than 4.
  if (wantOn && (newPin.size() < kPinMin || newPin.size() > kPinMax)) return {{"on", false}, {"error", kPinMissing}};
  // Offers accepted under the old PIN must not connect once the owner has changed it.
  if (newPin != pin) dropUnanswered();
  pin = std::string(newPin);
  if (wantOn && !srv) {
    StartResult started = start_(*this, port);
    // When the start fails, `on` keeps its earlier value, while the new PIN is already in place.
    if (!started.server) {
      err = started.error;
      return {{"on", false}, {"error", err}};
    }
    srv = std::move(started.server);
    err.clear();
    log("Fernbedienung an: " + joined(remoteURLs(port), "  "));
  }
  if (!wantOn && srv) {
    srv->close();
    // Old servers with no requests left are discarded before the newly closed one is added.
    std::erase_if(closed_, [](const auto& old) { return old->finished(); });
    closed_.push_back(std::move(srv));
    log("Fernbedienung aus.");
  }
  on = wantOn;
  return stateLocked(port);
}

json::Object remoteHub::poll(const Ended& ended) {
  std::unique_lock lock(mu);
  const Time start = clock_->now();
  // Every poll start renews lastPoll, which appPresent measures against kAppPresent.
  lastPoll = start;
  while (!offers) {
    // After kPollWait without an offer, the poll returns an empty object.
    if (ended() || clock_->now() - start >= kPollWait) return {};
    changed_.wait_for(lock, kWaitSlice);
    // A poll whose page has left while it waited must not take the offer.
    if (offers && ended()) return {};
  }
  auto o = std::move(offers);
  offers.reset();
  // Taking the offer wakes the waiters.
  changed_.notify_all();
  return {{"id", o->ID}, {"sdp", o->SDP}, {"from", o->From}};
}

json::Object remoteHub::answer(std::string_view id, std::string_view sdp) {
  std::lock_guard lock(mu);
  auto it = waiting.find(std::string(id));
  // An unknown id, or one already answered, forgotten or dropped, gets the expiry error.
  if (it == waiting.end()) return {{"ok", false}, {"error", kExpired}};
  auto o = it->second;
  waiting.erase(it);
  // Only the first answer is kept; a repeated answer for the same offer cannot arrive because the
  // entry is erased from `waiting`.
  if (!o->answer) o->answer = std::string(sdp);
  changed_.notify_all();
  return {{"ok", true}};
}

bool remoteHub::blockedLocked(const std::string& address, Time now) {
  auto it = fails.find(address);
  if (it == fails.end()) return false;
  auto& list = it->second;
  // Failures older than kFailWindow are dropped first. With failures at 0, 60, 120, 180 and 240 s,
  // the address is blocked at 250 s; at 301 s only four remain and it is free again.
  std::erase_if(list, [&](Time t) { return now - t >= kFailWindow; });
  if (list.empty()) {
    fails.erase(it);
    return false;
  }
  return list.size() >= kFailLimit;
}

bool remoteHub::blocked(const std::string& address) {
  std::lock_guard lock(mu);
  return blockedLocked(address, clock_->now());
}

bool remoteHub::appPresent() {
  std::lock_guard lock(mu);
  // Before the first poll this is false.
  return lastPoll && clock_->now() - *lastPoll < kAppPresent;
}

void remoteHub::forget(const std::shared_ptr<remoteOffer>& o) {
  waiting.erase(o->ID);
  // The slot is cleared only when it still holds this offer, so a newer offer stays.
  if (offers == o) offers.reset();
}

OfferReply remoteHub::offer(const std::string& address, std::string_view sentPin, std::string_view sdp,
                            const Ended& ended) {
  std::unique_lock lock(mu);
  Time now = clock_->now();
  // The order of the checks is switch, lock-out, then PIN, so a blocked address gets 429 even with
  // the right PIN.
  if (!on) return reply(503, "error", kSwitchedOff);
  if (blockedLocked(address, now)) return reply(429, "error", kLockedOut);
  if (!pinMatches(trimmed(sentPin), pin)) {
    fails[address].push_back(now);
    // Lists that have aged out entirely go, so addresses that never come back cost nothing.
    std::erase_if(fails, [&](const auto& entry) { return now - entry.second.back() >= kFailWindow; });
    log("Fernbedienung: falsche PIN von " + address);
    return reply(403, "error", kWrongPin);
  }

  auto o = std::make_shared<remoteOffer>();
  o->ID = newOfferId();
  o->SDP = std::string(sdp);
  o->From = address;
  waiting[o->ID] = o;
  // The newest offer takes the slot at once; a displaced one is never delivered and runs into
  // its own time limit.
  offers = o;
  changed_.notify_all();
  log("Fernbedienung: Verbindungswunsch von " + address);

  const Time accepted = now;
  // The loop ends on an answer or a drop; an ended request returns status 0, and a timeout returns
  // 504, in both cases after forgetting the offer.
  while (!o->answer && !o->dropped) {
    if (ended()) {
      forget(o);
      return {};
    }
    if (clock_->now() - accepted >= kOfferWait) {
      forget(o);
      return reply(504, "error", kNoApp);
    }
    changed_.wait_for(lock, kWaitSlice);
  }
  // A dropped offer gets the same 403 reply as a wrong PIN.
  if (o->dropped) return reply(403, "error", kWrongPin);
  return reply(200, "sdp", *o->answer);
}

std::shared_ptr<remoteHub> newHub() { return std::make_shared<remoteHub>(); }

}  // namespace ravik::remote
