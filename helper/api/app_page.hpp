// The application page: the file beside the executable when there is a usable one, else the
// copy built into the helper.
#pragma once
#include <filesystem>
#include <string>

namespace ravik::api {

inline constexpr const char* kAppFileName = "ravik-cat-control.html";

// Read anew for every request so that an edited file takes effect on the next reload.
std::string appBody(const std::filesystem::path& folder);

}  // namespace ravik::api
