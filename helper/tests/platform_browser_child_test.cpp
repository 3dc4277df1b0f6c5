// The browser the real helper starts: what it inherits, and that the port is free once the helper ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/helper_process.hpp"
#include "tests/support/raw_http.hpp"

using namespace std::chrono_literals;
using ravik::test::HelperProcess;
using ravik::test::freePort;
using ravik::test::request;
namespace fs = std::filesystem;

namespace {

// Reads the whole file; a missing file gives an empty string, which pid() then turns into 0
// through atoi.
std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A browser stand-in named chromium, first on PATH: it records its arguments and descriptors,
// then stays alive, as a real browser window does after the helper ends.
struct FakeBrowser {
  // Made by mkdtemp; it holds the chromium script and the pid and args files the script writes,
  // and the destructor removes it with all of them.
  fs::path dir;
  FakeBrowser() {
    std::string templ = (fs::temp_directory_path() / "ravik-browser-XXXXXX").string();
    dir = ::mkdtemp(templ.data());
    std::ofstream(dir / "chromium") << "#!/bin/sh\n"
                                       "d=$(dirname \"$0\")\n"
                                       "echo $$ > \"$d/pid\"\n"
                                       "for a in \"$@\"; do echo \"$a\"; done > \"$d/args\"\n"
                                       "exec sleep 30\n";
    fs::permissions(dir / "chromium", fs::perms::owner_all);
  }
  ~FakeBrowser() {
    if (pid() > 0) ::kill(pid(), SIGKILL);
    fs::remove_all(dir);
  }
  pid_t pid() const { return std::atoi(readFile(dir / "pid").c_str()); }
  // True once the stand-in runs as sleep, holding exactly what it got from the helper.
  bool started(std::chrono::milliseconds limit) const {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(20ms)) {
      // The script writes its pid before exec, so once comm reads sleep the exec has happened and
      // the descriptors seen are the ones the browser keeps.
      if (pid() > 0 && readFile("/proc/" + std::to_string(pid()) + "/comm") == "sleep\n") return true;
    }
    return false;
  }
  std::vector<std::string> descriptors() const {
    std::vector<std::string> out;
    std::error_code ec;
    // Errors go into ec, so a process that has already ended yields an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid()) + "/fd", ec))
      out.push_back(entry.path().filename().string() + " -> " + fs::read_symlink(entry.path(), ec).string());
    return out;
  }
  std::string path() const { return dir.string() + ":/usr/bin:/bin"; }
};

TEST(PlatformBrowserChild, InheritsNoSocketAndLeavesThePortFree) {
  FakeBrowser browser;
  const auto port = freePort();
  const auto p = std::to_string(port);
  {
    HelperProcess first({"--port", p, "--gt-port", std::to_string(freePort())}, {.env = {{"PATH", browser.path()}}});
    ASSERT_TRUE(browser.started(10s)) << first.output();
    const auto fds = browser.descriptors();
    // Only the three standard descriptors, each on /dev/null: a listening socket handed on here
    // would keep the port taken after the helper exits.
    EXPECT_EQ(fds, (std::vector<std::string>{"0 -> /dev/null", "1 -> /dev/null", "2 -> /dev/null"}));
    const auto args = readFile(browser.dir / "args");
    EXPECT_TRUE(args.starts_with("--app=http://127.0.0.1:" + p + "/\n--start-fullscreen\n")) << args;

    ASSERT_TRUE(request(port, "POST", "/shutdown"));
    EXPECT_EQ(first.waitExit(5s), 0) << first.output();
  }
  // Signal 0 only tests whether the pid still exists.
  ASSERT_EQ(::kill(browser.pid(), 0), 0) << "the browser stand-in should outlive the helper";

  HelperProcess second({"--no-browser", "--port", p, "--gt-port", std::to_string(freePort())});
  EXPECT_TRUE(second.waitFor("läuft auf http://127.0.0.1:" + p, 10s)) << second.output();
  EXPECT_EQ(second.output().find("belegt"), std::string::npos) << second.output();
  ASSERT_TRUE(request(port, "POST", "/shutdown"));
  EXPECT_EQ(second.waitExit(5s), 0) << second.output();
}

}  // namespace
