/*
 * Runs a command through popen and collects all of its standard output. The status is the exit
 * code, or stays -1 when popen fails or the command does not exit normally.
 */
#include "tests/support/shell.hpp"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace ravik::test {

Shell sh(const std::string& command) {
  Shell r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace ravik::test
