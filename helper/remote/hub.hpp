// The remote hub: the switch, the PIN with its lock-out, and the relay of one WebRTC offer and
// its answer between a phone on the home-network server and the application's long poll.
#pragma once
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "remote/clock.hpp"

namespace ravik::remote {

inline constexpr std::size_t kPinMin = 4;
inline constexpr std::size_t kPinMax = 12;
inline constexpr auto kPollWait = std::chrono::seconds(25);
inline constexpr auto kOfferWait = std::chrono::seconds(20);
inline constexpr auto kFailWindow = std::chrono::seconds(300);
inline constexpr std::size_t kFailLimit = 5;
inline constexpr auto kAppPresent = std::chrono::seconds(40);

// A running home-network server.
class RunningServer {
 public:
  virtual ~RunningServer() = default;
  // Closes the listener and every connection at once; never waits for a request.
  virtual void close() = 0;
  // Waits a little for requests that are still leaving the hub (outside the hub's lock).
  virtual void drain() {}
  // True once no request of it is left.
  virtual bool finished() { return true; }
};

class remoteHub;

// Starts the home-network server on `port`: the server, or the error text of the reply.
struct StartResult {
  std::unique_ptr<RunningServer> server;
  std::string error;
};
using StartServer = std::function<StartResult(remoteHub&, int port)>;

// The reply a phone's offer request gets; status 0 when the phone is gone and gets none.
struct OfferReply {
  int status = 0;
  json::Object body;
};

// True once the request it belongs to has ended (peer gone, server closed, helper stopping).
using Ended = std::function<bool()>;

struct remoteOffer {
  std::string ID;
  std::string SDP;
  std::string From;
  std::optional<std::string> answer;  // the slot: the first answer stays
  bool dropped = false;               // the PIN changed before it was answered
};

class remoteHub {
 public:
  // `start` defaults to the real server (certificate, TLS listener on 0.0.0.0).
  explicit remoteHub(std::shared_ptr<Clock> clock = steadyClock(), StartServer start = {});
  ~remoteHub();
  remoteHub(const remoteHub&) = delete;
  remoteHub& operator=(const remoteHub&) = delete;

  json::Object configure(bool on, std::string_view pin, int port);
  json::Object state(int port);
  json::Object poll(const Ended& ended);
  json::Object answer(std::string_view id, std::string_view sdp);
  bool blocked(const std::string& address);
  // Whether the application began a long poll less than 40 s ago.
  bool appPresent();
  // A phone's offer after its body was read: switch, lock-out, PIN and counting in one locked
  // step, then the wait for the answer.
  OfferReply offer(const std::string& address, std::string_view pin, std::string_view sdp, const Ended& ended);

 private:
  json::Object stateLocked(int port);
  bool blockedLocked(const std::string& address, Time now);
  void dropUnanswered();
  void forget(const std::shared_ptr<remoteOffer>& o);

  std::shared_ptr<Clock> clock_;
  StartServer start_;

  std::mutex mu;
  std::condition_variable changed_;  // an offer queued, taken, answered or dropped
  bool on = false;
  std::string pin;
  std::unique_ptr<RunningServer> srv;
  std::vector<std::unique_ptr<RunningServer>> closed_;  // drained when the hub goes
  std::string err;
  std::shared_ptr<remoteOffer> offers;  // the single-slot queue
  std::map<std::string, std::shared_ptr<remoteOffer>> waiting;
  std::map<std::string, std::vector<Time>> fails;
  std::optional<Time> lastPoll;
};

// Removes leading and trailing white space.
std::string_view trimmed(std::string_view text);

// Equal length and every byte equal, in time that does not depend on where they differ.
bool pinMatches(std::string_view sent, std::string_view stored);

// 16 lowercase hex digits from 8 random bytes.
std::string newOfferId();

}  // namespace ravik::remote
