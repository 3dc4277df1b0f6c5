// Socket options of the helper's listening sockets.
#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace ravik::platform {

// After open(), before bind(). Windows: exclusive use, so no other process can bind the same
// port beside the helper (SO_REUSEADDR there would allow exactly that). Linux: SO_REUSEADDR, so a
// restart binds at once while old connections linger in TIME_WAIT.
void configureListener(boost::asio::ip::tcp::acceptor& a);

}  // namespace ravik::platform
