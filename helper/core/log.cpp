/*
 * Writes time-stamped lines to standard output under one mutex, prompts for Enter, and ends the
 * process on fatal start-up errors.
 */
#include "core/log.hpp"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace ravik {

namespace {
std::mutex logMutex;
}

void log(std::string_view text) {
  std::lock_guard lock(logMutex);  // also guards std::localtime's shared result
  std::time_t now = std::time(nullptr);
  // The preset text remains if localtime fails, so every line still starts with a time field.
  char stamp[16] = "00:00:00 ";
  if (const std::tm* local = std::localtime(&now)) std::strftime(stamp, sizeof stamp, "%H:%M:%S ", local);
  std::string line = stamp;
  line.append(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void waitEnter() {
  {
    std::lock_guard lock(logMutex);
    std::fputs("\nWeiter mit der Eingabetaste \xE2\x80\xA6", stdout);
    std::fflush(stdout);
  }
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
}

void fail(std::string_view text) {
  log(text);
  waitEnter();
  std::fflush(stdout);
  // _Exit skips destructors, so nothing else runs after the flush.
  std::_Exit(1);
}

}  // namespace ravik
