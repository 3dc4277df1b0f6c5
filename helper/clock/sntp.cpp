/*
 * Carries out one SNTP exchange. The server list is parsed from comma-separated text, and a host
 * name is resolved on a detached thread while the caller polls a deadline and a stop flag. One
 * 48-byte request then goes out on a connected UDP socket, and the reply is awaited through asio
 * in slices of at most 100 ms. The reply is checked and turned into offset and round-trip time
 * from the four timestamps. Failures come back as German text in SntpResult.error rather than as a
 * sample.
 */
#include "clock/sntp.hpp"

#include <algorithm>
#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace ravik::clock {

namespace asio = boost::asio;
using asio::ip::udp;
using Steady = std::chrono::steady_clock;

namespace {

constexpr std::int64_t kNtpToUnix = 2208988800;  // seconds from 1900-01-01 to 1970-01-01
constexpr std::int64_t kNsPerSec = 1000000000;
constexpr auto kStopPoll = std::chrono::milliseconds(100);  // how soon a stop ends a wait
// Room beyond 48 bytes: a reply with extension fields or a MAC is read, not refused as too long.
constexpr std::size_t kReceiveRoom = 1024;
constexpr std::uint8_t kClientRequest = 0x23;  // leap 0, version 4, mode 3

const char* const kInvalid = "ungültige Antwort";

// Drops only spaces and tabs at both ends; other whitespace, such as a newline, stays part of the
// entry.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Text longer than five characters is refused before the loop, so the value stays below 100000 and
// cannot overflow. Zero and 65536 to 99999 are refused afterwards. Example: "08080" gives 8080,
// while "0" and "+123" fail.
bool parsePort(std::string_view text, std::uint16_t& out) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535) return false;
  out = static_cast<std::uint16_t>(value);
  return true;
}

// A bracketed entry takes everything inside the brackets as the host and accepts a port only after
// a ':' right behind ']'. Otherwise exactly one colon splits host and port. Example: "[::1]:5123"
// gives host ::1 and port 5123. An unusable entry keeps its whole text as the host and carries an
// error, so it stays in the list and only fails when sntpOffset is called.
NtpServer parseEntry(std::string_view item) {
  NtpServer s;
  std::string_view host = item;
  std::string_view port;
  bool hasPort = false;
  if (item.starts_with('[')) {
    auto close = item.find(']');
    if (close == std::string_view::npos) return {std::string(item), kNtpPort, "ungültige Serverangabe"};
    host = item.substr(1, close - 1);
    auto rest = item.substr(close + 1);
    if (!rest.empty()) {
      if (!rest.starts_with(':')) return {std::string(item), kNtpPort, "ungültige Serverangabe"};
      port = rest.substr(1);
      hasPort = true;
    }
  } else if (std::count(item.begin(), item.end(), ':') == 1) {
    auto colon = item.find(':');
    host = item.substr(0, colon);
    port = item.substr(colon + 1);
    hasPort = true;
  }  // more than one colon: a bare IPv6 address on the standard port
  if (host.empty()) return {std::string(item), kNtpPort, "ungültige Serverangabe"};
  s.host = std::string(host);
  // A bad port leaves s.port at kNtpPort but sets the error, and sntpOffset returns that error
  // before any network use.
  if (hasPort && !parsePort(port, s.port)) s.error = "ungültiger Port";
  return s;
}

// Reads four bytes in network (big-endian) order.
std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}

// Rounds toward negative infinity, unlike '/'. floorDiv(-1, 1000000000) is -1 where plain division
// gives 0, so a wall time just before the Unix epoch still maps to the right second.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// getaddrinfo cannot be cancelled: it runs on a thread of its own that may outlive the wait.
struct Lookup {
  // m guards done, ec and endpoints. The lookup thread writes them once under m and then notifies
  // cv.
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  boost::system::error_code ec;
  std::vector<udp::endpoint> endpoints;
};

// The thread holds its own shared_ptr and its own copies of host and port. The Lookup therefore
// stays alive after resolve stops waiting, and a late result is written into it and freed with the
// last reference.
std::shared_ptr<Lookup> startLookup(const std::string& host, std::uint16_t port) {
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host, port] {
    asio::io_context io;
    udp::resolver resolver(io);
    boost::system::error_code ec;
    // numeric_service makes the port string be read as a number, with no service-name lookup.
    auto found = resolver.resolve(host, std::to_string(port), udp::resolver::numeric_service, ec);
    std::lock_guard lock(lookup->m);
    lookup->ec = ec;
    if (!ec)
      for (const auto& entry : found) lookup->endpoints.push_back(entry.endpoint());
    lookup->done = true;
    lookup->cv.notify_all();
  }).detach();
  return lookup;
}

// The server's addresses, or the error text.
std::string resolve(const NtpServer& server, Steady::time_point until, const StopFlag& stop,
                    std::vector<udp::endpoint>& out) {
  boost::system::error_code ec;
  // An IP literal needs no lookup thread and no wait.
  auto literal = asio::ip::make_address(server.host, ec);
  if (!ec) {
    out.emplace_back(literal, server.port);
    return "";
  }
  auto lookup = startLookup(server.host, server.port);
  // The lock is held across the loop; wait_for releases it while waiting, so the lookup thread can
  // store its result.
  std::unique_lock lock(lookup->m);
  while (!lookup->done) {
    if (stop && stop()) return "abgebrochen";
    auto now = Steady::now();
    if (now >= until) return "Zeitüberschreitung bei der Namensauflösung";
    // Waking at least every 100 ms lets a stop be seen even if the lookup never finishes; the
    // deadline caps the last slice.
    lookup->cv.wait_for(lock, std::min<Steady::duration>(until - now, kStopPoll));
  }
  // A lookup that succeeds but yields no addresses is reported the same way as a failed one.
  if (lookup->ec || lookup->endpoints.empty()) return "Adresse nicht gefunden";
  out = lookup->endpoints;
  return "";
}

}  // namespace

// Example: " a , ,b:124" gives two entries, a on port 123 and b on port 124. The blank item
// between the commas is skipped, and a trailing comma simply leaves empty text, which ends the
// loop.
std::vector<NtpServer> parseServerList(std::string_view text) {
  std::vector<NtpServer> out;
  while (!text.empty()) {
    auto comma = text.find(',');
    auto item = trim(text.substr(0, comma));
    if (!item.empty()) out.push_back(parseEntry(item));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

std::vector<NtpServer> defaultServers() {
  std::vector<NtpServer> out;
  for (const char* host : {"pool.ntp.org", "time.google.com", "time.cloudflare.com", "time.windows.com"})
    out.push_back({host, kNtpPort, ""});
  return out;
}

std::int64_t systemWallNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Example: with nearSeconds at 2^32 + 10 and a seconds field of 5, the unsigned difference 5 - 10
// wraps and is read as int32 -5. ntpSeconds is then 2^32 + 5, not 5.
std::int64_t ntpToUnixNs(std::span<const std::uint8_t, 8> stamp, std::int64_t nearNs) {
  std::uint32_t seconds = be32(stamp.data());
  std::uint32_t fraction = be32(stamp.data() + 4);
  std::int64_t nearSeconds = floorDiv(nearNs, kNsPerSec) + kNtpToUnix;
  // The signed 32-bit distance picks the era: at most 2^31 s (68 years) either way.
  auto distance = static_cast<std::int32_t>(seconds - static_cast<std::uint32_t>(nearSeconds));
  std::int64_t ntpSeconds = nearSeconds + distance;
  // The fraction counts units of 2^-32 s. Multiplying by 10^9 before the shift keeps the
  // precision, and the product stays below 2^62. Example: 0x80000000 gives 500000000 ns.
  auto fractionNs = static_cast<std::int64_t>((std::uint64_t{fraction} * kNsPerSec) >> 32);
  return (ntpSeconds - kNtpToUnix) * kNsPerSec + fractionNs;
}

// Byte 0 holds the leap indicator in its top two bits and the mode in its low three, and byte 1 is
// the stratum. Bytes 32 to 39 are the server's receive time and bytes 40 to 47 its transmit time.
SntpResult evaluateReply(std::span<const std::uint8_t> reply, std::int64_t t1, std::int64_t t4) {
  if (reply.size() < kPacketSize) return {{}, kInvalid};
  int leap = reply[0] >> 6;
  int mode = reply[0] & 7;
  int stratum = reply[1];
  bool noTransmitTime = std::all_of(reply.begin() + 40, reply.begin() + 48, [](std::uint8_t b) { return b == 0; });
  // An echo of the request, an unsynchronised server (leap 3, stratum 16), a kiss-o'-death
  // (stratum 0) or an empty transmit time would all give a made-up offset.
  if (mode != 4 || leap == 3 || stratum < 1 || stratum > 15 || noTransmitTime) return {{}, kInvalid};
  // T2 is read in the era nearest T1, and T3 in the era nearest T4.
  std::int64_t t2 = ntpToUnixNs(reply.subspan<32, 8>(), t1);
  std::int64_t t3 = ntpToUnixNs(reply.subspan<40, 8>(), t4);
  Sample s;
  // Example: t1 = 0, t2 = 105, t3 = 106 and t4 = 11 give an offset of (105 + 95) / 2 = 100 and a
  // round trip of 11 - 1 = 10.
  s.offsetNs = ((t2 - t1) + (t3 - t4)) / 2;
  s.rttNs = (t4 - t1) - (t3 - t2);
  return {s, ""};
}

SntpResult sntpOffset(const NtpServer& server, const WallClock& wall, const StopFlag& stop) {
  if (!server.error.empty()) return {{}, server.error};
  std::vector<udp::endpoint> endpoints;
  // One deadline covers the name lookup and every connect attempt.
  auto dialEnd = Steady::now() + kDialLimit;
  if (auto error = resolve(server, dialEnd, stop, endpoints); !error.empty()) return {{}, error};

  asio::io_context io;
  udp::socket sock(io);
  // If the deadline has already passed before the first attempt, this starting error is what gets
  // reported.
  boost::system::error_code ec = asio::error::host_unreachable;
  for (const auto& to : endpoints) {
    if (Steady::now() >= dialEnd) break;
    // Each further address gets a new socket, since the protocol can change between IPv4 and IPv6.
    if (sock.is_open()) sock.close(ec);
    sock.open(to.protocol(), ec);
    if (!ec) sock.connect(to, ec);  // connected: datagrams from anyone else are dropped
    if (!ec) break;
  }
  if (ec) return {{}, ec.message()};

  std::array<std::uint8_t, kPacketSize> request{};
  request[0] = kClientRequest;
  std::array<std::uint8_t, kReceiveRoom> reply{};
  // The exchange deadline starts before T1 and also covers the send.
  auto end = Steady::now() + kExchangeLimit;
  std::int64_t t1 = wall();
  sock.send(asio::buffer(request), 0, ec);
  if (ec) return {{}, ec.message()};

  std::optional<boost::system::error_code> received;
  std::size_t size = 0;
  std::int64_t t4 = 0;
  // T4 is taken first in the handler, closest to the arrival. The handler writes into locals of
  // this function, so it must finish before they go out of scope.
  sock.async_receive(asio::buffer(reply), [&](const boost::system::error_code& e, std::size_t n) {
    t4 = wall();
    received = e;
    size = n;
  });
  // run_one_for returns after one handler or one slice, so stop and the deadline are checked at
  // least every 100 ms.
  while (!received) {
    if (stop && stop()) break;
    auto now = Steady::now();
    if (now >= end) break;
    io.run_one_for(std::min<Steady::duration>(end - now, kStopPoll));
  }
  if (!received) {
    // Closing the socket cancels the pending receive, and io.run then delivers its handler.
    sock.close(ec);
    io.run();  // lets the cancelled receive finish before its captures go away
    return {{}, stop && stop() ? "abgebrochen" : "keine Antwort"};
  }
  if (*received) return {{}, received->message()};
  // Only the bytes actually received reach the checks.
  return evaluateReply(std::span(reply).first(size), t1, t4);
}

}  // namespace ravik::clock
