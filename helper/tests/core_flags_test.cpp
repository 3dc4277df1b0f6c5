#include <gtest/gtest.h>

#include "core/flags.hpp"

using namespace ravik;

TEST(Flags, Table) {
  struct Case {
    std::vector<std::string> args;
    int exit;  // -1 go on, 0 help, 2 bad
    std::int64_t port = 8738;
    bool noBrowser = false;
    bool pskTest = false;
    std::string gtHost = "127.0.0.1";
  };
  // Every port spelling here comes to 9000: 0x2328, 0o21450, 021450, 0b10001100101000 and 9_000
  // with one underscore. A doubled underscore, 09, a value past the 64-bit range, or -port with no
  // value is a bad flag. Parsing stops at the first argument that is not a flag, as "stray" and
  // "--" show, so a later --port=1 is never applied.
  const Case cases[] = {
      {{}, -1},
      {{"-port", "9000"}, -1, 9000},
      {{"--port=9000"}, -1, 9000},
      {{"--port", "0x2328"}, -1, 9000},
      {{"-port=0o21450"}, -1, 9000},
      {{"-port=021450"}, -1, 9000},
      {{"-port=0b10001100101000"}, -1, 9000},
      {{"-port=9_000"}, -1, 9000},
      {{"-port=-1"}, -1, -1},
      {{"-port=9__000"}, 2},
      {{"-port=09"}, 2},
      {{"-port=abc"}, 2},
      {{"-port"}, 2},
      {{"-port=99999999999999999999"}, 2},
      {{"--no-browser"}, -1, 8738, true},
      {{"--no-browser=true", "--psk-test=T"}, -1, 8738, true, true},
      {{"--no-browser=0"}, -1, 8738, false},
      {{"--no-browser=yes"}, 2},
      // a switch takes no separate value: "false" is no flag, so parsing stops there
      {{"--no-browser", "false", "--port=1"}, -1, 8738, true},
      {{"stray", "--port=1"}, -1},
      {{"--", "--port=1"}, -1},
      {{"--gt-host", "10.0.0.2"}, -1, 8738, false, false, "10.0.0.2"},
      {{"-h"}, 0},
      {{"--help"}, 0},
      {{"--port=1", "-help"}, 0},
      {{"--unknown"}, 2},
      {{"---port=1"}, 2},
      {{"-=1"}, 2},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    // The joined arguments label any failure with the row that caused it.
    SCOPED_TRACE(shown);
    auto r = parseFlags(c.args);
    EXPECT_EQ(r.exitStatus, c.exit);
    // Help and errors both print usage, so both are checked for the same lines, and their flag
    // values are not compared.
    if (c.exit != -1) {
      EXPECT_NE(r.output.find("-remote-port int"), std::string::npos);
      EXPECT_NE(r.output.find("HTTP-Port, auf den die Web-App sendet (Standard 8738)"), std::string::npos);
      EXPECT_NE(r.output.find("an den PSKReporter-Testserver senden (report.pskreporter.info:14739)"), std::string::npos);
      continue;
    }
    EXPECT_EQ(r.flags.port, c.port);
    EXPECT_EQ(r.flags.noBrowser, c.noBrowser);
    EXPECT_EQ(r.flags.pskTest, c.pskTest);
    EXPECT_EQ(r.flags.gtHost, c.gtHost);
  }
}
