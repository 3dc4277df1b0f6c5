// The operating system's trusted root certificates, for TLS clients built on OpenSSL.
#pragma once
#include <string>
#include <vector>

namespace ravik::platform {

// The certificates of the system's root store, each DER-encoded. Empty where OpenSSL's own
// default paths already are the system store (Linux).
std::vector<std::string> systemRootCertificates();

}  // namespace ravik::platform
