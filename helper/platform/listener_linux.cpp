// Linux listener options.
#include "platform/listener.hpp"

namespace ravik::platform {

void configureListener(boost::asio::ip::tcp::acceptor& a) {
  // Linux still refuses a second listener on the port; this only lets a restart bind at once.
  boost::system::error_code ignored;
  a.set_option(boost::asio::socket_base::reuse_address(true), ignored);
}

}  // namespace ravik::platform
