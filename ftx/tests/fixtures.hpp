// Reading the committed message tables (scripts/ftx-fixtures writes them).
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ftx::test {

// Rows that are not marked pack fill only message; the other strings stay empty.
struct MessageRow {
  bool pack = false;
  std::string message, i3n3, bits, crc, parity, tones;
};

inline std::vector<MessageRow> message_table(const std::string& name) {
  std::vector<MessageRow> rows;
  // FTX_FIXTURES_DIR must be defined at build time. A file that fails to open simply yields no
  // rows.
  std::ifstream in(std::string(FTX_FIXTURES_DIR) + "/" + name);
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with '#' are skipped.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, '\t')) f.push_back(field);
    MessageRow r;
    // at() throws std::out_of_range if a pack row has fewer than seven tab-separated fields.
    r.pack = f.at(0) == "pack";
    r.message = f.at(1);
    if (r.pack) {
      r.i3n3 = f.at(2);
      r.bits = f.at(3);
      r.crc = f.at(4);
      r.parity = f.at(5);
      r.tones = f.at(6);
    }
    rows.push_back(r);
  }
  return rows;
}

}  // namespace ftx::test
