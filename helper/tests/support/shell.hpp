// Runs a shell command for a test and collects its standard output.
#pragma once
#include <string>

namespace ravik::test {

struct Shell {
  int status = -1;
  std::string out;
};

Shell sh(const std::string& command);

}  // namespace ravik::test
