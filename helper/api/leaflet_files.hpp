// The map library the pages load at run time, served from the copy built into the helper.
#pragma once
#include <optional>
#include <string_view>

#include "api/message.hpp"
#include "api/server.hpp"

namespace ravik::api {

inline constexpr std::string_view kLeafletPrefix = "/lib/leaflet/";

struct LeafletFile {
  std::string_view name;  // after kLeafletPrefix
  std::string_view contentType;
  std::string_view (*bytes)();
};

// Exactly one of the library's files, or nothing.
std::optional<LeafletFile> leafletFile(std::string_view path);

// GET kLeafletPrefix + name: the file, or 404 "unbekannt" for any other name.
Response getLeaflet(Server&, const Request& req);

}  // namespace ravik::api
