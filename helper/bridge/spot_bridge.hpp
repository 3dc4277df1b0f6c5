// The bridge's state: the station as last posted, forwarding to GridTracker, intake for PSK Reporter.
#pragma once
#include <functional>
#include <memory>

#include "bridge/bridge.hpp"
#include "bridge/psk.hpp"
#include "bridge/status.hpp"

namespace ravik::bridge {

class SpotBridge : public Bridge {
 public:
  static constexpr double kStatusRepeatSeconds = 15;

  // Sends one datagram to GridTracker; the error text, or "" when sent.
  using GtSendFn = std::function<std::string(std::span<const std::uint8_t>)>;

  struct Options {
    std::string gtHost;
    std::int64_t gtPort = 0;
    Clock now;
    GtSendFn send;
    std::unique_ptr<PskReporter> psk;
  };
  explicit SpotBridge(Options o);

  json::Object info() override;
  void updateStatus(const json::Object& body) override;
  int spots(const json::Object& body) override;
  void gtSend(std::span<const std::uint8_t> datagram) override;
  std::vector<std::uint8_t> heartbeat() override;
  PskReporter& uploader() override { return *o_.psk; }

  const Status& status() const { return st_; }

 private:
  Options o_;
  Status st_;
  double lastStatusSent_ = 0;
  std::int64_t gtSent_ = 0;
  bool gtWarned_ = false;
};

}  // namespace ravik::bridge
