// Stand-in bridge until GridTracker and PSK Reporter reporting are built: it answers the info
// request and accepts everything else without sending anything.
#include "bridge/bridge.hpp"
#include "core/version.hpp"

namespace ravik::bridge {

namespace {

class StandInUploader : public Uploader {
 public:
  explicit StandInUploader(Endpoint e) : endpoint_(std::move(e)) {}
  void tick(bool) override {}
  Endpoint endpoint() const override { return endpoint_; }

 private:
  Endpoint endpoint_;
};

class StandInBridge : public Bridge {
 public:
  explicit StandInBridge(const Config& c) : uploader_(pskEndpoint(c.pskTest, c.pskAddr)) {}
  json::Object info() override { return {{"ok", true}, {"version", kVersion}}; }
  void updateStatus(const json::Object&) override {}
  int spots(const json::Object&) override { return 0; }
  void gtSend(std::span<const std::uint8_t>) override {}
  std::vector<std::uint8_t> heartbeat() override { return {}; }
  Uploader& uploader() override { return uploader_; }

 private:
  StandInUploader uploader_;
};

}  // namespace

std::unique_ptr<Bridge> newBridge(const Config& config) { return std::make_unique<StandInBridge>(config); }

}  // namespace ravik::bridge
