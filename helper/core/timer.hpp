// The one-second timer that keeps GridTracker fed with heartbeats and lets the PSK Reporter
// uploader send what is due.
#pragma once
#include <functional>

#include "api/server.hpp"

namespace ravik {

class Ticker {
 public:
  static constexpr double kHeartbeatSeconds = 15;

  // `now` gives seconds since the Unix epoch.
  Ticker(api::Server& server, std::function<double()> now) : server_(server), now_(std::move(now)) {}

  // One tick; a failure inside it is logged and never leaves `mu` held.
  void tick();

 private:
  api::Server& server_;
  std::function<double()> now_;
  double lastHeartbeat_ = 0;  // so the first tick sends one
};

// Ticks once a second for the rest of the process's life, on a thread of its own.
void startTimer(api::Server& server);

double unixNow();

}  // namespace ravik
