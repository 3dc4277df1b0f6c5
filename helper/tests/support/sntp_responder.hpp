// A stand-in SNTP server on an ephemeral loopback port: a chosen offset and delay, faults on
// demand, and a count of the requests it saw.
#pragma once
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace ravik::test {

enum class SntpFault {
  None,
  Silent,        // never answers
  Short,         // 47 bytes
  Kiss,          // stratum 0, code "RATE"
  Stratum16,     // unsynchronised
  Leap3,         // leap indicator "alarm"
  ClientMode,    // mode 3 instead of 4
  ZeroTransmit,  // transmit time left at zero
};
std::optional<SntpFault> sntpFaultNamed(std::string_view name);

struct SntpBehaviour {
  std::int64_t offsetMs = 0;  // added to the clock below
  int delayMs = 0;            // half before stamping, half after: a symmetric path
  SntpFault fault = SntpFault::None;
  std::function<std::int64_t()> clock;  // Unix nanoseconds; the system clock when empty
};

class SntpResponder {
 public:
  // `address`: any loopback address, so that a test can tell two stand-ins apart by host.
  explicit SntpResponder(SntpBehaviour behaviour = {}, const char* address = "127.0.0.1");
  ~SntpResponder();
  SntpResponder(const SntpResponder&) = delete;
  SntpResponder& operator=(const SntpResponder&) = delete;

  unsigned short port() const { return port_; }
  int requests() const { return requests_; }
  void set(SntpBehaviour behaviour);
  // Called after each request with the running count (the program prints it).
  std::function<void(int)> onRequest;

 private:
  void receive();
  void answer(std::size_t size);

  boost::asio::io_context io_;
  boost::asio::ip::udp::socket socket_;
  boost::asio::ip::udp::endpoint from_;
  std::array<std::uint8_t, 512> buffer_{};
  unsigned short port_ = 0;
  std::atomic<int> requests_{0};
  std::mutex m_;
  SntpBehaviour behaviour_;
  std::thread thread_;
};

}  // namespace ravik::test
