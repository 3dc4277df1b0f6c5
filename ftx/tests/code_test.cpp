/*
 * Checks the LDPC and CRC tables and routines against the shared protocol data files. The
 * generator and parity tables must match bit for bit, and every encoded word must satisfy all
 * parity checks. A single flipped bit must break at least one check, and the CRC must catch every
 * single-bit error in a 91-bit message.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>
#include <string>

#include "crc.hpp"
#include "fixtures.hpp"
#include "ldpc_encode.hpp"
#include "ldpc_tables.hpp"

namespace ftx {
namespace {

// Returns the lines of a shared protocol file that fully match keep, so headers and comments drop
// out; a missing file gives an empty list.
std::vector<std::string> data_lines(const std::string& name, const std::regex& keep) {
  std::ifstream in(std::string(FTX_SHARED_DIR) + "/ftx-protocol/" + name);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line))
    if (std::regex_match(line, keep)) out.push_back(line);
  return out;
}

TEST(CodeTables, EqualTheProtocolData) {
  const auto gen = data_lines("generator.dat", std::regex("[01]{91}\\s*"));
  ASSERT_EQ(gen.size(), 83u) << "protocol data not found under " FTX_SHARED_DIR;
  for (int r = 0; r < 83; ++r)
    for (int c = 0; c < 91; ++c)
      ASSERT_EQ((kLdpcGenerator[r][c / 8] >> (7 - c % 8)) & 1, gen[r][c] - '0') << r << "," << c;

  const auto par = data_lines("parity.dat", std::regex("\\s*\\d+\\s+\\d+\\s+\\d+\\s*"));
  ASSERT_EQ(par.size(), 174u);
  std::array<int, 83> row_ones{};
  for (int bit = 0; bit < 174; ++bit) {
    std::stringstream ss(par[bit]);
    for (int k = 0; k < 3; ++k) {
      int check = 0;
      ss >> check;
      // The data file numbers checks from 1, the tables from 0.
      ASSERT_EQ(kLdpcBitChecks[bit][k], check - 1) << "bit " << bit;
      ++row_ones[check - 1];
      // The check's bit list holds this bit too.
      const auto& bits = kLdpcCheckBits[check - 1];
      EXPECT_NE(std::find(bits.begin(), bits.begin() + kLdpcCheckDegree[check - 1], bit),
                bits.begin() + kLdpcCheckDegree[check - 1]);
    }
  }
  for (int c = 0; c < 83; ++c) {
    EXPECT_EQ(row_ones[c], kLdpcCheckDegree[c]);
    EXPECT_TRUE(kLdpcCheckDegree[c] == 6 || kLdpcCheckDegree[c] == 7);
  }
}

TEST(Ldpc, EveryGeneratorRowGivesACodeword) {
  // Unit information vectors pick out one generator column each; all must pass the checks.
  for (int j = 0; j < kMessageBits; ++j) {
    std::array<std::uint8_t, kMessageBytes> a91{};
    // Sets information bit j MSB first: j = 9 puts 0x40 into byte 1.
    a91[j / 8] = static_cast<std::uint8_t>(0x80 >> (j % 8));
    std::array<std::uint8_t, kCodewordBits> cw{};
    ldpc_encode(a91, cw);
    EXPECT_EQ(ldpc_check_failures(cw), 0) << "information bit " << j;
  }
  std::mt19937 rng(5);
  for (int t = 0; t < 200; ++t) {
    std::array<std::uint8_t, kMessageBytes> a91{};
    for (auto& b : a91) b = static_cast<std::uint8_t>(rng());
    // Only the top three bits of byte 11 belong to the 91 message bits (88 + 3), so the other five
    // are cleared.
    a91[11] &= 0xe0;
    std::array<std::uint8_t, kCodewordBits> cw{};
    ldpc_encode(a91, cw);
    ASSERT_EQ(ldpc_check_failures(cw), 0);
    cw[rng() % kCodewordBits] ^= 1;  // any single error breaks at least one check
    EXPECT_GT(ldpc_check_failures(cw), 0);
  }
}

TEST(Crc, DetectsEverySingleBitError) {
  const auto rows = test::message_table("ft8_messages.tsv");
  ASSERT_FALSE(rows.empty());
  const auto& row = rows.front();
  std::array<std::uint8_t, kPayloadBytes> a77{};
  for (int i = 0; i < kPayloadBits; ++i)
    if (row.bits[i] == '1') a77[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  std::array<std::uint8_t, kMessageBytes> a91{};
  add_crc(a77, a91);
  ASSERT_TRUE(crc_ok(a91));
  for (int i = 0; i < kMessageBits; ++i) {
    auto bad = a91;
    bad[i / 8] ^= static_cast<std::uint8_t>(0x80 >> (i % 8));
    EXPECT_FALSE(crc_ok(bad)) << "bit " << i;
  }
}

}  // namespace
}  // namespace ftx
