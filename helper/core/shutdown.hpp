// The one-shot shutdown event: armed until the first fire, fired for good after it.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ravik {

class Shutdown {
 public:
  // True for the call that fired it; later calls change nothing.
  bool fire() {
    std::lock_guard lock(m_);
    if (fired_) return false;
    fired_ = true;
    cv_.notify_all();
    return true;
  }
  bool fired() const {
    std::lock_guard lock(m_);
    return fired_;
  }
  void wait() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return fired_; });
  }
  // Waits at most `d`; true when the event has fired. Long waits in handlers use this so that
  // an orderly stop never waits for them.
  template <class Rep, class Period>
  bool waitFor(std::chrono::duration<Rep, Period> d) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, d, [this] { return fired_; });
  }

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool fired_ = false;
};

}  // namespace ravik
