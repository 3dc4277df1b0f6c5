#include "tests/support/helper_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace ravik::test {

HelperProcess::HelperProcess(const std::vector<std::string>& args, Options options) {
  int outPipe[2], inPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, outPipe[1], 2);
  posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);

  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : options.env) env[k] = v;
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{options.binary};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int rc = posix_spawn(&pid_, options.binary.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(outPipe[1]);
  close(inPipe[0]);
  if (rc != 0) throw std::runtime_error(std::string("spawn: ") + std::strerror(rc));
  out_ = outPipe[0];
  in_ = inPipe[1];
  if (!options.keepStdinOpen) {
    close(in_);
    in_ = -1;
  }
  out = std::make_shared<Output>();
  std::thread([o = out, fd = out_] {
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      std::lock_guard lock(o->m);
      if (n <= 0) {
        o->eof = true;
        o->cv.notify_all();
        break;
      }
      o->text.append(buf, static_cast<std::size_t>(n));
      o->cv.notify_all();
    }
    ::close(fd);
  }).detach();
}

HelperProcess::~HelperProcess() {
  if (!status_) {
    ::kill(pid_, SIGKILL);
    waitExit(std::chrono::seconds(5));
  }
  if (in_ >= 0) close(in_);
}

std::string HelperProcess::output() const {
  std::lock_guard lock(out->m);
  return out->text;
}

bool HelperProcess::waitFor(const std::string& text, std::chrono::milliseconds limit) {
  std::unique_lock lock(out->m);
  return out->cv.wait_for(lock, limit, [&] { return out->text.find(text) != std::string::npos; });
}

std::optional<int> HelperProcess::waitExit(std::chrono::milliseconds limit) {
  if (status_) return status_;
  auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      // Let the reader take the last lines (a browser the helper started may keep the pipe open).
      std::unique_lock lock(out->m);
      out->cv.wait_for(lock, std::chrono::milliseconds(300), [this] { return out->eof; });
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

void HelperProcess::signal(int sig) { ::kill(pid_, sig); }

void HelperProcess::writeStdin(const std::string& text) {
  if (in_ >= 0 && ::write(in_, text.data(), text.size()) < 0) throw std::runtime_error("stdin");
}

}  // namespace ravik::test
