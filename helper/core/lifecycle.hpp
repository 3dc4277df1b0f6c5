// The helper's life from the command line to "Beendet.".
#pragma once
#include <string>
#include <vector>

namespace ravik {
int run(const std::vector<std::string>& args);
}
