// The bridge's two locks: the server's `mu` is always taken before the uploader's lock. Debug
// builds check this on every lock.
#pragma once
#include <cassert>
#include <mutex>

namespace ravik::bridge {

inline constexpr int kServerLockRank = 1;
inline constexpr int kUploaderLockRank = 2;

class RankedMutex {
 public:
  explicit RankedMutex(int rank) : rank_(rank) {}
  RankedMutex(const RankedMutex&) = delete;
  RankedMutex& operator=(const RankedMutex&) = delete;

  void lock() {
    assert(highest() < rank_ && "lock order: the server's mu before the uploader's lock, never after");
    m_.lock();
    push();
  }
  void unlock() {
    pop();
    m_.unlock();
  }
  bool try_lock() {
    if (!m_.try_lock()) return false;
    push();
    return true;
  }

  // True when this thread holds a lock of `rank` (always false in release builds).
  static bool held(int rank) {
#ifndef NDEBUG
    return (mask() >> rank) & 1;
#else
    (void)rank;
    return false;
#endif
  }

 private:
#ifndef NDEBUG
  static unsigned& mask() {
    thread_local unsigned m = 0;
    return m;
  }
  int highest() const {
    int h = 0;
    for (unsigned m = mask(); m; m >>= 1) ++h;
    return h - 1;
  }
  void push() { mask() |= 1u << rank_; }
  void pop() { mask() &= ~(1u << rank_); }
#else
  int highest() const { return -1; }
  void push() {}
  void pop() {}
#endif

  std::mutex m_;
  int rank_;
};

}  // namespace ravik::bridge
