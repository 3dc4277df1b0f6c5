// The PSK Reporter uploader: reception reports queued per call sign, sent as IPFIX over UDP.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge.hpp"
#include "bridge/lock_order.hpp"
#include "bridge/wsjtx.hpp"

namespace ravik::bridge {

// One reception report.
struct PskRec {
  std::string Call;
  std::string Grid;  // may be empty
  std::string Mode;
  std::uint32_t Freq = 0;  // Hz
  double Snr = 0;          // dB
  std::uint32_t Time = 0;  // Unix seconds of the cycle start
};

inline constexpr std::uint32_t kPskEnterprise = 30351;
inline constexpr std::uint16_t kRxTemplate = 0x9992;
inline constexpr std::uint16_t kTxTemplate = 0x9993;
inline constexpr const char* kSoftware = "Ravik-Connect 2.0";

// The receiver data set: set header, the three texts, padding.
Bytes rxRecord(std::string_view call, std::string_view grid);
// One sender record, unpadded.
Bytes txRecord(const PskRec& r);
// A whole IPFIX message; `records` are txRecord outputs.
Bytes ipfixPacket(std::uint32_t seq, std::uint32_t rid, std::uint32_t exportTime, std::span<const std::uint8_t> rx,
                  std::span<const Bytes> records, bool templates);

// Sends one datagram; the error text, or "" when sent.
using SendFn = std::function<std::string(const Endpoint&, std::span<const std::uint8_t>)>;

class PskReporter : public Uploader {
 public:
  static constexpr double kMinInterval = 300;
  static constexpr double kRequeueSeconds = 300;
  static constexpr std::size_t kPacketBytes = 1200;
  static constexpr std::size_t kQueueCap = 10000;
  static constexpr double kTemplateSeconds = 3600;

  struct Options {
    Endpoint endpoint;
    double interval = kMinInterval;
    Clock now;
    SendFn send;
    std::uint32_t rid = 0;
    double jitter = 0;  // added to the first nextSend
  };
  explicit PskReporter(Options o);

  // False when the call was queued less than 300 s ago.
  bool add(const PskRec& r);
  void tick(bool force) override;
  Endpoint endpoint() const override { return o_.endpoint; }

  void setStation(std::string call, std::string grid);
  struct Counters {
    std::size_t queued = 0;
    std::uint64_t sent = 0;
    std::string error;
    std::int64_t next = 0;  // whole seconds until the next scheduled packet
  };
  Counters counters();
  double nextSend();
  // Calls remembered for the re-queue rule.
  std::size_t seenCount();

 private:
  void prune(double now);

  Options o_;
  RankedMutex mu_{kUploaderLockRank};
  std::uint32_t seq_ = 0;
  std::uint32_t packets_ = 0;
  double lastTemplates_ = 0;
  std::deque<Bytes> queue_;  // encoded sender records, oldest first
  std::size_t queuedBytes_ = 0;
  std::map<std::string, double, std::less<>> lastSeen_;
  std::deque<std::pair<double, std::string>> seenOrder_;  // for pruning lastSeen_
  bool capWarned_ = false;
  std::string stCall_, stGrid_;
  std::uint64_t sentSpots_ = 0;
  std::string lastError_;
  double nextSend_ = 0;
};

// The uploader with a random domain id and start jitter, sending over UDP.
std::unique_ptr<PskReporter> newPsk(bool test, std::int64_t interval, std::string_view addr, Clock now);

}  // namespace ravik::bridge
