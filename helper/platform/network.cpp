// Portable readers of the neighbour tables of Windows (IP Helper) and Linux (/proc/net/arp).
#include "platform/network.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <utility>

namespace ravik::platform {
namespace {

// MIB_IPNETTABLE: DWORD dwNumEntries, then MIB_IPNETROW rows of 24 bytes each:
// dwIndex, dwPhysAddrLen, bPhysAddr[8], dwAddr (network order), dwType. Little-endian DWORDs.
constexpr std::size_t kCountBytes = 4;
// Offsets within one 24-byte row, as in the layout above. kPhysMax caps a reported hardware length
// at the 8 bytes the row holds.
constexpr std::size_t kRowBytes = 24;
constexpr std::size_t kPhysLenAt = 4;
constexpr std::size_t kPhysAt = 8;
constexpr std::size_t kPhysMax = 8;
constexpr std::size_t kAddrAt = 16;
constexpr std::size_t kTypeAt = 20;

// Builds the value from explicit shifts, so the result is the same whatever the host's byte order.
std::uint32_t readLe32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

std::string dotted(const std::uint8_t* p) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", p[0], p[1], p[2], p[3]);
  return text;
}

// /proc/net/arp flags (linux/if_arp.h)
constexpr unsigned kAtfComplete = 0x02;
constexpr unsigned kAtfPermanent = 0x04;

// Splits on spaces and tabs and drops empty fields, so each padded column of /proc/net/arp yields
// one field.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace

// Lowercase hex bytes joined by colons: {0xAA, 0x0B} gives "aa:0b", and an empty span gives "".
std::string formatMac(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t b : bytes) {
    char part[4];
    std::snprintf(part, sizeof part, out.empty() ? "%02x" : ":%02x", b);
    out += part;
  }
  return out;
}

NeighbourTable parseIpNetTable(std::span<const std::uint8_t> buffer) {
  NeighbourTable table;
  // A buffer too short to hold the count, or larger than the cap, gives an empty table.
  if (buffer.size() < kCountBytes || buffer.size() > kMaxIpNetTableBytes) return table;
  const std::uint32_t count = readLe32(buffer.data());
  std::size_t at = kCountBytes;
  // The loop stops at the declared count or at the first row that would run past the buffer,
  // whichever comes first. A count of 1000 with room for 2 rows reads 2 rows.
  for (std::uint32_t n = 0; n < count && buffer.size() - at >= kRowBytes; ++n, at += kRowBytes) {
    const std::uint8_t* row = buffer.data() + at;
    const std::size_t len = std::min<std::size_t>(readLe32(row + kPhysLenAt), kPhysMax);
    // A later row for the same address overwrites an earlier one.
    table[dotted(row + kAddrAt)] = arpRow{formatMac({row + kPhysAt, len}), readLe32(row + kTypeAt)};
  }
  return table;
}

NeighbourTable parseProcNetArp(std::string_view text) {
  // IP address  HW type  Flags  HW address  Mask  Device; the first line is the heading.
  NeighbourTable table;
  bool heading = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // The heading is skipped by its position as the first line, not by its content.
    if (std::exchange(heading, false)) continue;
    const auto f = fields(line);
    // Lines with fewer than three fields, or whose first field is not an IPv4 address, are
    // skipped.
    if (f.size() < 3) continue;
    boost::system::error_code ec;
    const auto ip = boost::asio::ip::make_address_v4(std::string(f[0]), ec);
    if (ec) continue;
    std::string_view flagText = f[2];
    // The flags are hex with an optional 0x prefix. "0x2" gives 2, which maps below to kind 3
    // (dynamic). Text that does not parse completely skips the line.
    if (flagText.starts_with("0x") || flagText.starts_with("0X")) flagText.remove_prefix(2);
    unsigned flags = 0;
    const auto [ptr, err] = std::from_chars(flagText.data(), flagText.data() + flagText.size(), flags, 16);
    if (err != std::errc{} || ptr != flagText.data() + flagText.size()) continue;
    // Permanent takes precedence over complete, so flags 0x6 give 4. Flags of 0 give 2, and other
    // bits without either flag give 1.
    std::uint32_t kind = 1;
    if (flags & kAtfPermanent) kind = 4;
    else if (flags & kAtfComplete) kind = 3;
    else if (flags == 0) kind = 2;
    // A missing hardware-address column leaves the MAC empty. A present one is lowercased to match
    // formatMac's output.
    std::string mac = f.size() > 3 ? std::string(f[3]) : std::string();
    for (char& c : mac) c = char(std::tolower(static_cast<unsigned char>(c)));
    table[ip.to_string()] = arpRow{std::move(mac), kind};
  }
  return table;
}

}  // namespace ravik::platform
