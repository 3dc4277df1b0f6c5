// The application window: opening it in Chrome or Edge, and minimizing it on request.
#pragma once

#include <optional>
#include <string>

#include "platform/window_list.hpp"

namespace ravik::desktop {

// Starts the browser in application mode on address. Error text, or nothing on success.
std::optional<std::string> openApp(const std::string& address);

// Minimizes the application's windows; the number minimized, 0 meaning "App-Fenster nicht gefunden.".
int minimizeAppWindow();
// The same over a given window list. Holds the process-wide minimize lock throughout.
int minimizeAppWindow(platform::WindowList& windows);

// Whether a window title names one of the application's windows.
bool isAppWindowTitle(std::string_view title);

}  // namespace ravik::desktop
