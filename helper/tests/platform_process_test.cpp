/*
 * Tests the process and console functions of the platform layer: Windows command-line quoting as a
 * pure function, startDetached on Linux, and onStopRequest. The startDetached test uses a pid-file
 * handshake with waitForChild, in which the child shell writes its pid and then execs sleep, and
 * the test waits for that name before reading the child's descriptors from /proc and checking that
 * the killed child gets reaped. The console test raises three termination signals and expects a
 * single callback that does not run on the main thread.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/console.hpp"
#include "platform/process.hpp"

using namespace ravik::platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

TEST(PlatformProcess, WindowsCommandLineQuoting) {
  struct Case {
    std::vector<std::string> argv;
    std::string line;
  };
  // Arguments without a space, tab or quote stay bare, an empty one becomes a pair of quotes, and
  // a quote inside becomes a backslash and a quote.
  const Case cases[] = {
      {{"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe", "--app=http://127.0.0.1:8738/",
        "--start-fullscreen"},
       "\"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\" --app=http://127.0.0.1:8738/ --start-fullscreen"},
      {{"C:\\x\\b.exe", ""}, "C:\\x\\b.exe \"\""},
      {{"a\"b"}, "\"a\\\"b\""},
      {{"a\\\\\"b"}, "\"a\\\\\\\\\\\"b\""},          // two backslashes before a quote: five and the quote
      {{"C:\\dir with space\\"}, "\"C:\\dir with space\\\\\""},  // a final backslash must not eat the closing quote
      {{"a\\b c"}, "\"a\\b c\""},                     // backslashes elsewhere stay single
      {{"tab\there"}, "\"tab\there\""},
  };
  for (const auto& c : cases) EXPECT_EQ(windowsCommandLine(c.argv), c.line) << c.line;
}

// The descriptors of a running process: number -> target.
std::map<int, std::string> descriptors(pid_t pid) {
  std::map<int, std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    out[std::stoi(entry.path().filename().string())] = fs::read_symlink(entry.path(), ec).string();
  return out;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Waits until the child has written its pid to `pidFile` and become `comm`.
pid_t waitForChild(const fs::path& pidFile, const std::string& comm, std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms)) {
    // atoi of an empty or missing pid file gives 0, so the loop keeps waiting.
    const pid_t pid = std::atoi(readFile(pidFile).c_str());
    // The comm file in /proc ends with a newline.
    if (pid > 0 && readFile("/proc/" + std::to_string(pid) + "/comm") == comm + "\n") return pid;
  }
  // 0 means the child did not show up within the limit.
  return 0;
}

TEST(PlatformProcess, StartedChildKeepsNoDescriptorOfOurs) {
  // The test's pid in the name keeps parallel runs from sharing a directory.
  const fs::path dir = fs::temp_directory_path() / ("ravik-spawn-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // A listening socket that a plain fork and exec would hand on.
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor listener(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  ::fcntl(listener.native_handle(), F_SETFD, 0);

  const auto pidFile = dir / "pid";
  // nullopt means success; with sh -c the first argument after the script becomes $0, which is the
  // pid file path here.
  ASSERT_EQ(startDetached("/bin/sh", {"-c", "echo $$ > \"$0\"; exec sleep 10", pidFile.string()}), std::nullopt);
  const pid_t child = waitForChild(pidFile, "sleep", 5s);
  ASSERT_GT(child, 0);
  const std::map<int, std::string> expected{{0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}};
  EXPECT_EQ(descriptors(child), expected);
  ::kill(child, SIGKILL);
  // The waiting thread reaps it: no zombie stays behind.
  for (int i = 0; i < 100 && fs::exists("/proc/" + std::to_string(child)); ++i) std::this_thread::sleep_for(20ms);
  // A zombie keeps its /proc entry, so the entry disappearing within about 2 s shows that the
  // child was reaped.
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(child)));
  fs::remove_all(dir);
}

TEST(PlatformProcess, StartFailureIsReported) {
  // The error text has to name the program path that failed.
  const auto error = startDetached("/nonexistent/chromium", {"--app=x"});
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("/nonexistent/chromium"), std::string::npos) << *error;
}

TEST(PlatformConsole, SignalsBecomeOneStopOnAnOrdinaryThread) {
  // Static storage lets the capture-less lambda reach these and keeps them alive if the callback
  // runs late.
  static std::atomic<int> calls{0};
  static std::atomic<bool> onMainThread{false};
  static const auto mainThread = std::this_thread::get_id();
  onStopRequest([] {
    onMainThread = std::this_thread::get_id() == mainThread;
    ++calls;
  });
  // Three different signals in a row; only one call is expected, so they must merge into a single
  // stop.
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::raise(sig);
  for (int i = 0; i < 100 && calls == 0; ++i) std::this_thread::sleep_for(10ms);
  // The extra 100 ms gives a second call time to arrive before the count is checked.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(onMainThread);
}

}  // namespace
