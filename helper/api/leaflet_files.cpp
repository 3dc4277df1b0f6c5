/*
 * Maps a request path under kLeafletPrefix to one of eight embedded map-library files and answers
 * GET with that file's bytes and content type. leafletFile strips the prefix and searches the
 * fixed table one entry at a time. getLeaflet turns a miss into a 404 and a hit into a reply whose
 * body is a copy of the embedded bytes.
 */
#include "api/leaflet_files.hpp"

#include <array>

#include "assets/embedded.hpp"

namespace ravik::api {

namespace {

constexpr std::string_view kPng = "image/png";

const std::array<LeafletFile, 8> kFiles{{
    {"leaflet.js", "text/javascript; charset=utf-8", assets::leaflet_js},
    {"leaflet.css", "text/css; charset=utf-8", assets::leaflet_css},
    {"images/layers.png", kPng, assets::leaflet_layers_png},
    {"images/layers-2x.png", kPng, assets::leaflet_layers_2x_png},
    {"images/marker-icon.png", kPng, assets::leaflet_marker_icon_png},
    {"images/marker-icon-2x.png", kPng, assets::leaflet_marker_icon_2x_png},
    {"images/marker-shadow.png", kPng, assets::leaflet_marker_shadow_png},
    {"LICENSE", "text/plain; charset=utf-8", assets::leaflet_license},
}};

}  // namespace

std::optional<LeafletFile> leafletFile(std::string_view path) {
  // A path outside the prefix never matches, even when its tail equals a table name.
  if (!path.starts_with(kLeafletPrefix)) return std::nullopt;
  path.remove_prefix(kLeafletPrefix.size());
  for (const auto& f : kFiles)
    if (f.name == path) return f;
  return std::nullopt;
}

Response getLeaflet(Server&, const Request& req) {
  auto file = leafletFile(req.path);
  if (!file) return errorReply(404, "unbekannt");
  Response r;
  r.contentType = std::string(file->contentType);
  // bytes is a function pointer that is called when the reply is built, and the view it returns is
  // copied into the body string.
  r.body = std::string(file->bytes());
  return r;
}

}  // namespace ravik::api
