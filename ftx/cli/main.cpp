// ftx: command-line front end of the FT8/FT4 codec.
#include <cstdio>
#include <cstring>

#include "commands.hpp"

namespace {

int usage() {
  std::fputs(
      "Usage: ftx encode [--ft4] [--wav OUT [--hz F] [--rate R] [--snr DB --seed N]] MESSAGE\n"
      "       ftx decode [--ft4] [--no-subtract] FILE.wav...\n"
      "Example: ftx encode --wav t.wav \"CQ K1ABC FN42\"\n",
      stderr);
  return 2;
}

}  // namespace

// argv[1] chooses the sub-command, which receives only the arguments after its name. A missing or
// unknown command prints usage and exits with 2.
int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (std::strcmp(argv[1], "encode") == 0) return ftx::run_encode(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "decode") == 0) return ftx::run_decode(argc - 2, argv + 2);
  return usage();
}
