// The files the helper carries inside itself (see cmake/embed.cmake).
#pragma once
#include <string_view>

namespace ravik::assets {
std::string_view app_page();

// The remote control: the icon (512 x 512 PNG), the phone page and the locked page.
std::string_view icon_png();
std::string_view phone_page();
std::string_view locked_page();

// The map library and the font licences (served under /lib/, see api/lib_files.hpp).
std::string_view leaflet_js();
std::string_view leaflet_css();
std::string_view leaflet_layers_png();
std::string_view leaflet_layers_2x_png();
std::string_view leaflet_marker_icon_png();
std::string_view leaflet_marker_icon_2x_png();
std::string_view leaflet_marker_shadow_png();
std::string_view leaflet_license();
std::string_view barlow_license();
std::string_view vt323_license();
}  // namespace ravik::assets
