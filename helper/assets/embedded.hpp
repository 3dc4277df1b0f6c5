// The files the helper carries inside itself (see cmake/embed.cmake).
#pragma once
#include <string_view>

namespace ravik::assets {
std::string_view app_page();
}  // namespace ravik::assets
