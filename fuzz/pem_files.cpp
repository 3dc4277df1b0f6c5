// The remote hub's stored certificate and key: garbage, truncated and mismatched PEM files must
// give a usable pair all the same (a new one when the stored one does not serve).
#include <fuzzer/FuzzedDataProvider.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "check.hpp"
#include "remote/cert.hpp"

using namespace ravik::remote;
namespace fs = std::filesystem;

namespace {

void write(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  CHECK(bool(out));
}

const std::string& goodPair(int which) {
  static const CertPair pair =
      *makeCert({boost::asio::ip::make_address_v4("192.168.1.20")}, std::chrono::system_clock::now()).pair;
  return which ? pair.keyPem : pair.certPem;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path dir = fs::temp_directory_path() / ("ravik-fuzz-pem-" + std::to_string(getpid()));
  FuzzedDataProvider in(data, size);
  fs::create_directories(dir);
  // Each file: the good one cut or spliced with the input, or the input alone.
  for (int which = 0; which < 2; ++which) {
    std::string text;
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        text = goodPair(which).substr(0, in.ConsumeIntegralInRange<std::size_t>(0, goodPair(which).size()));
        break;
      case 1: {
        text = goodPair(which);
        std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, text.size());
        text.replace(at, in.ConsumeIntegralInRange<std::size_t>(0, 16), in.ConsumeRandomLengthString(64));
        break;
      }
      case 2:
        text = goodPair(1 - which);
        break;
      default:
        text = in.ConsumeRandomLengthString(4096);
    }
    write(dir / (which ? kKeyFile : kCertFile), text);
  }
  CertResult r = remoteCert(dir, {boost::asio::ip::make_address_v4("192.168.1.20")}, std::chrono::system_clock::now());
  CHECK(r.pair.has_value());
  // The pair handed to the TLS server always loads and matches.
  BIO* cb = BIO_new_mem_buf(r.pair->certPem.data(), int(r.pair->certPem.size()));
  BIO* kb = BIO_new_mem_buf(r.pair->keyPem.data(), int(r.pair->keyPem.size()));
  X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
  CHECK(cert && key && X509_check_private_key(cert, key) == 1);
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(cb);
  BIO_free(kb);
  return 0;
}
