// The spot bridge to GridTracker and PSK Reporter, as the HTTP handlers and the timer see it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bridge/lock_order.hpp"
#include "bridge/psk_endpoint.hpp"
#include "json/value.hpp"

namespace ravik::bridge {

// Seconds since the Unix epoch.
using Clock = std::function<double()>;

struct Config {
  std::string gtHost;
  std::int64_t gtPort = 2237;
  bool pskTest = false;
  std::int64_t pskInterval = 300;
  std::string pskAddr;  // RAVIK_PSK_ADDR; empty when unset
};

// Sends queued reception reports; guards itself with its own lock.
class Uploader {
 public:
  virtual ~Uploader() = default;
  // Sends what is due; with `force`, everything still queued. Never called with `mu` held.
  virtual void tick(bool force) = 0;
  virtual Endpoint endpoint() const = 0;
};

// All calls are made with the server's `mu` held.
class Bridge {
 public:
  virtual ~Bridge() = default;
  virtual json::Object info() = 0;
  virtual void updateStatus(const json::Object& body) = 0;
  // Takes the decodes of one cycle; the number of reports newly queued for PSK Reporter.
  virtual int spots(const json::Object& body) = 0;
  virtual void gtSend(std::span<const std::uint8_t> datagram) = 0;
  // The WSJT-X heartbeat datagram the timer sends every 15 s.
  virtual std::vector<std::uint8_t> heartbeat() = 0;
  virtual Uploader& uploader() = 0;
};

std::unique_ptr<Bridge> newBridge(const Config& config);
// The same on another clock, for tests.
std::unique_ptr<Bridge> newBridge(const Config& config, Clock now);

}  // namespace ravik::bridge
