// Linux console: a terminal title escape, and SIGINT/SIGTERM/SIGHUP turned into a stop request.
#include "platform/console.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace ravik::platform {
namespace {

int stopPipe[2] = {-1, -1};

void onSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] auto n = ::write(stopPipe[1], &byte, 1);  // async-signal-safe; a full pipe is fine
  errno = saved;
}

}  // namespace

void prepareConsole() {
  // A vanished reader of stdout (a closed pipe) must not kill the helper: the log never fails visibly.
  ::signal(SIGPIPE, SIG_IGN);
}

void setConsoleTitle(std::string_view title) {
  if (!::isatty(STDOUT_FILENO)) return;  // the escape would be garbage in a pipe or file
  std::string text = "\033]0;";
  for (char c : title)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) text += c;
  text += '\a';
  [[maybe_unused]] auto n = ::write(STDOUT_FILENO, text.data(), text.size());
}

void minimizeConsole() {
  // A terminal emulator belongs to the user; the helper leaves it alone.
}

void onStopRequest(std::function<void()> onStop) {
  if (stopPipe[0] >= 0) return;
  if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  ::fcntl(stopPipe[0], F_SETFL, 0);  // the reader blocks; the writer in the handler never does
  // The handler only writes a byte; the stop itself runs on this ordinary thread.
  std::thread([fd = stopPipe[0], onStop = std::move(onStop)] {
    char byte;
    for (;;) {
      const auto n = ::read(fd, &byte, 1);
      if (n == 1) break;
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    onStop();
    // Later signals are drained so the handler's pipe never fills.
    while (::read(fd, &byte, 1) > 0 || errno == EINTR) {
    }
  }).detach();
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace ravik::platform
