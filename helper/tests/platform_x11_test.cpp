// Application windows on a real X server (Xvfb), the test acting as the window manager.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "desktop/app_window.hpp"
#include "platform/window_list.hpp"

// Passed to posix_spawnp, so Xvfb starts with this process's environment.
extern char** environ;

namespace {

// Xvfb on a display it picks itself (-displayfd), ended with the test.
class Xvfb {
 public:
  // With -displayfd 3, Xvfb writes the display number it chose to descriptor 3, which is the
  // pipe's write end; stderr goes to /dev/null. On any failure display_ stays empty and SetUp
  // fails.
  Xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24", nullptr};
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end is closed first, so read returns 0 instead of blocking if Xvfb exits
    // without writing; reading stops at the newline.
    std::string number;
    char c;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  // waitpid after SIGTERM keeps the ended server from staying behind as a zombie.
  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class PlatformX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", xvfb_.display().c_str(), 1);
    d_ = XOpenDisplay(nullptr);
    ASSERT_NE(d_, nullptr);
    root_ = DefaultRootWindow(d_);
  }
  void TearDown() override {
    if (d_) XCloseDisplay(d_);
  }

  // A UTF-8 title goes into _NET_WM_NAME, any other into WM_NAME through XStoreName; an unmapped
  // window counts as not visible. XSync makes the window exist on the server before other
  // connections query it.
  Window window(const std::string& title, bool utf8Title, bool mapped) {
    Window w = XCreateSimpleWindow(d_, root_, 0, 0, 100, 100, 0, 0, 0);
    if (utf8Title)
      XChangeProperty(d_, w, XInternAtom(d_, "_NET_WM_NAME", False), XInternAtom(d_, "UTF8_STRING", False), 8,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    else
      XStoreName(d_, w, title.c_str());
    if (mapped) XMapWindow(d_, w);
    XSync(d_, False);
    return w;
  }

  void setRootWindows(const char* property, std::vector<Window> windows) {
    // For format 32, Xlib reads an array of long, so the ids are copied into unsigned long before
    // they are sent.
    std::vector<unsigned long> ids(windows.begin(), windows.end());
    XChangeProperty(d_, root_, XInternAtom(d_, property, False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(ids.data()), int(ids.size()));
    XSync(d_, False);
  }

  // The windows a client asked the window manager to iconify since the last call.
  std::set<Window> iconifyRequests() {
    std::set<Window> out;
    // The round trip makes events the server has already generated for this connection show up in
    // the queue that XPending drains.
    XSync(d_, False);
    const Atom changeState = XInternAtom(d_, "WM_CHANGE_STATE", False);
    while (XPending(d_)) {
      XEvent e;
      XNextEvent(d_, &e);
      // Only WM_CHANGE_STATE messages asking for IconicState count as iconify requests.
      if (e.type == ClientMessage && e.xclient.message_type == changeState && e.xclient.data.l[0] == IconicState)
        out.insert(e.xclient.window);
    }
    return out;
  }

  Xvfb xvfb_;
  Display* d_ = nullptr;
  Window root_ = 0;
};

TEST_F(PlatformX11, AppWindowsAreFoundByTitleAndMinimized) {
  // The en dash makes this title multibyte UTF-8, which checks that _NET_WM_NAME is read as UTF-8.
  const Window app = window("Ravik Connect – FT8", true, true);
  const Window hidden = window("Ravik Control", false, false);
  const Window other = window("Terminal", false, true);
  const Window command = window("Ravik Command", false, true);
  // From here on this test is the window manager: iconify requests come to it.
  XSelectInput(d_, root_, SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(d_, False);

  auto list = ravik::platform::openWindowList();
  ASSERT_NE(list, nullptr);
  // No window is reported in the foreground while _NET_ACTIVE_WINDOW is unset.
  EXPECT_EQ(list->foreground(), std::nullopt);
  std::map<Window, std::pair<std::string, bool>> seen;
  for (const auto& w : list->topLevel()) seen[w.handle] = {w.title, w.visible};
  EXPECT_EQ(seen[app], std::make_pair(std::string("Ravik Connect – FT8"), true));
  EXPECT_EQ(seen[hidden], std::make_pair(std::string("Ravik Control"), false));
  EXPECT_EQ(seen[other], std::make_pair(std::string("Terminal"), true));

  // With no window manager lists, the mapped windows titled Ravik Connect and Ravik Command are
  // chosen, while the unmapped Ravik Control and the Terminal are not.
  EXPECT_EQ(ravik::desktop::minimizeAppWindow(), 2);
  EXPECT_EQ(iconifyRequests(), (std::set<Window>{app, command}));

  // The window manager's own lists take over once they exist.
  setRootWindows("_NET_CLIENT_LIST", {app, hidden, other});
  // command is not in _NET_CLIENT_LIST, so only app is left to minimize.
  EXPECT_EQ(ravik::desktop::minimizeAppWindow(), 1);
  EXPECT_EQ(iconifyRequests(), (std::set<Window>{app}));

  setRootWindows("_NET_ACTIVE_WINDOW", {command});
  // Once _NET_ACTIVE_WINDOW names command, command alone is minimized, even though the client list
  // leaves it out.
  EXPECT_EQ(ravik::desktop::minimizeAppWindow(), 1);
  EXPECT_EQ(iconifyRequests(), (std::set<Window>{command}));
}

TEST(PlatformNoDisplay, MinimizeIsANoOp) {
  ::unsetenv("DISPLAY");
  // Without DISPLAY no window list opens, and minimizing touches nothing and returns 0.
  EXPECT_EQ(ravik::platform::openWindowList(), nullptr);
  EXPECT_EQ(ravik::desktop::minimizeAppWindow(), 0);
}

}  // namespace
