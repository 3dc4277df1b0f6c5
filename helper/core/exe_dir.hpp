#pragma once
#include <filesystem>

namespace ravik {
// The folder of the running executable, symbolic links resolved; "." when unknown.
std::filesystem::path exeDir();
}
