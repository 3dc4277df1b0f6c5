// The neighbour-table readers: a Windows MIB_IPNETTABLE buffer and /proc/net/arp text.
#include <cstdlib>
#include <span>
#include <string_view>

#include "check.hpp"
#include "platform/network.hpp"

using namespace ravik::platform;

namespace {

// Keys are dotted IPv4 addresses as the guard looks them up; `mac` at most `macMost` bytes.
void rows(const NeighbourTable& table, std::size_t most, std::size_t macMost, bool ownKinds) {
  CHECK(table.size() <= most);
  for (const auto& [ip, row] : table) {
    boost::system::error_code ec;
    auto a = boost::asio::ip::make_address_v4(ip, ec);
    CHECK(!ec && a.to_string() == ip);
    CHECK(row.mac.size() <= macMost);
    // /proc/net/arp flags become kinds 1 to 4; the Windows row type passes as the system gave it
    if (ownKinds) CHECK(row.kind >= 1 && row.kind <= 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rows(parseIpNetTable({data, size}), size / 24, 8 * 3 - 1, false);
  rows(parseProcNetArp({reinterpret_cast<const char*>(data), size}), size, size, true);
  return 0;
}
