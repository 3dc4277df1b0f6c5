// Call signs and locators in FT8/FT4 messages.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace ravik::bridge {

bool isCall(std::string_view s);
bool isGrid(std::string_view s);

struct Sender {
  std::string call;
  std::string grid;  // empty when the message names none
};

// Who sent the message: the CQ caller, or the second word of a directed message.
std::optional<Sender> senderOf(std::string_view msg);

}  // namespace ravik::bridge
