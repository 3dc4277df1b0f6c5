// The helper's console: text encoding, title, window, and the user's requests to end.
#pragma once

#include <functional>
#include <string_view>

namespace ravik::platform {

// German text reads right in a Windows console; UTF-8 reaches a pipe or file unchanged.
void prepareConsole();

void setConsoleTitle(std::string_view title);

// Only when the helper owns its console alone (started by double-click, not from a prompt).
void minimizeConsole();

// Calls onStop once, on an ordinary thread, when the user asks the process to end:
// Ctrl-C, Ctrl-Break, console close, logoff, shutdown (Windows); SIGINT, SIGTERM, SIGHUP (Linux).
// For close, logoff and shutdown Windows kills the process as soon as the handler returns, so
// the handler blocks until the orderly stop has ended the process.
void onStopRequest(std::function<void()> onStop);

}  // namespace ravik::platform
