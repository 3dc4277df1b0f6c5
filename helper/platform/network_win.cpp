// Windows network facts through IP Helper.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <cstring>

#include "platform/network.hpp"
#include "platform/utf16_win.hpp"

namespace ravik::platform {
namespace {

// parseIpNetTable reads the published layout byte by byte; it must be this header's layout.
static_assert(sizeof(MIB_IPNETROW) == 24 && offsetof(MIB_IPNETROW, dwAddr) == 16 &&
              offsetof(MIB_IPNETROW, dwType) == 20 && offsetof(MIB_IPNETTABLE, table) == 4);

// Sets the starting buffer size and the number of attempts. Each ERROR_BUFFER_OVERFLOW writes the
// needed size into size, and the loop retries with it up to four times.
constexpr ULONG kFirstAdapterBuffer = 15'000;
constexpr int kAdapterTries = 4;

std::optional<boost::asio::ip::address> addressOf(const SOCKADDR* sa) {
  if (!sa) return std::nullopt;
  if (sa->sa_family == AF_INET) {
    boost::asio::ip::address_v4::bytes_type bytes;
    std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, 4);
    return boost::asio::ip::address_v4(bytes);
  }
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    boost::asio::ip::address_v6::bytes_type bytes;
    std::memcpy(bytes.data(), &in6->sin6_addr, bytes.size());
    return boost::asio::ip::address_v6(bytes, in6->sin6_scope_id);
  }
  return std::nullopt;
}

}  // namespace

std::vector<NetInterface> interfaces() {
  std::vector<NetInterface> out;
  ULONG size = kFirstAdapterBuffer;
  std::vector<std::uint64_t> buffer;  // 8-byte alignment for the adapter records
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int i = 0; i < kAdapterTries && result == ERROR_BUFFER_OVERFLOW; ++i) {
    // Rounds up to whole 8-byte words plus one and reports that capacity back. For example, 15000
    // bytes gives 1876 words, which is 15008 bytes.
    buffer.assign(size / sizeof(std::uint64_t) + 1, 0);
    size = ULONG(buffer.size() * sizeof(std::uint64_t));
    result = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                  nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  // Still overflowing after four tries, or any other error, gives an empty list.
  if (result != NO_ERROR) return out;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
    NetInterface item;
    // FriendlyName is UTF-16 and is narrowed. If it is absent, AdapterName is used, and then "".
    item.name = a->FriendlyName ? narrow(a->FriendlyName) : std::string(a->AdapterName ? a->AdapterName : "");
    item.up = a->OperStatus == IfOperStatusUp;
    item.loopback = a->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      // OnLinkPrefixLength is always passed, so every address here has a prefix length.
      if (auto address = addressOf(u->Address.lpSockaddr)) item.addresses.push_back({*address, u->OnLinkPrefixLength});
    }
    out.push_back(std::move(item));
  }
  return out;
}

NeighbourTable arpTable() {
  ULONG size = 0;
  // This first call, with no buffer, only asks for the needed size.
  GetIpNetTable(nullptr, &size, FALSE);
  if (size == 0 || size > kMaxIpNetTableBytes) return {};
  // The buffer is rounded up to whole DWORDs for alignment, but the parser sees exactly size
  // bytes. If the second call does not return NO_ERROR, the result is empty.
  std::vector<std::uint32_t> buffer(size / sizeof(std::uint32_t) + 1);
  ULONG given = size;
  if (GetIpNetTable(reinterpret_cast<MIB_IPNETTABLE*>(buffer.data()), &given, FALSE) != NO_ERROR) return {};
  return parseIpNetTable({reinterpret_cast<const std::uint8_t*>(buffer.data()), size});
}

std::string bestRouteNextHop(const boost::asio::ip::address_v4& destination) {
  const auto bytes = destination.to_bytes();
  // to_bytes yields network order, and the bytes are copied unchanged into the DWORD that
  // GetBestRoute takes.
  DWORD target;  // network byte order, as the bytes stand
  std::memcpy(&target, bytes.data(), 4);
  MIB_IPFORWARDROW row{};
  if (GetBestRoute(target, 0, &row) != NO_ERROR) return {};
  // A direct route reaches the destination on a local network: there is no gateway.
  if (row.dwForwardType == MIB_IPROUTE_TYPE_DIRECT || row.dwForwardNextHop == 0) return {};
  boost::asio::ip::address_v4::bytes_type hop;
  // dwForwardNextHop is in network order, so its bytes copied one by one form the address
  // directly.
  std::memcpy(hop.data(), &row.dwForwardNextHop, 4);
  return boost::asio::ip::address_v4(hop).to_string();
}

}  // namespace ravik::platform
