// Linux network facts: getifaddrs, /proc/net/arp and a netlink route query.
#include "platform/network.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>

namespace ravik::platform {
namespace {

// Uses the same cap as the Windows table, and a larger file yields an empty table, not a partial
// one.
constexpr std::size_t kMaxArpFileBytes = kMaxIpNetTableBytes;

std::optional<unsigned> prefixOf(const sockaddr* mask) {
  if (!mask) return std::nullopt;
  unsigned bits = 0;
  if (mask->sa_family == AF_INET) {
    const auto& m = reinterpret_cast<const sockaddr_in*>(mask)->sin_addr;
    bits = std::popcount(std::uint32_t(m.s_addr));
  } else if (mask->sa_family == AF_INET6) {
    for (std::uint8_t b : reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr.s6_addr) bits += std::popcount(b);
  } else {
    return std::nullopt;
  }
  return bits;
}

// s_addr is in network order, and ntohl turns it into the host-order value address_v4 takes. IPv6
// keeps its scope id, so link-local addresses on different interfaces stay distinct.
std::optional<boost::asio::ip::address> addressOf(const sockaddr* sa) {
  if (!sa) return std::nullopt;
  if (sa->sa_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in*>(sa)->sin_addr;
    return boost::asio::ip::address_v4(ntohl(a.s_addr));
  }
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    boost::asio::ip::address_v6::bytes_type bytes;
    std::memcpy(bytes.data(), in6->sin6_addr.s6_addr, bytes.size());
    return boost::asio::ip::address_v6(bytes, in6->sin6_scope_id);
  }
  return std::nullopt;
}

// Closes the netlink socket on every return path of bestRouteNextHop. It cannot be copied, so the
// descriptor is closed exactly once.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::vector<NetInterface> interfaces() {
  std::vector<NetInterface> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (const ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
    if (!ifa->ifa_name) continue;
    // getifaddrs yields one entry per interface and address; the first names the interface.
    auto it = std::find_if(out.begin(), out.end(), [&](const NetInterface& i) { return i.name == ifa->ifa_name; });
    if (it == out.end()) {
      // The up and loopback flags come from the first entry seen for each name.
      out.push_back(NetInterface{ifa->ifa_name, (ifa->ifa_flags & IFF_UP) != 0, (ifa->ifa_flags & IFF_LOOPBACK) != 0, {}});
      it = std::prev(out.end());
    }
    // Entries whose address is neither IPv4 nor IPv6, such as AF_PACKET, still register the
    // interface but add no address.
    if (auto address = addressOf(ifa->ifa_addr)) it->addresses.push_back({*address, prefixOf(ifa->ifa_netmask)});
  }
  ::freeifaddrs(list);
  return out;
}

NeighbourTable arpTable() {
  std::ifstream file("/proc/net/arp");
  if (!file) return {};
  std::string text;
  char chunk[4096];
  // Reads in 4096-byte chunks. The last, partial read sets failbit, but gcount is still above
  // zero, so its bytes are kept.
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    text.append(chunk, std::size_t(file.gcount()));
    // Once the text exceeds the cap, the whole table is empty.
    if (text.size() > kMaxArpFileBytes) return {};
  }
  return parseProcNetArp(text);
}

std::string bestRouteNextHop(const boost::asio::ip::address_v4& destination) {
  FileDescriptor sock(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (sock.get() < 0) return {};
  // A one-second receive timeout makes recv return an error instead of blocking when no reply
  // comes. That error gives an empty result.
  constexpr timeval kReplyWait{1, 0};
  ::setsockopt(sock.get(), SOL_SOCKET, SO_RCVTIMEO, &kReplyWait, sizeof kReplyWait);

  // The request is a netlink header, an rtmsg and one RTA_DST attribute holding the 4-byte
  // address. rtm_dst_len of 32 asks for the route to that single host.
  struct {
    nlmsghdr header;
    rtmsg route;
    char attributes[RTA_SPACE(4)];
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg)) + RTA_SPACE(4);
  request.header.nlmsg_type = RTM_GETROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = 1;
  request.route.rtm_family = AF_INET;
  request.route.rtm_dst_len = 32;
  auto* dst = reinterpret_cast<rtattr*>(request.attributes);
  dst->rta_type = RTA_DST;
  dst->rta_len = RTA_LENGTH(4);
  const auto bytes = destination.to_bytes();
  std::memcpy(RTA_DATA(dst), bytes.data(), 4);

  // A zeroed sockaddr_nl has nl_pid 0, which addresses the kernel.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(sock.get(), &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0)
    return {};

  // The buffer is aligned so it can be read as nlmsghdr records. Only one recv is made.
  alignas(nlmsghdr) char reply[8192];
  const auto got = ::recv(sock.get(), reply, sizeof reply, 0);
  if (got <= 0) return {};
  auto left = static_cast<unsigned>(got);
  for (auto* msg = reinterpret_cast<nlmsghdr*>(reply); NLMSG_OK(msg, left); msg = NLMSG_NEXT(msg, left)) {
    // Only replies with sequence 1 and type RTM_NEWROUTE count. An NLMSG_ERROR reply is skipped,
    // and the function then returns empty.
    if (msg->nlmsg_seq != request.header.nlmsg_seq || msg->nlmsg_type != RTM_NEWROUTE) continue;
    auto* route = static_cast<rtmsg*>(NLMSG_DATA(msg));
    unsigned attrLeft = RTM_PAYLOAD(msg);
    for (auto* a = RTM_RTA(route); RTA_OK(a, attrLeft); a = RTA_NEXT(a, attrLeft)) {
      // The first 4-byte RTA_GATEWAY attribute is the next hop.
      if (a->rta_type == RTA_GATEWAY && RTA_PAYLOAD(a) == 4) {
        boost::asio::ip::address_v4::bytes_type gw;
        std::memcpy(gw.data(), RTA_DATA(a), 4);
        return boost::asio::ip::address_v4(gw).to_string();
      }
    }
    return {};  // a route without gateway: the destination is on a local network
  }
  return {};
}

}  // namespace ravik::platform
