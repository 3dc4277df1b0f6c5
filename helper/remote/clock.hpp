// The time source of the hub's limits, replaced by a hand-moved clock in tests.
#pragma once
#include <chrono>
#include <memory>

namespace ravik::remote {

using Time = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Time now() = 0;
};

std::shared_ptr<Clock> steadyClock();

}  // namespace ravik::remote
