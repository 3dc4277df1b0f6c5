#include "api/app_page.hpp"

#include <fstream>
#include <sstream>

#include "assets/embedded.hpp"

namespace ravik::api {

std::string appBody(const std::filesystem::path& folder) {
  std::ifstream in(folder / kAppFileName, std::ios::binary);
  std::ostringstream content;
  // A folder of that name opens but reads nothing, so it falls back like an empty file.
  if (in && (content << in.rdbuf()) && !content.str().empty()) return std::move(content).str();
  return std::string(assets::app_page());
}

}  // namespace ravik::api
