// Runs the real helper binary for a test and collects what it prints.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ravik::test {

class HelperProcess {
 public:
  struct Options {
    std::string binary = RAVIK_HELPER_BIN;
    std::map<std::string, std::string> env;  // added to (or replacing in) the test's environment
    bool keepStdinOpen = false;               // else standard input is at its end at once
  };

  HelperProcess(const std::vector<std::string>& args, Options options);
  explicit HelperProcess(const std::vector<std::string>& args) : HelperProcess(args, Options{}) {}
  ~HelperProcess();

  std::string output() const;
  // Waits until the output holds `text`.
  bool waitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The exit status, or nothing when the process still runs after `limit`.
  std::optional<int> waitExit(std::chrono::milliseconds limit);
  void signal(int sig);
  void writeStdin(const std::string& text);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
  std::optional<int> status_;
  // Shared with the reader thread, which may outlive this object while a browser the helper
  // started still holds the pipe.
  struct Output {
    std::mutex m;
    std::condition_variable cv;
    std::string text;
    bool eof = false;
  };
  std::shared_ptr<Output> out;
};

}  // namespace ravik::test
