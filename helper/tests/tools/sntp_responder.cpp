// The SNTP stand-in as a program for the browser tests: prints its port, then one line per
// request ("request N"), and ends when its standard input closes.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/support/sntp_responder.hpp"

int main(int argc, char** argv) {
  ravik::test::SntpBehaviour b;
  for (int i = 1; i < argc; i += 2) {
    std::string flag = argv[i];
    std::string value = i + 1 < argc ? argv[i + 1] : "";
    if (flag == "--offset-ms") {
      b.offsetMs = std::stoll(value);
    } else if (flag == "--delay-ms") {
      b.delayMs = std::stoi(value);
    } else if (auto fault = ravik::test::sntpFaultNamed(value); flag == "--fault" && fault) {
      b.fault = *fault;
    } else {
      std::fprintf(stderr,
                   "Usage: sntp_responder [--offset-ms N] [--delay-ms N] [--fault NAME]\n"
                   "Example: sntp_responder --offset-ms -1200 --delay-ms 40\n");
      return 2;
    }
  }
  ravik::test::SntpResponder responder(b);
  responder.onRequest = [](int n) {
    std::printf("request %d\n", n);
    std::fflush(stdout);
  };
  std::printf("%u\n", responder.port());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
