// The desktop's top-level windows: enumerate, read titles, minimize.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ravik::platform {

using WindowHandle = std::uintptr_t;

struct WindowInfo {
  WindowHandle handle = 0;
  std::string title;  // UTF-8
  bool visible = false;
};

class WindowList {
 public:
  virtual ~WindowList() = default;
  // The window with the focus, if any.
  virtual std::optional<WindowInfo> foreground() = 0;
  // Every top-level window, in the system's order.
  virtual std::vector<WindowInfo> topLevel() = 0;
  virtual bool minimize(WindowHandle window) = 0;
};

// Nothing when this session has no window system (Linux without a display).
std::unique_ptr<WindowList> openWindowList();

}  // namespace ravik::platform
