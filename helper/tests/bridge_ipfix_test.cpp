// IPFIX packets byte for byte against hand-packed fixtures, then as tshark reads them.
#include <gtest/gtest.h>

#include "bridge/psk.hpp"
#include "bridge_support.hpp"
#include "json/rules.hpp"

using namespace ravik;
using namespace ravik::test;

namespace {

// Each row holds a fixture name, the packet built from its JSON input, the expected hex, and the
// expected tshark fields in order.
struct Row {
  std::string name;
  Bytes built;
  std::string hex;
  std::vector<std::string> tshark;
};

// Records go to txRecord as call, grid, mode, freq, snr and time. Missing numbers default to 0
// through json::num. The packet gets seq, rid, export, a receiver record and the truthiness of
// "templates".
Bytes build(const json::Object& in) {
  auto num = [](const json::Object& o, const char* k) { return json::num(json::member(o, k), 0); };
  auto str = [](const json::Object& o, const char* k) { return json::pyStr(json::member(o, k)); };
  std::vector<Bytes> records;
  for (const auto& v : *json::member(in, "records").as<json::Array>()) {
    const auto& r = *v.as<json::Object>();
    records.push_back(bridge::txRecord({str(r, "call"), str(r, "grid"), str(r, "mode"),
                                        std::uint32_t(num(r, "freq")), num(r, "snr"), std::uint32_t(num(r, "time"))}));
  }
  return bridge::ipfixPacket(std::uint32_t(num(in, "seq")), std::uint32_t(num(in, "rid")),
                             std::uint32_t(num(in, "export")), bridge::rxRecord(str(in, "call"), str(in, "grid")),
                             records, json::truthy(json::member(in, "templates")));
}

// The TSV columns are the name, the JSON input, the hex, and then one column per tshark field.
std::vector<Row> rows() {
  std::vector<Row> out;
  for (const auto& cols : tsvRows("ipfix.tsv")) {
    auto in = json::parseFirst(cols.at(1));
    out.push_back({cols.at(0), build(*in->as<json::Object>()), cols.at(2), {cols.begin() + 3, cols.end()}});
  }
  return out;
}

}  // namespace

TEST(BridgeIpfix, PacketsMatchTheFixturesAndTshark) {
  auto table = rows();
  ASSERT_EQ(table.size(), 10u);
  std::vector<Bytes> packets;
  for (const auto& r : table) {
    EXPECT_EQ(hexOf(r.built), r.hex) << r.name;
    // Each packet must stay within 1472 bytes.
    EXPECT_LE(r.built.size(), 1472u) << r.name;
    packets.push_back(r.built);
  }
  // All packets go into one capture. The line count must match the row count so that line i
  // belongs to row i.
  auto lines = tsharkLines(packets);
  ASSERT_EQ(lines.size(), table.size()) << "tshark read the capture differently";
  for (std::size_t i = 0; i < table.size(); ++i) {
    auto got = splitOn(lines[i], '\t');
    ASSERT_EQ(got.size(), tsharkFields().size()) << lines[i];
    for (std::size_t f = 0; f < got.size(); ++f)
      EXPECT_EQ(got[f], table[i].tshark.at(f)) << table[i].name << ": " << tsharkFields()[f];
  }
}

// tshark does not apply an options template with a variable-length scope, so the receiver set is
// checked here: its length, its three texts, and zero padding to a multiple of 4.
TEST(BridgeIpfix, ReceiverSetLayout) {
  using namespace std::string_literals;
  struct Case {
    std::string call, grid;
    std::string content;  // unpadded
  };
  // Content is the length-prefixed call, grid and a fixed 17-byte text. The first case is 28 bytes
  // with no padding, the second is 29 bytes padded to 32, and in the third the Ä becomes '?'
  // (length 6) and the empty grid has length byte 0.
  const Case cases[] = {
      {"Q2XY", "JO62", "\x04Q2XY\x04JO62\x11Ravik-Connect 2.0"s},
      {"Q2XYZ", "JO62", "\x05Q2XYZ\x04JO62\x11Ravik-Connect 2.0"s},
      {"D\xC3\x84" "1XYZ", "", "\x06" "D?1XYZ\x00\x11Ravik-Connect 2.0"s},
  };
  for (const auto& c : cases) {
    const std::string& content = c.content;
    Bytes set = bridge::rxRecord(c.call, c.grid);
    // This rounds up to a multiple of 4, so 29 becomes 32 and 28 stays 28.
    std::size_t padded = (content.size() + 3) / 4 * 4;
    ASSERT_EQ(set.size(), 4 + padded) << c.call;
    EXPECT_EQ(set[0], 0x99);
    EXPECT_EQ(set[1], 0x92);
    // Bytes 2 and 3 hold the set's total length, big-endian, including the 4-byte header.
    EXPECT_EQ(set[2] * 256 + set[3], int(set.size()));
    EXPECT_EQ(std::string(set.begin() + 4, set.begin() + 4 + content.size()), content) << c.call;
    for (std::size_t i = 4 + content.size(); i < set.size(); ++i) EXPECT_EQ(set[i], 0) << c.call;
  }
}
