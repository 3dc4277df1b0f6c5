// SNTP replies of any length and content, read at plausible clock readings; the server list.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "check.hpp"
#include "clock/sntp.hpp"

using namespace ravik::clock;

namespace {

constexpr std::int64_t kNs = 1000000000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // A PC clock anywhere from 1970 to 2200, the answer within 10 s.
  const std::int64_t t1 = in.ConsumeIntegralInRange<std::int64_t>(0, 7'258'118'400 * kNs);
  const std::int64_t t4 = t1 + in.ConsumeIntegralInRange<std::int64_t>(0, 10 * kNs);
  const std::string list = in.ConsumeRandomLengthString(200);
  const auto reply = in.ConsumeRemainingBytes<std::uint8_t>();

  SntpResult r = evaluateReply(reply, t1, t4);
  CHECK(r.sample.has_value() == r.error.empty());
  if (r.sample) {
    CHECK(reply.size() >= kPacketSize && (reply[0] & 7) == 4);
    // The stamps are read within 68 years of the PC clock, so the offset stays within that.
    CHECK(r.sample->offsetNs > -(std::int64_t{1} << 31) * kNs && r.sample->offsetNs < (std::int64_t{1} << 31) * kNs);
  }
  for (const NtpServer& s : parseServerList(list)) {
    CHECK(s.port >= 1);
    CHECK(!s.host.empty() || !s.error.empty());
  }
  return 0;
}
