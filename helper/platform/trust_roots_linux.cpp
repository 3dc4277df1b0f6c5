#include "platform/trust_roots.hpp"

namespace ravik::platform {

// OpenSSL's default paths point at the distribution's bundle.
std::vector<std::string> systemRootCertificates() { return {}; }

}  // namespace ravik::platform
