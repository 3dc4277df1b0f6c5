/*
 * A detached thread builds one Ticker and calls tick once a second for the life of the process.
 * Each tick sends a GridTracker heartbeat under the server lock once 15 seconds have passed since
 * the last one. It then lets the uploader run outside that lock. Exceptions are logged and go no
 * further.
 */
#include "core/timer.hpp"

#include <chrono>
#include <thread>

#include "core/log.hpp"

namespace ravik {

void Ticker::tick() {
  try {
    {
      std::lock_guard lock(server_.mu);
      double now = now_();
      if (now - lastHeartbeat_ >= kHeartbeatSeconds) {
        server_.b->gtSend(server_.b->heartbeat());
        lastHeartbeat_ = now;
      }
    }
    server_.b->uploader().tick(false);  // outside `mu`: the uploader guards itself
  } catch (const std::exception& e) {
    log(std::string("Fehler im Zeitgeber: ") + e.what());
  } catch (...) {
    log("Fehler im Zeitgeber: unbekannter Fehler");
  }
}

double unixNow() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

void startTimer(api::Server& server) {
  std::thread([&server] {
    Ticker ticker(server, unixNow);
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      ticker.tick();
    }
  }).detach();
}

}  // namespace ravik
