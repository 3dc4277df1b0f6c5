/*
 * Answers SNTP requests on a UDP socket through an Asio loop running on its own thread. Each
 * datagram is counted and reported, and the current behaviour is copied under the mutex, so that
 * set can change it from a test thread mid-run. A 48-byte reply is then built, shaped by the
 * chosen fault, and sent back to the sender.
 */
#include "tests/support/sntp_responder.hpp"

#include <boost/asio/ip/address_v4.hpp>
#include <chrono>
#include <vector>

namespace ravik::test {

namespace asio = boost::asio;
using asio::ip::udp;

namespace {

// Added to Unix seconds to give seconds on the NTP scale.
constexpr std::int64_t kNtpToUnix = 2208988800;
constexpr std::int64_t kNsPerSec = 1000000000;

// Writes a 64-bit NTP timestamp big-endian: 32 bits of seconds, then 32 bits of binary fraction.
void putStamp(std::uint8_t* p, std::int64_t unixNs) {
  std::int64_t sec = unixNs / kNsPerSec;
  std::int64_t ns = unixNs % kNsPerSec;
  // Division truncates toward zero, so negative times need a borrow: -1 ns gives sec 0 and ns -1,
  // which becomes sec -1 and ns 999999999.
  if (ns < 0) {
    ns += kNsPerSec;
    sec -= 1;
  }
  auto s = static_cast<std::uint32_t>(sec + kNtpToUnix);  // the era wraps, as on the wire
  // Scales nanoseconds to a fraction of 2^32. For example, 500000000 ns becomes 2^31, that is
  // 0x80000000.
  auto f = static_cast<std::uint32_t>((static_cast<std::uint64_t>(ns) << 32) / kNsPerSec);
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<std::uint8_t>(s >> (24 - 8 * i));
    p[4 + i] = static_cast<std::uint8_t>(f >> (24 - 8 * i));
  }
}

std::int64_t systemNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::optional<SntpFault> sntpFaultNamed(std::string_view name) {
  using enum SntpFault;
  static constexpr std::pair<std::string_view, SntpFault> names[] = {
      {"none", None},         {"silent", Silent},         {"short", Short},
      {"kiss", Kiss},         {"stratum16", Stratum16},   {"leap3", Leap3},
      {"client-mode", ClientMode}, {"zero-transmit", ZeroTransmit}};
  for (const auto& [n, f] : names)
    if (n == name) return f;
  return std::nullopt;
}

SntpResponder::SntpResponder(SntpBehaviour behaviour, const char* address)
    : socket_(io_), behaviour_(std::move(behaviour)) {
  socket_.open(udp::v4());
  socket_.bind({asio::ip::make_address_v4(address), 0});
  port_ = socket_.local_endpoint().port();
  receive();
  // The receive is armed before the thread starts, so run has work and does not return at once.
  thread_ = std::thread([this] { io_.run(); });
}

SntpResponder::~SntpResponder() {
  io_.stop();
  thread_.join();
}

void SntpResponder::set(SntpBehaviour behaviour) {
  std::lock_guard lock(m_);
  behaviour_ = std::move(behaviour);
}

void SntpResponder::receive() {
  socket_.async_receive_from(asio::buffer(buffer_), from_, [this](boost::system::error_code ec, std::size_t n) {
    // An aborted receive ends the loop. Any other error is skipped, and receive is armed again.
    if (ec == asio::error::operation_aborted) return;
    if (!ec) answer(n);
    receive();
  });
}

void SntpResponder::answer(std::size_t size) {
  int count = ++requests_;
  if (onRequest) onRequest(count);
  // The behaviour is copied, so the lock is not held across the sleeps below.
  SntpBehaviour b;
  {
    std::lock_guard lock(m_);
    b = behaviour_;
  }
  using enum SntpFault;
  if (b.fault == Silent) return;
  auto now = [&] { return (b.clock ? b.clock() : systemNs()) + b.offsetMs * 1000000; };
  // The timestamp is taken midway through the delay: 41 ms sleeps 20 before and 21 after.
  std::this_thread::sleep_for(std::chrono::milliseconds(b.delayMs / 2));
  std::int64_t stamp = now();

  std::vector<std::uint8_t> reply(48, 0);
  reply[0] = b.fault == Leap3 ? 0xE4 : b.fault == ClientMode ? 0x23 : 0x24;
  reply[1] = b.fault == Kiss ? 0 : b.fault == Stratum16 ? 16 : 2;
  reply[2] = 6;                                                        // poll
  reply[3] = 0xEC;                                                     // precision about 2^-20 s
  if (b.fault == Kiss) std::copy_n("RATE", 4, reply.begin() + 12);     // the kiss code
  else std::copy_n("\x7f\x00\x00\x01", 4, reply.begin() + 12);
  putStamp(&reply[16], stamp - kNsPerSec);                             // reference time
  // Echoes the client's transmit timestamp as the origin. Shorter requests leave it zero.
  if (size >= 48) std::copy_n(buffer_.begin() + 40, 8, reply.begin() + 24);  // origin = their transmit
  putStamp(&reply[32], stamp);
  if (b.fault != ZeroTransmit) putStamp(&reply[40], stamp);
  // Truncates the reply to 47 bytes after the full reply has been built.
  if (b.fault == Short) reply.resize(47);

  std::this_thread::sleep_for(std::chrono::milliseconds(b.delayMs - b.delayMs / 2));
  boost::system::error_code ec;
  socket_.send_to(asio::buffer(reply), from_, 0, ec);
}

}  // namespace ravik::test
