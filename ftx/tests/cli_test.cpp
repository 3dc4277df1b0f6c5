/*
 * Runs the built encoder tool through the shell and checks its exit codes. It also checks the
 * size, header and silence layout of the WAV the tool writes, and that two runs with the same
 * noise seed give byte-identical files.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace ftx {
namespace {

// The command-line tool refuses what it cannot send and writes the cycle's WAV.
TEST(EncodeCli, RefusesAlteredTextsAndWritesTheCycle) {
  const std::string cli = FTX_CLI_PATH;
  auto run = [&](const std::string& args) {
    const int st = std::system((cli + " encode " + args + " >/dev/null 2>&1").c_str());
    // std::system returns a wait status; only a normal exit yields the tool's code, anything else
    // gives -1.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  };
  EXPECT_EQ(run("'CQ PJ4/K1ABC FN42'"), 1);
  EXPECT_EQ(run("--bogus 'CQ K1ABC FN42'"), 2);
  const std::string wav = testing::TempDir() + "ftx_cli_test.wav";
  ASSERT_EQ(run("--ft4 --wav " + wav + " --rate 48000 --hz 1000 'CQ K1ABC FN42'"), 0);
  std::ifstream f(wav, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
  // A 44-byte header plus one 16-bit sample per frame over the 7.5-s cycle: 44 + 2 * 360000 =
  // 720044 bytes.
  ASSERT_EQ(b.size(), 44u + 2 * 7.5 * 48000);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(b[24] | b[25] << 8 | b[26] << 16, 48000);
  auto sample = [&](std::size_t i) {
    return static_cast<short>(b[44 + 2 * i] | b[45 + 2 * i] << 8);
  };
  // Silence until 0.5 s, then the 105 x 2304 samples of the signal.
  const std::size_t start = 24000, end = start + 105 * 2304;
  int before = 0, inside = 0, after = 0;
  for (std::size_t i = 0; i < 7.5 * 48000; ++i) {
    const int v = sample(i) != 0;
    (i < start ? before : i < end ? inside : after) += v;
  }
  EXPECT_EQ(before, 0);
  EXPECT_EQ(after, 0);
  // At least 95 % of the signal's samples must be non-zero, leaving room for a few that round to
  // zero.
  EXPECT_GT(inside, 0.95 * (end - start));
  // Seeded noise is repeatable.
  const std::string n1 = wav + ".1", n2 = wav + ".2";
  ASSERT_EQ(run("--wav " + n1 + " --snr -15 --seed 9 'CQ K1ABC FN42'"), 0);
  ASSERT_EQ(run("--wav " + n2 + " --snr -15 --seed 9 'CQ K1ABC FN42'"), 0);
  std::ifstream f1(n1, std::ios::binary), f2(n2, std::ios::binary);
  EXPECT_TRUE(
      std::equal(std::istreambuf_iterator<char>(f1), {}, std::istreambuf_iterator<char>(f2)));
  std::remove(n1.c_str());
  std::remove(n2.c_str());
  std::remove(wav.c_str());
}

}  // namespace
}  // namespace ftx
