// The station as the application last posted it.
#pragma once
#include <cstdint>
#include <string>

#include "json/value.hpp"

namespace ravik::bridge {

struct Status {
  std::string Call;  // upper case, trimmed, at most 12 characters
  std::string Grid;  // a locator (JO62qm) or empty
  std::string Mode = "FT8";
  std::int64_t Dial = 0;  // Hz
  json::Value Decoding = false;
  json::Value GT = true;
  json::Value PSK = false;
};

}  // namespace ravik::bridge
