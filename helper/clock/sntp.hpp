// One SNTP exchange with one server: the request, the reply checks and the offset arithmetic.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ravik::clock {

inline constexpr std::uint16_t kNtpPort = 123;
inline constexpr std::size_t kPacketSize = 48;
inline constexpr auto kDialLimit = std::chrono::seconds(2);      // resolving and connecting together
inline constexpr auto kExchangeLimit = std::chrono::seconds(2);  // send and receive together

struct NtpServer {
  std::string host;  // as listed, without brackets or port
  std::uint16_t port = kNtpPort;
  std::string error;  // why the list entry is unusable; the exchange fails with it
};

// Entries "host", "host:port" or "[v6]:port", separated by commas; blanks around them are dropped.
std::vector<NtpServer> parseServerList(std::string_view text);
// The public servers, large pool first.
std::vector<NtpServer> defaultServers();

using WallClock = std::function<std::int64_t()>;  // nanoseconds since the Unix epoch
using StopFlag = std::function<bool()>;           // true once the helper stops
std::int64_t systemWallNs();

struct Sample {
  std::int64_t offsetNs = 0;  // server minus PC
  std::int64_t rttNs = 0;
};

struct SntpResult {
  std::optional<Sample> sample;
  std::string error;  // when there is no sample
};

// A 64-bit NTP timestamp read in the 2^32-second era nearest to `nearNs`, as Unix nanoseconds, so
// that stamps stay right across the 2036 wrap as long as they are within 68 years of the PC clock.
std::int64_t ntpToUnixNs(std::span<const std::uint8_t, 8> stamp, std::int64_t nearNs);

// Checks a reply (T1 just before sending, T4 just after receiving) and computes the sample.
SntpResult evaluateReply(std::span<const std::uint8_t> reply, std::int64_t t1, std::int64_t t4);

// The whole exchange with one server; returns early with an error when `stop` turns true.
SntpResult sntpOffset(const NtpServer& server, const WallClock& wall, const StopFlag& stop);

}  // namespace ravik::clock
