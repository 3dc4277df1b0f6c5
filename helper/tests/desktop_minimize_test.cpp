/*
 * Tests minimizeAppWindow against a fake window list. The fake serves a chosen foreground window
 * and a chosen top-level list, and records each handle it is asked to minimize. When the
 * foreground window is an app window, it alone is minimized, whether visible or not. Otherwise
 * every visible window in the list whose title starts with an app prefix is minimized, compared
 * case-sensitively. The return value equals the number of windows minimized. A second test runs
 * four calls at once and uses the fake's counters to show that topLevel is never entered by two
 * calls at the same time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "desktop/app_window.hpp"

using namespace ravik::desktop;
using ravik::platform::WindowHandle;
using ravik::platform::WindowInfo;

namespace {

class FakeWindows : public ravik::platform::WindowList {
 public:
  std::optional<WindowInfo> front;
  std::vector<WindowInfo> all;
  std::vector<WindowHandle> minimized;
  std::chrono::milliseconds listDelay{0};
  // inside counts the callers currently in topLevel. fetch_add returning non-zero means another
  // call was already inside, so overlapped is set.
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};

  std::optional<WindowInfo> foreground() override { return front; }
  std::vector<WindowInfo> topLevel() override {
    if (inside.fetch_add(1) != 0) overlapped = true;
    std::this_thread::sleep_for(listDelay);
    inside.fetch_sub(1);
    return all;
  }
  bool minimize(WindowHandle w) override {
    minimized.push_back(w);
    return true;
  }
};

TEST(DesktopMinimize, Table) {
  const WindowInfo app{1, "Ravik Connect – FT8", true};
  const WindowInfo command{2, "Ravik Command", true};
  const WindowInfo control{3, "Ravik Control 7000", true};
  const WindowInfo hiddenApp{4, "Ravik Connect", false};
  const WindowInfo editor{5, "Notizen – Ravik Connect", true};
  const WindowInfo lower{6, "ravik connect", true};
  struct Case {
    const char* name;
    std::optional<WindowInfo> front;
    std::vector<WindowInfo> all;
    std::vector<WindowHandle> expected;
  };
  const Case cases[] = {
      {"app window in front: only it", app, {app, command, control}, {1}},
      {"other program in front: every visible app window", editor, {editor, app, hiddenApp, command, lower}, {1, 2}},
      {"no window in front", std::nullopt, {control, editor}, {3}},
      {"hidden app window only", editor, {hiddenApp, editor}, {}},
      {"prefixes are case-sensitive", lower, {lower}, {}},
      {"hidden app window in front still counts", hiddenApp, {app}, {4}},
  };
  for (const auto& c : cases) {
    FakeWindows windows;
    windows.front = c.front;
    windows.all = c.all;
    EXPECT_EQ(minimizeAppWindow(windows), int(c.expected.size())) << c.name;
    EXPECT_EQ(windows.minimized, c.expected) << c.name;
  }
}

TEST(DesktopMinimize, RequestsRunOneAfterAnother) {
  FakeWindows windows;
  windows.all = {{1, "Ravik Connect", true}};
  // A 20 ms pause inside topLevel widens the window in which calls that were not serialized would
  // overlap.
  windows.listDelay = std::chrono::milliseconds(20);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { minimizeAppWindow(windows); });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(windows.overlapped);
  // Each of the four calls finds the one visible app window, so it is minimized four times.
  EXPECT_EQ(windows.minimized.size(), 4u);
}

}  // namespace
