// Windows processes: the module path, environment, and browsers started by CreateProcessW.
#include <windows.h>

#include <thread>

#include "platform/process.hpp"
#include "platform/utf16_win.hpp"

namespace ravik::platform {

std::optional<std::filesystem::path> executablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) return std::filesystem::path(buffer.substr(0, n));
    if (buffer.size() >= 32768) return std::nullopt;  // longer than any Windows path
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> environmentVariable(std::string_view name) {
  const std::wstring wideName = widen(name);
  SetLastError(ERROR_SUCCESS);
  const DWORD n = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(wideName.c_str(), value.data(), n);
  if (got == 0 || got >= n) return std::nullopt;  // changed in between
  value.resize(got);
  return narrow(value);
}

bool isLaunchableFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

BrowserSearch browserSearch() { return BrowserSearch::installFolders; }

bool runningAsRoot() { return false; }

std::optional<std::string> startDetached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::wstring application = widen(program);
  std::wstring commandLine = widen(windowsCommandLine(argv));  // CreateProcessW may write into it

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The application name is explicit, so no search can pick another program; no handle is
  // inherited, so the browser keeps none of the helper's sockets.
  if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &process))
    return program + ": " + systemMessage(GetLastError());
  CloseHandle(process.hThread);
  std::thread([handle = process.hProcess] {
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
  }).detach();
  return std::nullopt;
}

}  // namespace ravik::platform
