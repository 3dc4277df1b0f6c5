// The helper's command line: one or two dashes, "--flag value" or "--flag=value", switches alone
// or with "=truth"; parsing stops at the first argument that is not a flag.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ravik {

struct Flags {
  std::int64_t port = 8738;
  std::string gtHost = "127.0.0.1";
  std::int64_t gtPort = 2237;
  bool pskTest = false;
  std::int64_t pskInterval = 300;
  bool noBrowser = false;
  std::int64_t remotePort = 8739;
};

struct FlagsResult {
  Flags flags;
  int exitStatus = -1;  // -1: go on; 0 after help; 2 after a bad flag
  std::string output;   // the error and/or usage list to print
};

FlagsResult parseFlags(const std::vector<std::string>& args);

// Decimal, or 0x/0o/0b (or a leading 0 for octal), with an optional sign and digit-separating "_".
bool parseInteger(std::string_view text, std::int64_t& out);

}  // namespace ravik
