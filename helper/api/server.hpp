// The API handler record shared by every request and the timer.
#pragma once
#include <memory>
#include <mutex>

#include "bridge/bridge.hpp"
#include "clock/clock_check.hpp"
#include "core/flags.hpp"
#include "core/shutdown.hpp"

namespace ravik::remote {
class remoteHub;
std::shared_ptr<remoteHub> newHub();
}  // namespace ravik::remote

namespace ravik::api {

struct Server {
  std::unique_ptr<bridge::Bridge> b;
  bridge::RankedMutex mu{bridge::kServerLockRank};  // every use of `b`; always taken before the uploader's own lock
  Shutdown shutdown;  // fired at most once, by POST /shutdown or a stop request
  Flags flags;
  clock::ClockCheck clock;  // GET /time, serialised by its own lock
  std::shared_ptr<remote::remoteHub> remote = remote::newHub();  // the remote control, off at start
};

}  // namespace ravik::api
