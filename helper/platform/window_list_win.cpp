// Windows top-level windows through user32.
#include <windows.h>

#include "platform/utf16_win.hpp"
#include "platform/window_list.hpp"

namespace ravik::platform {
namespace {

// The length is in UTF-16 units without the terminator, so the buffer gets one more; a title that
// shrank in between ends at its first zero unit.
std::string winTitle(HWND window) {
  const int n = GetWindowTextLengthW(window);
  if (n <= 0) return {};
  std::wstring buffer(std::size_t(n) + 1, L'\0');
  GetWindowTextW(window, buffer.data(), n + 1);
  return narrow(std::wstring_view(buffer.c_str()));  // up to the first zero unit
}

WindowInfo describe(HWND window) {
  return WindowInfo{reinterpret_cast<WindowHandle>(window), winTitle(window), IsWindowVisible(window) != 0};
}

// EnumWindows callback; the LPARAM carries the vector to fill.
BOOL CALLBACK collect(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;  // always to the end
}

class Win32Windows final : public WindowList {
 public:
  std::optional<WindowInfo> foreground() override {
    HWND window = GetForegroundWindow();
    if (!window) return std::nullopt;
    return describe(window);
  }

  // Handles are gathered first and described afterwards, so no title is read inside the
  // enumeration callback.
  std::vector<WindowInfo> topLevel() override {
    std::vector<HWND> handles;
    EnumWindows(collect, reinterpret_cast<LPARAM>(&handles));
    std::vector<WindowInfo> out;
    out.reserve(handles.size());
    for (HWND window : handles) out.push_back(describe(window));
    return out;
  }

  // Reports true whenever called, since ShowWindow gives no success value.
  bool minimize(WindowHandle window) override {
    ShowWindow(reinterpret_cast<HWND>(window), SW_MINIMIZE);  // returns the former visibility, not success
    return true;
  }
};

}  // namespace

std::unique_ptr<WindowList> openWindowList() { return std::make_unique<Win32Windows>(); }

}  // namespace ravik::platform
