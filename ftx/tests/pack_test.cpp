/*
 * Checks how text is packed into 77-bit payloads, matched against the fixture tables, then the
 * CRC, parity and tones derived from each payload, and unpacking back to text. bits_of renders
 * bits MSB-first as '0' and '1', type_of renders i3, or "0.n3" when i3 is zero, and own_calls
 * seeds a CallHash with the calls a message names. A CallHash carries state across unpack77 calls:
 * a call heard in full lets later hashed references to it render, and the table keeps only the
 * newest kCapacity calls.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <random>

#include "crc.hpp"
#include "fixtures.hpp"
#include "pack.hpp"
#include "tones.hpp"

namespace ftx {
namespace {

std::string bits_of(std::span<const std::uint8_t> bytes, int first, int count) {
  std::string s;
  // Bit i is read from byte i/8, highest bit first: byte 0xA0 gives "101" for its first three
  // bits.
  for (int i = first; i < first + count; ++i) s += ((bytes[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
  return s;
}

std::string type_of(std::span<const std::uint8_t, kPayloadBytes> a77) {
  const int i3 = payload_i3(a77);
  return i3 == 0 ? "0." + std::to_string(payload_n3(a77)) : std::to_string(i3);
}

// The calls a message names, in full, as the sender knows them.
CallHash own_calls(const std::string& message) {
  CallHash calls;
  std::stringstream ss(message);
  std::string w;
  while (ss >> w) {
    // The angle brackets are stripped because add ignores bracketed text, so "<PJ4/K1ABC>" is
    // stored as "PJ4/K1ABC".
    if (w.size() > 2 && w.front() == '<' && w.back() == '>') w = w.substr(1, w.size() - 2);
    calls.add(w);
  }
  return calls;
}

class MessageTable : public testing::TestWithParam<Mode> {};

TEST_P(MessageTable, MatchesPeerBitForBitAndRefusesWhatItWouldAlter) {
  const Mode mode = GetParam();
  const auto rows =
      test::message_table(mode == Mode::ft8 ? "ft8_messages.tsv" : "ft4_messages.tsv");
  ASSERT_GT(rows.size(), 100u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    CallHash calls;
    std::array<std::uint8_t, kPayloadBytes> a77{};
    // Rows not marked pack hold text that pack77_exact must refuse.
    const bool packed = pack77_exact(row.message, calls, a77);
    if (!row.pack) {
      EXPECT_FALSE(packed);
      continue;
    }
    ASSERT_TRUE(packed);
    EXPECT_EQ(bits_of(a77, 0, kPayloadBits), row.bits);
    EXPECT_EQ(type_of(a77), row.i3n3);

    std::array<std::uint8_t, kMessageBytes> a91{};
    std::array<std::uint8_t, kCodewordBits> cw{};
    std::array<std::uint8_t, kMaxSymbols> tones{};
    // payload_tones fills a91 with the payload and CRC, cw with the codeword and tones with the
    // symbols, and it returns the number of tones.
    const int n = payload_tones(mode, a77, a91, cw, tones);
    EXPECT_EQ(bits_of(a91, kPayloadBits, kCrcBits), row.crc);
    std::string parity, t;
    // The parity is every codeword bit from kMessageBits onward.
    for (int i = kMessageBits; i < kCodewordBits; ++i) parity += static_cast<char>('0' + cw[i]);
    for (int i = 0; i < n; ++i) t += static_cast<char>('0' + tones[i]);
    EXPECT_EQ(parity, row.parity);
    EXPECT_EQ(t, row.tones);

    // A fresh table holding the message's own calls lets the hashed calls render in full, so the
    // round trip must give back the exact text.
    CallHash known = own_calls(row.message);
    std::string back;
    ASSERT_TRUE(unpack77(a77, known, back));
    EXPECT_EQ(back, row.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, MessageTable, testing::Values(Mode::ft8, Mode::ft4),
                         [](const auto& info) { return info.param == Mode::ft8 ? "FT8" : "FT4"; });

TEST(Pack, NormalisesInputBeforePacking) {
  const struct {
    const char* in;
    const char* norm;
  } cases[] = {
      {"  cq   k1abc\tfn42 ", "CQ K1ABC FN42"},
      {"w9xyz <pj4/k1abc> -11", "W9XYZ <PJ4/K1ABC> -11"},
      {"tnx  bob 73   gl", "TNX BOB 73 GL"},
  };
  for (const auto& c : cases) {
    // Case is raised, runs of spaces and tabs shrink to one space, the ends are trimmed, and the
    // raw and normalised forms must pack to identical bits.
    EXPECT_EQ(normalise(c.in), c.norm);
    CallHash calls;
    std::array<std::uint8_t, kPayloadBytes> raw{}, norm{};
    ASSERT_TRUE(pack77_exact(c.in, calls, raw)) << c.in;
    ASSERT_TRUE(pack77_exact(c.norm, calls, norm));
    EXPECT_EQ(raw, norm);
  }
}

TEST(Pack, RefusesEmptyAndBlankText) {
  CallHash calls;
  std::array<std::uint8_t, kPayloadBytes> a77{};
  EXPECT_FALSE(pack77_exact("", calls, a77));
  EXPECT_FALSE(pack77_exact("   ", calls, a77));
}

TEST(Unpack, HashesRenderAsCallOnlyOnceSeenInFull) {
  std::array<std::uint8_t, kPayloadBytes> a77{};
  CallHash sender;
  ASSERT_TRUE(pack77_exact("W9XYZ <PJ4/K1ABC> -11", sender, a77));

  // rx starts empty and separate from sender, so every hash is unknown at first and renders as
  // "<...>".
  CallHash rx;
  std::string text;
  ASSERT_TRUE(unpack77(a77, rx, text));
  EXPECT_EQ(text, "W9XYZ <...> -11");

  // Hearing the call in full (type 4 CQ) teaches the 22-bit hash.
  std::array<std::uint8_t, kPayloadBytes> cq{};
  ASSERT_TRUE(pack77_exact("CQ PJ4/K1ABC", sender, cq));
  // Unpacking a message that carries the call in full adds it to rx.
  ASSERT_TRUE(unpack77(cq, rx, text));
  ASSERT_TRUE(unpack77(a77, rx, text));
  EXPECT_EQ(text, "W9XYZ <PJ4/K1ABC> -11");

  // 12-bit (type 4) and 10-bit (DXpedition) hashes of a call heard in a standard message.
  std::array<std::uint8_t, kPayloadBytes> t4{}, dx{}, std1{};
  ASSERT_TRUE(pack77_exact("<KH1/KH7Z> YW18FIFA RR73", sender, t4));
  ASSERT_TRUE(pack77_exact("K1ABC RR73; W9XYZ <KH1/KH7Z> -08", sender, dx));
  // "CQ W9XYZ EN37" teaches only W9XYZ, so both hashes of KH1/KH7Z still show "<...>" until "CQ
  // KH1/KH7Z" is unpacked.
  ASSERT_TRUE(pack77_exact("CQ W9XYZ EN37", sender, std1));
  ASSERT_TRUE(unpack77(t4, rx, text));
  EXPECT_EQ(text, "<...> YW18FIFA RR73");
  ASSERT_TRUE(unpack77(dx, rx, text));
  EXPECT_EQ(text, "K1ABC RR73; W9XYZ <...> -08");
  ASSERT_TRUE(pack77_exact("CQ KH1/KH7Z", sender, cq));
  ASSERT_TRUE(unpack77(cq, rx, text));
  ASSERT_TRUE(unpack77(t4, rx, text));
  EXPECT_EQ(text, "<KH1/KH7Z> YW18FIFA RR73");
  ASSERT_TRUE(unpack77(dx, rx, text));
  EXPECT_EQ(text, "K1ABC RR73; W9XYZ <KH1/KH7Z> -08");

  // Calls with /P are remembered with it, as EU VHF hashes them.
  std::array<std::uint8_t, kPayloadBytes> vhf{}, p{};
  // The call is learnt with its /P from the standard message, and after that both hashes in the
  // VHF message resolve.
  ASSERT_TRUE(pack77_exact("<PA9XYZ> <G4ABC/P> 590003 IO91NP", sender, vhf));
  ASSERT_TRUE(pack77_exact("PA9XYZ G4ABC/P RR73", sender, p));
  ASSERT_TRUE(unpack77(vhf, rx, text));
  EXPECT_EQ(text, "<...> <...> 590003 IO91NP");
  ASSERT_TRUE(unpack77(p, rx, text));
  ASSERT_TRUE(unpack77(vhf, rx, text));
  EXPECT_EQ(text, "<PA9XYZ> <G4ABC/P> 590003 IO91NP");
}

TEST(CallHashTable, KeepsTheNewestCallsWithinItsBound) {
  CallHash calls;
  // call(i) is K1 followed by three base-26 letters: i=27 gives "K1BBA".
  auto call = [](int i) {
    std::string c = "K1";
    c += static_cast<char>('A' + i % 26);
    c += static_cast<char>('A' + i / 26 % 26);
    c += static_cast<char>('A' + i / 676 % 26);
    return c;
  };
  // Filling to capacity, adding call(0) again to renew it, then adding one more call evicts
  // call(1), which is now the oldest.
  for (int i = 0; i < CallHash::kCapacity; ++i) calls.add(call(i));
  calls.add(call(0));  // heard again: now among the newest
  calls.add(call(CallHash::kCapacity));
  EXPECT_EQ(calls.find(call_hash22(call(0)), 22), call(0));
  EXPECT_EQ(calls.find(call_hash22(call(1)), 22), "");  // oldest, replaced
  EXPECT_EQ(calls.find(call_hash22(call(2)), 22), call(2));
  // find also resolves a 12-bit hash of a stored call.
  EXPECT_EQ(calls.find(call_hash(call(CallHash::kCapacity), 12), 12), call(CallHash::kCapacity));
  // Neither non-call text nor a bracketed call is stored.
  calls.add("not a call");
  calls.add("<K1ABC>");
  EXPECT_EQ(calls.find(call_hash22("K1ABC"), 22), "");
}

TEST(Unpack, RandomBitsGiveSendableTextOrNothing) {
  std::mt19937_64 rng(77);
  CallHash calls;
  int valid = 0;
  for (int trial = 0; trial < 100000; ++trial) {
    std::array<std::uint8_t, kPayloadBytes> a77{};
    for (auto& b : a77) b = static_cast<std::uint8_t>(rng());
    a77[9] &= 0xf8;
    std::string text;
    // A failed unpack must leave the text empty.
    if (!unpack77(a77, calls, text)) {
      ASSERT_TRUE(text.empty());
      continue;
    }
    ++valid;
    ASSERT_FALSE(text.empty());
    // Valid text is at most 40 printable characters, with no leading, trailing or doubled spaces.
    ASSERT_LE(text.size(), 40u);
    for (char c : text) ASSERT_TRUE(std::isprint(static_cast<unsigned char>(c))) << text;
    ASSERT_NE(text.front(), ' ');
    ASSERT_NE(text.back(), ' ');
    ASSERT_EQ(text.find("  "), std::string::npos) << text;
    // Whatever decodes can be answered: it packs back unchanged unless a hash is unknown.
    if (text.find("<...>") == std::string::npos) {
      // An empty table is used here, so packing cannot rely on any known hash.
      CallHash scratch;
      std::array<std::uint8_t, kPayloadBytes> again{};
      EXPECT_TRUE(pack77_exact(text, scratch, again)) << text;
    }
  }
  // Not everything is rejected: most of the space is valid messages.
  EXPECT_GT(valid, 10000);
}

}  // namespace
}  // namespace ftx
