// The user's configuration folder and files that only the user may read (the remote key).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace ravik::platform {

// Linux: $XDG_CONFIG_HOME, else ~/.config. Windows: the roaming application-data folder.
// Nothing when the system names none.
std::optional<std::filesystem::path> userConfigDir();

// Creates the folder and its missing parents, the new ones for the user alone (0700).
bool makePrivateDir(const std::filesystem::path& dir);

// Writes a temporary file in the same folder, for the user alone from its creation (0600),
// flushes it and renames it over `file`, so no reader ever sees a torn or widely readable key.
// On Windows the per-user application-data folder's access rules stand in for the mode bits.
bool writePrivateFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace ravik::platform
