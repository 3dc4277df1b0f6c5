/*
 * Supplies the production time source for the hub as a Clock backed by std::chrono::steady_clock.
 */
#include "remote/clock.hpp"

namespace ravik::remote {

namespace {
class SteadyClock : public Clock {
 public:
  Time now() override { return std::chrono::steady_clock::now(); }
};
}  // namespace

std::shared_ptr<Clock> steadyClock() { return std::make_shared<SteadyClock>(); }

}  // namespace ravik::remote
