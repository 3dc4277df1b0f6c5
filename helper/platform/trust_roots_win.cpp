#include "platform/trust_roots.hpp"

#include <windows.h>
#include <wincrypt.h>

namespace ravik::platform {

// OpenSSL knows nothing of the Windows certificate stores: copy the "ROOT" store out.
std::vector<std::string> systemRootCertificates() {
  std::vector<std::string> out;
  HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
  if (!store) return out;
  PCCERT_CONTEXT cert = nullptr;
  while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
    if (cert->dwCertEncodingType & X509_ASN_ENCODING)
      out.emplace_back(reinterpret_cast<const char*>(cert->pbCertEncoded), cert->cbCertEncoded);
  }
  CertCloseStore(store, 0);
  return out;
}

}  // namespace ravik::platform
