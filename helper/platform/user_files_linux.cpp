/*
 * Resolves the configuration folder from XDG_CONFIG_HOME or HOME, creates missing folders one
 * level at a time with mode 0700, and writes files through a randomly named temporary file that is
 * created 0600, filled, synced and renamed over the target.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/process.hpp"
#include "platform/user_files.hpp"

namespace ravik::platform {

std::optional<std::filesystem::path> userConfigDir() {
  if (auto xdg = environmentVariable("XDG_CONFIG_HOME"); xdg && !xdg->empty()) return std::filesystem::path(*xdg);
  if (auto home = environmentVariable("HOME"); home && !home->empty())
    return std::filesystem::path(*home) / ".config";
  return std::nullopt;
}

bool makePrivateDir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return true;
  // Parents are made first, recursively; the parent_path() != dir test stops at the root, whose
  // parent is itself.
  if (dir.has_parent_path() && dir.parent_path() != dir && !makePrivateDir(dir.parent_path())) return false;
  // EEXIST is accepted because the folder may appear between the check and mkdir; the final
  // is_directory still rejects a plain file of that name.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return std::filesystem::is_directory(dir, ec);
}

bool writePrivateFile(const std::filesystem::path& file, std::string_view bytes) {
  std::random_device rd;
  const auto temp = file.parent_path() / (file.filename().string() + ".tmp" + std::to_string(rd()));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0;  // the umask may have taken bits away, never added any
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += std::size_t(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // close runs even after a failed write, so the descriptor is always released.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace ravik::platform
