// Processes: where this executable lives, and starting a browser that the helper lets go.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravik::platform {

std::optional<std::filesystem::path> executablePath();

// An environment variable as UTF-8; nothing when unset.
std::optional<std::string> environmentVariable(std::string_view name);

// A file the browser search may start: on Windows any existing non-folder, on Linux a regular
// file with an execute bit. The path is UTF-8.
bool isLaunchableFile(const std::string& path);

// How browsers are found here: by fixed install folders (Windows) or along PATH (Linux).
enum class BrowserSearch { installFolders, searchPath };
BrowserSearch browserSearch();

// Chromium refuses to run as root unless its sandbox is switched off.
bool runningAsRoot();

// Starts program (UTF-8 path) with args and returns at once; a detached thread waits for the
// child so it never lingers as a finished process. The child inherits no handle or descriptor:
// an inherited listening socket would keep the helper's port busy after the helper ends.
// Error text, or nothing on success.
std::optional<std::string> startDetached(const std::string& program, const std::vector<std::string>& args);

// One Windows command line that the usual parsing (CommandLineToArgvW, the C runtime) splits back
// into exactly argv: quotes where needed, backslashes doubled only before a quote.
std::string windowsCommandLine(const std::vector<std::string>& argv);

}  // namespace ravik::platform
