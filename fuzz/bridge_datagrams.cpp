// The spot bridge fed arbitrary /status and /spots members: every WSJT-X datagram and IPFIX
// packet it sends is read back field by field and must hold the clamped values and size limits.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "bridge/psk.hpp"
#include "bridge/spot_bridge.hpp"
#include "bridge/text.hpp"
#include "bridge/wsjtx.hpp"
#include "check.hpp"
#include "json/rules.hpp"

using namespace ravik;
using namespace ravik::bridge;
using json::Value;

namespace {

// Milliseconds per day. Decode times are compared modulo this value.
constexpr std::int64_t kDayMs = 86400000;
constexpr std::size_t kMaxUdpPayload = 1472;  // one Ethernet frame, unfragmented

// Holds only when validUtf8 gives s back unchanged.
bool validUtf8Text(std::string_view s) { return validUtf8(s) == s; }

// A reader after WSJT-X's NetworkMessage layout; every read past the end fails the run.
struct Reader {
  // A reference to the datagram, so a Reader must not outlive the bytes it reads.
  const Bytes& b;
  std::size_t at = 0;
  const std::uint8_t* take(std::size_t n) {
    // The check is written as a subtraction so it cannot overflow; at never passes b.size().
    CHECK(b.size() - at >= n);
    at += n;
    return b.data() + at - n;
  }
  std::uint8_t u8() { return *take(1); }
  bool boolean() {
    auto v = u8();
    CHECK(v <= 1);
    return v == 1;
  }
  std::uint32_t u32() {
    auto p = take(4);
    // The four bytes are read big-endian, most significant first.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
  }
  std::uint64_t u64() {
    std::uint64_t hi = u32();
    return hi << 32 | u32();
  }
  std::string utf8() {
    // Each string is a 32-bit length followed by that many bytes, which must be valid UTF-8.
    auto n = u32();
    auto p = take(n);
    std::string s(reinterpret_cast<const char*>(p), n);
    CHECK(validUtf8Text(s));
    return s;
  }
};

// The fields of a type-2 datagram that are compared with the spot that produced it.
struct Decode {
  std::uint32_t time;
  std::int32_t snr;
  double dt;
  std::uint32_t df;
  std::string mode, message;
};

// Reads one datagram; the decode fields when it is a decode.
std::optional<Decode> readDatagram(const Bytes& b) {
  CHECK(b.size() <= kMaxUdpPayload);
  Reader r{b};
  // Every datagram begins with the magic number, schema 2, a type and the bridge's own id.
  CHECK(r.u32() == kWsjtxMagic);
  CHECK(r.u32() == 2);
  const auto type = r.u32();
  CHECK(r.utf8() == kWsjtxId);
  std::optional<Decode> out;
  // For type 1, most fields are skipped. The checks are that the mode appears twice and is the
  // same both times, the call is at most 48 bytes, the grid has 0, 4 or 6 bytes, and one later
  // value is 7500 for FT4 and 15000 otherwise.
  if (type == 1) {
    r.u64();
    std::string mode = r.utf8();
    CHECK(mode == "FT8" || mode == "FT4");
    r.utf8(), r.utf8();
    CHECK(r.utf8() == mode);
    r.boolean(), r.boolean(), r.boolean();
    r.u32(), r.u32();
    CHECK(r.utf8().size() <= 12 * 4);  // call: at most 12 characters
    std::string grid = r.utf8();
    CHECK(grid.empty() || grid.size() == 4 || grid.size() == 6);
    r.utf8();
    r.boolean();
    r.utf8();
    r.boolean();
    r.u8();
    r.u32();
    CHECK(r.u32() == (mode == "FT4" ? 7500u : 15000u));
    r.utf8(), r.utf8();
  } else {
    // Any other type must be 2, a decode. Its leading boolean must be true.
    CHECK(type == 2);
    CHECK(r.boolean());
    Decode d;
    d.time = r.u32();
    d.snr = static_cast<std::int32_t>(r.u32());
    // dt is kept as raw bits, so the later check compares bit patterns rather than values.
    d.dt = std::bit_cast<double>(r.u64());
    d.df = r.u32();
    d.mode = r.utf8();
    d.message = r.utf8();
    r.boolean(), r.boolean();
    out = d;
  }
  // No bytes may follow the last field.
  CHECK(r.at == b.size());
  return out;
}

// IPFIX: header, then sets whose lengths add up; every text a length byte and ASCII.
std::size_t readIpfix(const Bytes& b) {
  CHECK(b.size() <= kMaxUdpPayload);
  auto be16 = [&b](std::size_t at) { return std::size_t(b[at]) << 8 | b[at + 1]; };
  CHECK(b.size() >= 16 && be16(0) == 10 && be16(2) == b.size());
  std::size_t at = 16, records = 0;
  while (at < b.size()) {
    CHECK(b.size() - at >= 4);
    const std::size_t id = be16(at), len = be16(at + 2);
    CHECK(len >= 4 && len % 4 == 0 && len <= b.size() - at);
    const std::size_t end = at + len;
    std::size_t p = at + 4;
    // Each text is a length byte, then that many bytes below 0x80, all inside the current set.
    auto text = [&](std::size_t maxLen) {
      CHECK(p < end);
      std::size_t n = b[p++];
      CHECK(n <= maxLen && n <= end - p);
      for (std::size_t i = 0; i < n; ++i) CHECK(b[p + i] < 0x80);  // ASCII, "?" for the rest
      p += n;
    };
    // A receiver set holds exactly three texts.
    if (id == kRxTemplate) {
      text(254), text(254), text(254);
    } else if (id == kTxTemplate) {
      // Records continue until the end of the set or a zero byte. Each record is a text, 5 bytes,
      // a text, a byte equal to 1, a text and 4 bytes.
      while (p < end && b[p] != 0) {  // a record starts with its call's length, never 0
        text(254);
        CHECK(end - p >= 5);
        p += 5;  // frequency, SNR
        text(254);
        CHECK(p < end && b[p] == 1);
        ++p;
        text(254);
        CHECK(end - p >= 4);
        p += 4;
        ++records;
      }
    } else {
      // Sets with id 2 or 3 are skipped whole. Any other id fails the run.
      CHECK(id == 2 || id == 3);
      p = end;
    }
    while (p < end) CHECK(b[p++] == 0);  // padding
    at = end;
  }
  return records;
}

// Gives a value of any JSON kind, or one of the usual texts (case 6 only). This makes the bridge
// meet wrong types, unparsed number text and extreme numbers in every member.
Value anyValue(FuzzedDataProvider& in, std::initializer_list<const char*> usual) {
  switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0:
      return nullptr;
    case 1:
      return in.ConsumeBool();
    case 2:
      return json::NumText{in.ConsumeRandomLengthString(24)};
    case 3:
      return in.ConsumeRandomLengthString(40);
    case 4:
      return in.ConsumeFloatingPoint<double>();
    case 5:
      return in.ConsumeIntegral<std::int64_t>();
    default:
      return *(usual.begin() + in.ConsumeIntegralInRange<std::size_t>(0, usual.size() - 1));
  }
}

}  // namespace

// The bridge's log lines are discarded so they don't flood the fuzzer's output.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::freopen("/dev/null", "w", stdout);  // the bridge's log lines
  return 0;
}

// Feeds the bridge a stream of request bodies while a fake clock advances. Every WSJT-X datagram
// and IPFIX packet the bridge sends is captured, then read back and checked against the spots that
// were sent.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // The clock starts at 1.7e9 and advances by 0 to 400 after each body.
  double clock = 1.7e9;
  std::vector<Bytes> gt, psk;
  PskReporter::Options po;
  po.endpoint = {"127.0.0.1", 4739, ""};
  po.now = [&clock] { return clock; };
  // Each packet is stored instead of sent, and an empty string is returned.
  po.send = [&psk](const Endpoint&, std::span<const std::uint8_t> p) {
    psk.emplace_back(p.begin(), p.end());
    return std::string();
  };
  SpotBridge::Options o;
  o.gtHost = "127.0.0.1";
  o.gtPort = 2237;
  o.now = po.now;
  o.send = [&gt](std::span<const std::uint8_t> d) {
    gt.emplace_back(d.begin(), d.end());
    return std::string();
  };
  o.psk = std::make_unique<PskReporter>(std::move(po));
  SpotBridge bridge(std::move(o));
  RankedMutex mu{kServerLockRank};

  std::vector<json::Object> sent;
  std::size_t queued = 0;
  while (in.remaining_bytes() > 0) {
    // Every body turns on gt, psk and cat. Its station and spot members come from anyValue.
    json::Object body{{"gt", true}, {"psk", true}, {"cat", true}};
    body["call"] = anyValue(in, {"DL1ABC", " dk9xy ", "W1AW/P", "ÄÖÜ"});
    body["grid"] = anyValue(in, {"JO62qm", "jo62", "FN42", "ZZ99"});
    body["mode"] = anyValue(in, {"FT8", "ft4", "FT4"});
    body["dial"] = anyValue(in, {"14074000", "7074000", "-5"});
    body["decoding"] = anyValue(in, {"1"});
    json::Array spots;
    const int n = in.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < n; ++i) {
      json::Object spot;
      spot["msg"] = anyValue(in, {"CQ DL1ABC JO62", "DK9XY W1AW FN42", "CQ DX K1ABC/P FN42", "W1AW DL1ABC -12"});
      spot["ms"] = anyValue(in, {"41415000", "-1", "9e18"});
      spot["snr"] = anyValue(in, {"-12", "1e12", "-1e12"});
      spot["dt"] = anyValue(in, {"0.3", "-1e308"});
      spot["df"] = anyValue(in, {"1234", "-5", "5e9"});
      spot["slot"] = anyValue(in, {"1700000000", "-1", "5e9"});
      // Spots are recorded in sending order; decodes are matched to them in the same order below.
      sent.push_back(spot);
      spots.push_back(std::move(spot));
    }
    body["spots"] = std::move(spots);
    std::lock_guard lock(mu);
    // queued adds up what spots() returns. It is later compared with the number of IPFIX records.
    queued += std::size_t(bridge.spots(body));
    clock += in.ConsumeIntegralInRange(0, 400);
  }
  // Called once with true after all bodies, before the IPFIX packets are counted.
  bridge.uploader().tick(true);

  std::size_t decodes = 0;
  // Each decode datagram is matched to the next spot sent. Together with the final count check,
  // every spot yields exactly one decode.
  for (const Bytes& d : gt) {
    auto got = readDatagram(d);
    if (!got) continue;
    CHECK(decodes < sent.size());
    const json::Object& spot = sent[decodes++];
    auto num = [&spot](const char* key) { return json::num(json::member(spot, key), 0); };
    // The expected values are ms and df truncated and snr rounded to nearest. A member that is
    // missing or not a number reads as num's fallback, 0.
    const double ms = std::trunc(num("ms")), snr = std::nearbyint(num("snr")), df = std::trunc(num("df"));
    CHECK(got->time < kDayMs);
    // Time is checked only when |ms| < 9e15, where the int64 conversion holds. The double modulo
    // maps negatives into range: ms -1 gives (-1 + 86400000) % 86400000 = 86399999.
    if (std::fabs(ms) < 9e15) CHECK(got->time == ((std::int64_t(ms) % kDayMs) + kDayMs) % kDayMs);
    // SNR clamps to the int32 range; 1e12 must arrive as INT32_MAX.
    CHECK(snr >= INT32_MAX ? got->snr == INT32_MAX : snr <= INT32_MIN ? got->snr == INT32_MIN : got->snr == snr);
    CHECK(std::bit_cast<std::uint64_t>(got->dt) == std::bit_cast<std::uint64_t>(num("dt")));
    // df clamps to 0 through 4294967295. For example, -5 gives 0 and 5e9 gives 4294967295.
    CHECK(df >= 4294967295.0 ? got->df == 4294967295u : df > 0 ? got->df == df : got->df == 0);
    CHECK(got->mode == "~" || got->mode == "+");
    CHECK(got->message.size() <= kMaxMessageBytes && got->message == spotMessage(spot));
  }
  CHECK(decodes == sent.size());

  std::size_t records = 0;
  for (const Bytes& p : psk) records += readIpfix(p);
  // Transmitter records appear only when both call and grid are non-empty. In that case, each
  // queued spot appears exactly once.
  const bool station = !bridge.status().Call.empty() && !bridge.status().Grid.empty();
  CHECK(records == (station ? queued : 0));
  return 0;
}
