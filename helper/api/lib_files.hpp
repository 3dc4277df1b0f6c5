// The libraries' files the pages load at run time (map library, font licences), served from the
// copies built into the helper.
#pragma once
#include <optional>
#include <string_view>

#include "api/message.hpp"
#include "api/server.hpp"

namespace ravik::api {

inline constexpr std::string_view kLeafletPrefix = "/lib/leaflet/";
inline constexpr std::string_view kFontsPrefix = "/lib/fonts/";

struct LibFile {
  std::string_view path;
  std::string_view contentType;
  std::string_view (*bytes)();
};

// Exactly one of the files, or nothing.
std::optional<LibFile> libFile(std::string_view path);

// GET one of the files, or 404 "unbekannt" for any other path under the prefixes.
Response getLibFile(Server&, const Request& req);

}  // namespace ravik::api
