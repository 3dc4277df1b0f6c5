/*
 * Opens the app in Chrome or Edge and minimizes its window on request. openApp finds a browser
 * through platform lookups and starts it detached, with arguments built for the address. A window
 * counts as the app when its title starts with one of three prefixes. Minimizing prefers the
 * foreground window and otherwise minimizes every visible top-level app window, returning the
 * count.
 */
#include "desktop/app_window.hpp"

#include <array>
#include <mutex>
#include <string_view>

#include "core/log.hpp"
#include "desktop/browser.hpp"
#include "platform/process.hpp"

namespace ravik::desktop {
namespace {

constexpr std::array<std::string_view, 3> kTitlePrefixes{"Ravik Connect", "Ravik Command", "Ravik Control"};

// Minimize requests arrive from several connections at once; one runs at a time.
std::mutex minimizeMutex;

}  // namespace

bool isAppWindowTitle(std::string_view title) {
  for (auto prefix : kTitlePrefixes)
    if (title.starts_with(prefix)) return true;
  return false;
}

std::optional<std::string> openApp(const std::string& address) {
  const BrowserLookup lookup{platform::browserSearch(), platform::environmentVariable, platform::isLaunchableFile};
  const auto browser = findBrowser(lookup);
  if (!browser) return "Weder Chrome noch Edge gefunden. Die App braucht einen dieser Browser.";
  return platform::startDetached(*browser, browserArguments(address, platform::runningAsRoot()));
}

int minimizeAppWindow(platform::WindowList& windows) {
  std::lock_guard lock(minimizeMutex);
  std::vector<platform::WindowHandle> found;
  // The window in front is the one the user just pressed "Minimieren" in.
  if (auto front = windows.foreground(); front && isAppWindowTitle(front->title)) {
    found.push_back(front->handle);
  } else {
    for (const auto& w : windows.topLevel())
      if (w.visible && isAppWindowTitle(w.title)) found.push_back(w.handle);
  }
  for (auto handle : found) windows.minimize(handle);
  return static_cast<int>(found.size());
}

// Without a window list, the request is logged and reports zero minimized windows.
int minimizeAppWindow() {
  auto windows = platform::openWindowList();
  if (!windows) {
    log("Minimieren nicht möglich: keine grafische Oberfläche gefunden.");
    return 0;
  }
  return minimizeAppWindow(*windows);
}

}  // namespace ravik::desktop
