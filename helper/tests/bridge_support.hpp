// Shared by the bridge tests: fixtures, hex, child programs, UDP receivers on loopback.
#pragma once
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ravik::test {

using Bytes = std::vector<std::uint8_t>;

// Two lowercase hex digits per byte, high nibble first: {0x0a, 0xff} gives "0aff", and an empty
// vector gives an empty string.
inline std::string hexOf(const Bytes& b) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  for (auto c : b) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened reads as an empty string
// instead of failing.
inline std::string readText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// std::getline drops a final empty field, so a trailing separator adds one back: "a\tb\t" gives
// {"a", "b", ""}. An empty input gives no parts at all.
inline std::vector<std::string> splitOn(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  if (!s.empty() && s.back() == sep) parts.emplace_back();
  return parts;
}

// The rows of a fixture table: tab-separated columns, '#' lines left out.
inline std::vector<std::vector<std::string>> tsvRows(const std::string& name) {
  std::vector<std::vector<std::string>> rows;
  // The file lives in the bridge directory under the RAVIK_TEST_DATA path. Empty lines are skipped
  // as well as '#' lines, and a column may be empty.
  for (const auto& line : splitOn(readText(std::string(RAVIK_TEST_DATA) + "/bridge/" + name), '\n'))
    if (!line.empty() && line[0] != '#') rows.push_back(splitOn(line, '\t'));
  return rows;
}

// Runs a shell command; its standard output, and its exit status in `status`.
inline std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  // popen runs the command through the shell. If it cannot start, an empty string comes back and
  // `status` is left as it was.
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int s = pclose(p);
  // A child that was ended by a signal reports -1 instead of an exit code.
  if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

inline std::filesystem::path tempPath(const std::string& name) {
  // The process id in the name keeps test processes running side by side from sharing a file.
  return std::filesystem::temp_directory_path() /
         ("ravik-bridge-" + std::to_string(getpid()) + "-" + name);
}

// A UDP port on loopback that nothing holds at the moment.
inline unsigned short freeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The address was zero-filled, so its port is 0 and the kernel chooses one. getsockname reads
  // that port back before the socket is closed again.
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// A loopback UDP socket that collects every datagram on a thread of its own.
class UdpReceiver {
 public:
  // One received datagram, with the steady-clock time at which the receiving thread stored it.
  struct Datagram {
    Bytes bytes;
    std::chrono::steady_clock::time_point at;
  };

  UdpReceiver() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    // Asks for an 8 MiB (8 << 20 bytes) receive buffer so that bursts wait in the kernel. The
    // kernel may grant less.
    int size = 8 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // The thread starts last, after fd_ and port_ are set, because loop() reads fd_ from its first
    // pass.
    thread_ = std::thread([this] { loop(); });
  }
  ~UdpReceiver() {
    // loop() rechecks stop_ after each poll timeout of at most 50 ms, so join returns within about
    // that time. The socket is closed only once the thread no longer uses it.
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  unsigned short port() const { return port_; }
  // Returns a copy taken under the lock, so callers can read it while the thread keeps appending.
  std::vector<Datagram> all() const {
    std::lock_guard lock(m_);
    return got_;
  }
  std::size_t count() const {
    std::lock_guard lock(m_);
    return got_.size();
  }
  // Waits until at least `n` datagrams arrived.
  bool waitFor(std::size_t n, std::chrono::milliseconds limit) {
    // Checks count() every 10 ms. Returns true as soon as n is reached, at once when n is 0, and
    // false once the limit has passed.
    auto end = std::chrono::steady_clock::now() + limit;
    while (count() < n) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // The kernel's count of datagrams dropped on this socket (/proc/net/udp).
  long drops() const {
    // Each line after the header has the slot, then the local address as hex IP and hex port (port
    // 4739 ends in ":1283"), and the drop count last. Only IPv4 sockets appear in this table, and
    // -1 means the port was not found.
    std::istringstream in(readText("/proc/net/udp"));
    std::string line;
    std::getline(in, line);
    char want[8];
    std::snprintf(want, sizeof want, ":%04X", port_);
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::string slot, local, field;
      f >> slot >> local;
      if (!local.ends_with(want)) continue;
      std::vector<std::string> rest;
      while (f >> field) rest.push_back(field);
      return rest.empty() ? -1 : std::stol(rest.back());
    }
    return -1;
  }

 private:
  void loop() {
    // 65536 bytes holds any UDP payload, so recv never truncates a datagram.
    std::vector<std::uint8_t> buf(65536);
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // A timeout or an error just loops back to check stop_.
      if (poll(&p, 1, 50) <= 0) continue;
      ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
      if (n < 0) continue;
      std::lock_guard lock(m_);
      got_.push_back({Bytes(buf.begin(), buf.begin() + n), std::chrono::steady_clock::now()});
    }
  }

  int fd_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex m_;
  std::vector<Datagram> got_;
  std::thread thread_;
};

// Header fields and sender calls taken from one packet by ipfixSummary.
struct IpfixSummary {
  std::uint32_t seq = 0, rid = 0;
  bool templates = false;
  std::vector<std::string> calls;  // of the sender records, in order
};

// Reads n bytes (at most 4) as a big-endian number: bytes 0x12 0x83 give 4739. at() throws
// std::out_of_range past the end.
inline std::uint32_t beAt(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | b.at(at + i);
  return v;
}

// Reads the header and the sender calls of a PSK Reporter packet, checking the lengths on the way.
inline IpfixSummary ipfixSummary(const Bytes& b) {
  IpfixSummary p;
  // IPFIX message header: version 10 and the total length in the first four bytes, the sequence
  // number at offset 8 and the observation domain at offset 12. Sets start at byte 16.
  EXPECT_EQ(beAt(b, 0, 2), 10u);
  EXPECT_EQ(beAt(b, 2, 2), b.size());
  p.seq = beAt(b, 8, 4);
  p.rid = beAt(b, 12, 4);
  for (std::size_t at = 16; at < b.size();) {
    // Each set header gives its id and its length, and that length includes these four bytes.
    std::uint32_t id = beAt(b, at, 2), len = beAt(b, at + 2, 2);
    EXPECT_EQ(len % 4, 0u);
    // A length below 4 could not move `at` forward, so the walk stops there.
    if (len < 4) break;
    // Set ids 2 and 3 are the IPFIX template and options template sets.
    if (id == 2 || id == 3) p.templates = true;
    if (id == 0x9993) {
      std::size_t r = at + 4, end = at + len;
      while (end - r >= 16) {  // the shortest record; what remains is padding
        std::size_t n = b.at(r);
        // A record starts with the call as a length byte and its text. The next two steps skip two
        // more length-prefixed fields with their fixed-size neighbours. The test's 25-byte record
        // adds up as 1+5+5, 1+4+1 and 1+3+4 when those fields hold 4 and 3 bytes.
        p.calls.emplace_back(b.begin() + r + 1, b.begin() + r + 1 + n);
        r += 1 + n + 5;
        r += 1 + b.at(r) + 1;
        r += 1 + b.at(r) + 4;
      }
    }
    at += len;
  }
  return p;
}

// Raw IPv4 frames (link type 101) holding each payload in a fake UDP header to `port`.
inline void writePcap(const std::filesystem::path& path, const std::vector<Bytes>& payloads, unsigned short port) {
  Bytes out;
  auto le32 = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
  };
  auto le16 = [&out](std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
  };
  auto be16 = [](Bytes& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
  };
  // pcap global header, little-endian: magic, version 2.4, time zone and accuracy 0, snapshot
  // length 65535, link type 101.
  le32(0xA1B2C3D4);
  le16(2);
  le16(4);
  le32(0);
  le32(0);
  le32(65535);
  le32(101);
  // Each frame's timestamp is one second after the previous frame's.
  std::uint32_t second = 1700000000;
  for (const Bytes& p : payloads) {
    // 0x45 means IPv4 with a 20-byte header. The total length 28 + payload counts that header and
    // the 8-byte UDP header, so a 100-byte payload gives 128.
    Bytes ip{0x45, 0};
    be16(ip, std::uint16_t(28 + p.size()));
    ip.insert(ip.end(), {0, 0, 0, 0, 64, 17, 0, 0, 127, 0, 0, 1, 127, 0, 0, 1});
    be16(ip, 40000);
    be16(ip, port);
    // The UDP length is the 8-byte header plus the payload. A zero UDP checksum marks it as not
    // computed.
    be16(ip, std::uint16_t(8 + p.size()));
    be16(ip, 0);
    ip.insert(ip.end(), p.begin(), p.end());
    // Per-frame record header: seconds, microseconds, then the captured length and the original
    // length, both the whole frame.
    le32(second++);
    le32(0);
    le32(std::uint32_t(ip.size()));
    le32(std::uint32_t(ip.size()));
    out.insert(out.end(), ip.begin(), ip.end());
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

// The -e options follow this order, so it is the column order of every line tsharkLines returns.
inline const std::vector<std::string>& tsharkFields() {
  static const std::vector<std::string> f{"cflow.version", "cflow.len", "cflow.sequence", "cflow.od_id",
                                          "cflow.flowset_id", "cflow.flowset_length", "cflow.template_id",
                                          "cflow.template_ipfix_field_pen", "cflow.enterprise_private_entry",
                                          "cflow.abstimestart", "_ws.expert.message"};
  return f;
}

// One line per packet: tshark's IPFIX fields, tab-separated, repeated values joined by '|'.
inline std::vector<std::string> tsharkLines(const std::vector<Bytes>& packets) {
  constexpr unsigned short port = 4739;
  auto pcap = tempPath("ipfix.pcap");
  writePcap(pcap, packets, port);
  // The decode-as option hands UDP port 4739 to tshark's cflow dissector. occurrence=a prints
  // every occurrence of a repeated field, and TZ=UTC fixes how times are printed.
  std::string cmd = "TZ=UTC tshark -r " + pcap.string() + " -d udp.port==" + std::to_string(port) +
                    ",cflow -T fields -E occurrence=a -E aggregator='|'";
  for (const auto& f : tsharkFields()) cmd += " -e " + f;
  // stderr is thrown away. If tshark is missing or fails, the result is just empty.
  auto out = run(cmd + " 2>/dev/null");
  std::filesystem::remove(pcap);
  auto lines = splitOn(out, '\n');
  // The output ends in a newline, which splitOn turns into one empty last entry.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace ravik::test
