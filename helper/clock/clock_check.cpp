/*
 * Checks the system clock against SNTP servers and caches the JSON reply. check tries the
 * configured servers in order, returns the first success, and caches success or failure alike for
 * kCacheAge by the monotonic clock; configure replaces the options and drops the cache. m_ stays
 * held during the network queries, so concurrent callers wait and then share the result.
 */
#include "clock/clock_check.hpp"

#include <cstdlib>

#include "core/log.hpp"

namespace ravik::clock {

std::vector<NtpServer> configuredServers() {
  const char* env = std::getenv("RAVIK_NTP_SERVERS");
  if (env) {
    auto list = parseServerList(env);
    // An unset variable, or one that yields no servers, falls back to the defaults.
    if (!list.empty()) return list;
  }
  return defaultServers();
}

void ClockCheck::configure(CheckOptions options) {
  std::lock_guard lock(m_);
  o_ = std::move(options);
  cached_.reset();
}

json::Object ClockCheck::check(const StopFlag& stop) {
  std::lock_guard lock(m_);
  if (cached_ && o_.mono() - cachedAt_ < kCacheAge) return *cached_;
  for (const auto& server : o_.servers) {
    SntpResult r = sntpOffset(server, o_.wall, stop);
    // A stop returns failure without caching it, so the next check queries again.
    if (stop && stop()) return {{"ok", false}, {"error", kNoServer}};
    if (!r.sample) {
      log("Zeitserver " + server.host + ": " + r.error);
      continue;
    }
    // Integer division truncates towards zero, as the reply wants.
    auto offsetMs = r.sample->offsetNs / 1000000;
    auto rttMs = r.sample->rttNs / 1000000;
    log("Uhrzeit-Prüfung mit " + server.host + ": Abweichung " + std::to_string(offsetMs) + " ms, Laufzeit " +
        std::to_string(rttMs) + " ms");
    cached_ = json::Object{{"ok", true}, {"offset_ms", offsetMs}, {"rtt_ms", rttMs}, {"server", server.host}};
    cachedAt_ = o_.mono();
    return *cached_;
  }
  log(kNoServer);
  cached_ = json::Object{{"ok", false}, {"error", kNoServer}};
  cachedAt_ = o_.mono();
  return *cached_;
}

}  // namespace ravik::clock
