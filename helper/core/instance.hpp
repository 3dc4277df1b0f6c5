#pragma once
#include <cstdint>

namespace ravik {
// Whether a helper already answers on `port`: GET /status within 1.5 s gives 200 and a JSON
// object whose `ok` is true. Any other program on the port is not taken for a helper.
bool helperRunning(std::int64_t port);
}
