/*
 * Windows counterparts: the configuration folder is APPDATA, folders come from create_directories,
 * and a file is written under a random temporary name, flushed and moved over the target.
 */
#include <windows.h>

#include <fstream>
#include <random>

#include "platform/process.hpp"
#include "platform/user_files.hpp"
#include "platform/utf16_win.hpp"

namespace ravik::platform {

std::optional<std::filesystem::path> userConfigDir() {
  auto appData = environmentVariable("APPDATA");
  if (!appData || appData->empty()) return std::nullopt;
  return std::filesystem::path(widen(*appData));
}

bool makePrivateDir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return std::filesystem::is_directory(dir, ec);
}

bool writePrivateFile(const std::filesystem::path& file, std::string_view bytes) {
  std::random_device rd;
  auto temp = file;
  temp += L".tmp" + std::to_wstring(rd());
  // CREATE_NEW fails if the name already exists, and share mode 0 keeps others from opening the
  // file while it is written.
  HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
  ok = FlushFileBuffers(h) && ok;
  ok = CloseHandle(h) && ok;
  // Replaces an existing target; a temporary file left by any failure is deleted below.
  ok = ok && MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileW(temp.c_str());
  return ok;
}

}  // namespace ravik::platform
