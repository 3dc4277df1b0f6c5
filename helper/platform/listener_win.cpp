// Windows listener options.
#include <winsock2.h>

#include "platform/listener.hpp"

namespace ravik::platform {

void configureListener(boost::asio::ip::tcp::acceptor& a) {
  // Without exclusive use another process could bind the same port beside the helper and take
  // its requests; SO_REUSEADDR would even invite that.
  const BOOL on = TRUE;
  ::setsockopt(a.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
}

}  // namespace ravik::platform
