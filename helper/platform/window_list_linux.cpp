// Linux windows through X11 when a display exists; without one there is no window list.
#include "platform/window_list.hpp"

#ifdef RAVIK_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>
#endif

namespace ravik::platform {

#ifdef RAVIK_HAVE_X11
namespace {

// Xlib's default handler ends the process on any protocol error, and a window may vanish
// between listing it and asking for its title.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Owns one X display connection for its whole life and closes it on destruction; every query goes
// through it.
class X11Windows final : public WindowList {
 public:
  explicit X11Windows(Display* display) : d_(display), root_(DefaultRootWindow(display)) {}
  ~X11Windows() override { XCloseDisplay(d_); }

  std::optional<WindowInfo> foreground() override {
    // An EWMH window manager keeps the focused window in this root property; when it is missing or
    // holds None there is no foreground window.
    auto active = windowProperty(root_, "_NET_ACTIVE_WINDOW");
    if (active.empty() || active.front() == None) return std::nullopt;
    return info(active.front());
  }

  std::vector<WindowInfo> topLevel() override {
    std::vector<WindowInfo> out;
    // The window manager's list holds the application windows; without a manager, the
    // root's children are the top-level windows.
    auto clients = windowProperty(root_, "_NET_CLIENT_LIST");
    if (clients.empty()) {
      Window rootReturn, parent, *children = nullptr;
      unsigned count = 0;
      if (XQueryTree(d_, root_, &rootReturn, &parent, &children, &count) && children) {
        clients.assign(children, children + count);
        XFree(children);
      }
    }
    // Each entry needs further server round trips; a window that vanished meanwhile makes them
    // fail, which the installed error handler turns into an entry with an empty title that is not
    // visible.
    for (Window w : clients) out.push_back(info(w));
    return out;
  }

  bool minimize(WindowHandle window) override {
    // Only asks the window manager to iconify; XSync pushes the request to the server first, and
    // the result only says the request could be sent.
    const Status sent = XIconifyWindow(d_, static_cast<Window>(window), DefaultScreen(d_));
    XSync(d_, False);
    return sent != 0;
  }

 private:
  std::vector<Window> windowProperty(Window w, const char* name) {
    std::vector<Window> out;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // The length 4096 counts 32-bit units, so at most 4096 windows are read; the type check below
    // leaves out a property of any other type.
    if (XGetWindowProperty(d_, w, XInternAtom(d_, name, False), 0, 4096, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
      if (type == XA_WINDOW && format == 32) {
        const auto* ids = reinterpret_cast<const unsigned long*>(data);  // format 32 arrives as long
        out.assign(ids, ids + count);
      }
      XFree(data);
    }
    return out;
  }

  std::string title(Window w) {
    std::string out;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d_, w, XInternAtom(d_, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d_, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data) {
      if (format == 8) out.assign(reinterpret_cast<const char*>(data), count);
      XFree(data);
      if (!out.empty()) return out;
    }
    // Falls back to the older WM_NAME when _NET_WM_NAME is absent or empty.
    char* name = nullptr;
    if (XFetchName(d_, w, &name) && name) {
      out = name;
      XFree(name);
    }
    return out;
  }

  WindowInfo info(Window w) {
    XWindowAttributes attributes{};
    // An iconified window counts as visible, as a minimized one does on Windows.
    bool visible = XGetWindowAttributes(d_, w, &attributes) && attributes.map_state == IsViewable;
    if (!visible) visible = wmState(w) == IconicState;
    return WindowInfo{static_cast<WindowHandle>(w), title(w), visible};
  }

  // Reads the first item of WM_STATE, set by the window manager; a window without it counts as
  // withdrawn.
  long wmState(Window w) {
    long state = WithdrawnState;
    Atom wmStateAtom = XInternAtom(d_, "WM_STATE", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d_, w, wmStateAtom, 0, 2, False, wmStateAtom, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
      if (format == 32 && count >= 1) state = reinterpret_cast<const long*>(data)[0];
      XFree(data);
    }
    return state;
  }

  Display* d_;
  Window root_;
};

}  // namespace

std::unique_ptr<WindowList> openWindowList() {
  static std::once_flag once;
  // XInitThreads must come before any other Xlib call; call_once keeps it and the process-wide
  // error handler to the first open.
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(ignoreXError);
  });
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  return std::make_unique<X11Windows>(display);
}

#else

// Built without X11 there is never a window list.
std::unique_ptr<WindowList> openWindowList() { return nullptr; }

#endif

}  // namespace ravik::platform
