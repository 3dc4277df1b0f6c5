/*
 * Picks a Chromium-family browser executable and its arguments for opening the application.
 * findBrowser reaches the system only through the BrowserLookup callbacks for environment
 * variables and launchability. It tries Windows install folders named by environment variables, or
 * fixed names along PATH.
 */
#include "desktop/browser.hpp"

#include <array>
#include <cctype>

namespace ravik::desktop {
namespace {

struct InstallPath {
  const char* variable;
  const char* relative;
};

// Tried in this order, so any Chrome install wins over Edge; each folder comes from the named
// environment variable.
constexpr std::array<InstallPath, 5> kInstallPaths{{
    {"ProgramFiles", "Google\\Chrome\\Application\\chrome.exe"},
    {"ProgramFiles(x86)", "Google\\Chrome\\Application\\chrome.exe"},
    {"LocalAppData", "Google\\Chrome\\Application\\chrome.exe"},
    {"ProgramFiles(x86)", "Microsoft\\Edge\\Application\\msedge.exe"},
    {"ProgramFiles", "Microsoft\\Edge\\Application\\msedge.exe"},
}};

constexpr std::array<const char*, 5> kPathNames{
    "chromium", "chromium-browser", "google-chrome", "google-chrome-stable", "microsoft-edge"};

bool isSlash(char c) { return c == '\\' || c == '/'; }

// Precondition: folder is non-empty, since back() is read; findBrowser only passes folders that
// passed isAbsoluteWindowsPath, which have at least three characters.
std::string joinWindows(std::string folder, std::string_view relative) {
  if (!isSlash(folder.back())) folder += '\\';
  return folder.append(relative);
}

// Keeps only PATH entries starting with '/', so empty and relative entries drop out:
// "/usr/bin::bin:/opt/x/" gives "/usr/bin" and "/opt/x/".
std::vector<std::string> absolutePathEntries(std::string_view path) {
  std::vector<std::string> out;
  while (true) {
    const auto colon = path.find(':');
    std::string_view entry = path.substr(0, colon);
    if (entry.starts_with('/')) out.emplace_back(entry);
    if (colon == std::string_view::npos) break;
    path.remove_prefix(colon + 1);
  }
  return out;
}

}  // namespace

bool isAbsoluteWindowsPath(std::string_view path) {
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && isSlash(path[2]))
    return true;
  // A UNC path: exactly two leading slashes, then a server name; "///x" fails on the third
  // character.
  return path.size() >= 3 && isSlash(path[0]) && isSlash(path[1]) && !isSlash(path[2]);
}

std::optional<std::string> findBrowser(const BrowserLookup& lookup) {
  if (lookup.search == platform::BrowserSearch::installFolders) {
    for (const auto& candidate : kInstallPaths) {
      const auto folder = lookup.environment(candidate.variable);
      if (!folder || !isAbsoluteWindowsPath(*folder)) continue;
      auto path = joinWindows(*folder, candidate.relative);
      if (lookup.isLaunchable(path)) return path;
    }
    return std::nullopt;
  }
  const auto path = lookup.environment("PATH");
  if (!path) return std::nullopt;
  const auto folders = absolutePathEntries(*path);
  // Names form the outer loop, so chromium in the last PATH folder wins over google-chrome in the
  // first.
  for (const char* name : kPathNames) {
    for (const auto& folder : folders) {
      auto candidate = folder + (folder.ends_with('/') ? "" : "/") + name;
      if (lookup.isLaunchable(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::vector<std::string> browserArguments(const std::string& address, bool root) {
  std::vector<std::string> args{"--app=" + address, "--start-fullscreen"};
  if (root) args.emplace_back("--no-sandbox");
  return args;
}

}  // namespace ravik::desktop
