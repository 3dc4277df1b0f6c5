/*
 * Finds the executable's folder, using the unresolved path when canonicalisation fails.
 */
#include "core/exe_dir.hpp"

#include "platform/process.hpp"

namespace ravik {

std::filesystem::path exeDir() {
  auto exe = platform::executablePath();
  if (!exe) return ".";
  std::error_code ec;
  auto resolved = std::filesystem::canonical(*exe, ec);
  return (ec ? *exe : resolved).parent_path();
}

}  // namespace ravik
