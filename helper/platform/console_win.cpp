// Windows console: UTF-8 output, title, minimizing, and every way the user ends the process.
#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/console.hpp"
#include "platform/utf16_win.hpp"

namespace ravik::platform {
namespace {

UINT savedOutputCodePage = 0;

void restoreCodePage() { SetConsoleOutputCP(savedOutputCodePage); }

std::function<void()> stopHandler;
std::once_flag stopOnce;

void requestStop() {
  std::call_once(stopOnce, [] {
    if (stopHandler) stopHandler();
  });
}

// Windows ends the process as soon as a close, logoff or shutdown notification returns: wait
// here until the orderly stop has ended the process.
[[noreturn]] void stopAndWait() {
  requestStop();
  for (;;) Sleep(INFINITE);
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      requestStop();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      stopAndWait();
    default:
      return FALSE;
  }
}

// A process that loads user32 gets no logoff or shutdown console events; those come as
// session-end messages to a top-level window, so a hidden one listens for them.
LRESULT CALLBACK onSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_QUERYENDSESSION) return TRUE;
  if (message == WM_ENDSESSION && wParam) stopAndWait();
  return DefWindowProcW(window, message, wParam, lParam);
}

void sessionWindowLoop() {
  WNDCLASSW cls{};
  cls.lpfnWndProc = onSessionMessage;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"RavikSessionEnd";
  if (!RegisterClassW(&cls)) return;
  HWND window = CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, cls.hInstance, nullptr);
  if (!window) return;  // no window station (a service, wine without a display): console events remain
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

void prepareConsole() {
  // German text needs UTF-8 in the console; in a pipe or file the bytes pass unchanged anyway.
  // The console may belong to a command prompt, so its code page is put back at exit.
  savedOutputCodePage = GetConsoleOutputCP();
  if (savedOutputCodePage != 0 && savedOutputCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
    std::atexit(restoreCodePage);
}

void setConsoleTitle(std::string_view title) { SetConsoleTitleW(widen(title).c_str()); }

void minimizeConsole() {
  DWORD processes[4];
  if (GetConsoleProcessList(processes, 4) != 1) return;  // shared with a command prompt: leave it
  if (HWND console = GetConsoleWindow()) ShowWindow(console, SW_SHOWMINNOACTIVE);
}

void onStopRequest(std::function<void()> onStop) {
  static std::once_flag installed;
  std::call_once(installed, [&] {
    stopHandler = std::move(onStop);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    std::thread(sessionWindowLoop).detach();
  });
}

}  // namespace ravik::platform
