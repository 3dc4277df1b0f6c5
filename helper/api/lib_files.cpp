/*
 * Serves the embedded map-library files and the font licence texts by full request path. libFile
 * compares the whole path against each of the ten table entries in turn. getLibFile answers a hit
 * with the entry's content type and a copy of its bytes, and a miss with 404. The route table
 * sends both /lib/ prefixes here, so any unlisted name under them gets that 404.
 */
#include "api/lib_files.hpp"

#include <array>

#include "assets/embedded.hpp"

namespace ravik::api {

namespace {

constexpr std::string_view kPng = "image/png";
constexpr std::string_view kText = "text/plain; charset=utf-8";

// Matching is exact and case-sensitive on a path that is not percent-decoded, so
// "/lib/leaflet/leaflet%2Ejs" or "/lib/leaflet/Leaflet.js" misses.
const std::array<LibFile, 10> kFiles{{
    {"/lib/leaflet/leaflet.js", "text/javascript; charset=utf-8", assets::leaflet_js},
    {"/lib/leaflet/leaflet.css", "text/css; charset=utf-8", assets::leaflet_css},
    {"/lib/leaflet/images/layers.png", kPng, assets::leaflet_layers_png},
    {"/lib/leaflet/images/layers-2x.png", kPng, assets::leaflet_layers_2x_png},
    {"/lib/leaflet/images/marker-icon.png", kPng, assets::leaflet_marker_icon_png},
    {"/lib/leaflet/images/marker-icon-2x.png", kPng, assets::leaflet_marker_icon_2x_png},
    {"/lib/leaflet/images/marker-shadow.png", kPng, assets::leaflet_marker_shadow_png},
    {"/lib/leaflet/LICENSE", kText, assets::leaflet_license},
    // The fonts embedded in the application page (SIL Open Font License 1.1).
    {"/lib/fonts/Barlow-LICENSE", kText, assets::barlow_license},
    {"/lib/fonts/AtariST-Ravik-LICENSE", kText, assets::vt323_license},
}};

}  // namespace

std::optional<LibFile> libFile(std::string_view path) {
  for (const auto& f : kFiles)
    if (f.path == path) return f;
  return std::nullopt;
}

Response getLibFile(Server&, const Request& req) {
  auto file = libFile(req.path);
  // This is the same 404 text the route table's catch-all rows give.
  if (!file) return errorReply(404, "unbekannt");
  Response r;
  r.contentType = std::string(file->contentType);
  r.body = std::string(file->bytes());
  return r;
}

}  // namespace ravik::api
