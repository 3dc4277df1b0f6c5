// The clock check against a real NTP server: chronyd on a loopback port, its clock shifted by
// libfaketime, once by seconds and once to a minute past the 2036 era wrap.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "clock/clock_check.hpp"
#include "tests/support/helper_process.hpp"
#include "tests/support/raw_http.hpp"

using namespace ravik;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kChronyd = "/usr/sbin/chronyd";
constexpr auto kReadyLimit = 15s;

std::string libFaketime() {
  for (const char* p : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                        "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1"})
    if (fs::exists(p)) return p;
  return "";
}

// chronyd serving its own (shifted) clock, nothing else: no system files, no control port.
class Chrony {
 public:
  explicit Chrony(std::int64_t shiftSeconds) : port_(test::freePort()) {
    char tmpl[] = "/tmp/ravik-chrony-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    fs::path conf = dir_ / "chrony.conf";
    std::ofstream(conf) << "port " << port_ << "\nbindaddress 127.0.0.1\nlocal stratum 10\nallow 127.0.0.1\n"
                        << "cmdport 0\npidfile " << (dir_ / "chronyd.pid").string() << "\n";
    // Preloaded directly, not through the faketime wrapper, so that the process we stop is chronyd.
    test::HelperProcess::Options o;
    o.binary = kChronyd;
    o.env = {{"LD_PRELOAD", libFaketime()}, {"FAKETIME", (shiftSeconds < 0 ? "" : "+") + std::to_string(shiftSeconds)}};
    std::vector<std::string> args{"-x", "-d", "-f", conf.string()};
    if (::geteuid() == 0) args.insert(args.end(), {"-u", "root"});
    else args.push_back("-U");
    proc_ = std::make_unique<test::HelperProcess>(args, o);
  }
  ~Chrony() {
    proc_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string entry() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string output() const { return proc_->output(); }

 private:
  unsigned short port_;
  fs::path dir_;
  std::unique_ptr<test::HelperProcess> proc_;
};

TEST(ClockChrony, OffsetAgainstAShiftedServer) {
  ASSERT_TRUE(fs::exists(kChronyd) && !libFaketime().empty()) << "needs the Debian packages chrony and faketime";
  const std::int64_t now = clock::systemWallNs() / 1'000'000'000;
  const std::int64_t pastWrap = 2085978496 + 60;  // 2036-02-07 06:29:16 UTC
  struct Case {
    const char* name;
    std::int64_t serverShift;  // seconds, chronyd under libfaketime
    std::int64_t pcShift;      // seconds, the helper's wall clock
  };
  const Case cases[] = {
      {"server 3 s ahead", 3, 0},
      {"server 3 s behind", -3, 0},
      {"both a minute past the era wrap", pastWrap - now, pastWrap - now},
  };
  for (const auto& c : cases) {
    Chrony chrony(c.serverShift);
    clock::WallClock wall = [shift = c.pcShift] { return clock::systemWallNs() + shift * 1'000'000'000; };
    auto server = clock::parseServerList(chrony.entry()).at(0);
    // chronyd needs a moment before it listens; it serves its local clock as soon as it does.
    clock::SntpResult r;
    auto until = std::chrono::steady_clock::now() + kReadyLimit;
    while (!(r = clock::sntpOffset(server, wall, {})).sample && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(r.sample) << c.name << ": " << r.error << "\n" << chrony.output();
    clock::ClockCheck check({{server}, wall});
    auto reply = check.check();
    auto* offset = json::member(reply, "offset_ms").as<std::int64_t>();
    ASSERT_TRUE(offset) << c.name << ": " << json::serialize(reply);
    EXPECT_NEAR(*offset, (c.serverShift - c.pcShift) * 1000, 50) << c.name;
  }
}

}  // namespace
