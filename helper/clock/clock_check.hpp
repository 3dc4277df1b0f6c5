// The clock check behind GET /time: servers tried in order, one reply cached for a minute.
#pragma once
#include <chrono>
#include <mutex>
#include <optional>

#include "clock/sntp.hpp"
#include "json/value.hpp"

namespace ravik::clock {

inline constexpr auto kCacheAge = std::chrono::seconds(60);
inline constexpr const char* kNoServer = "Kein Zeitserver erreichbar (UDP 123 gesperrt oder kein Internet).";

using MonoClock = std::function<std::chrono::steady_clock::time_point()>;

struct CheckOptions {
  std::vector<NtpServer> servers;
  WallClock wall = systemWallNs;
  MonoClock mono = [] { return std::chrono::steady_clock::now(); };  // cache age only
};

// The servers of RAVIK_NTP_SERVERS, or the public ones when it is unset or empty.
std::vector<NtpServer> configuredServers();

class ClockCheck {
 public:
  ClockCheck() : ClockCheck(CheckOptions{configuredServers()}) {}
  explicit ClockCheck(CheckOptions options) : o_(std::move(options)) {}

  // The reply object. Callers wait for one another and share the cached reply; a check cut short
  // by `stop` is not cached.
  json::Object check(const StopFlag& stop = {});
  // New servers and clocks; the cache is dropped.
  void configure(CheckOptions options);

 private:
  CheckOptions o_;
  std::mutex m_;
  std::optional<json::Object> cached_;
  std::chrono::steady_clock::time_point cachedAt_;
};

}  // namespace ravik::clock
