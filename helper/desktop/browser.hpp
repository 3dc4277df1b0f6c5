// Which browser opens the application, and with which arguments.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"

namespace ravik::desktop {

struct BrowserLookup {
  platform::BrowserSearch search = platform::BrowserSearch::searchPath;
  std::function<std::optional<std::string>(std::string_view)> environment;
  std::function<bool(const std::string&)> isLaunchable;
};

// The first candidate that exists. installFolders: the five Windows install paths (Chrome before
// Edge); searchPath: the Chromium family's names along PATH. Candidates resting on an unset,
// empty or relative folder are skipped: they would resolve against the current folder.
std::optional<std::string> findBrowser(const BrowserLookup& lookup);

// "--app=<address>", "--start-fullscreen", and as root "--no-sandbox" (Chromium refuses root otherwise).
std::vector<std::string> browserArguments(const std::string& address, bool root);

// "C:\…", "C:/…" or "\\server\…"; "\x" and "C:x" depend on the current drive or folder.
bool isAbsoluteWindowsPath(std::string_view path);

}  // namespace ravik::desktop
