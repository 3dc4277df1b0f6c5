/*
 * Builds the one client TLS context that all outbound requests share, and fills its trust store
 * from three sources. build runs once, on the first clientTls call, through a function-local
 * static. It allows only TLS 1.2 and later and requires peer verification. It then loads OpenSSL's
 * default verify paths, then the platform's DER roots, then any PEM file named by RAVIK_CA_FILE.
 * Certificates are only ever added to the store, so each source extends the ones before it.
 */
#include "net/tls.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/log.hpp"
#include "platform/process.hpp"
#include "platform/trust_roots.hpp"

namespace ravik::net {

namespace ssl = boost::asio::ssl;

namespace {

// Reads one DER certificate and skips it silently if it does not parse. The store keeps its own
// reference, so the local one is freed.
void addDer(ssl::context& ctx, const std::string& der) {
  auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (!cert) return;
  X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx.native_handle()), cert);  // a duplicate is harmless
  X509_free(cert);
}

void addCaFile(ssl::context& ctx) {
  auto path = platform::environmentVariable("RAVIK_CA_FILE");
  if (!path || path->empty()) return;
  std::ifstream in(std::filesystem::u8path(*path), std::ios::binary);
  std::stringstream pem;
  pem << in.rdbuf();
  // A file that fails to open or read leaves the stream failed. Nothing is then parsed, and the
  // same log line reports that no certificates were read.
  int added = in ? addPemCertificates(ctx, pem.str()) : 0;
  if (added == 0) log("RAVIK_CA_FILE: keine Zertifikate gelesen aus " + *path);
}

ssl::context* build() {
  auto* ctx = new ssl::context(ssl::context::tls_client);
  ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                   ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  ctx->set_verify_mode(ssl::verify_peer);
  boost::system::error_code ec;
  ctx->set_default_verify_paths(ec);  // missing paths leave only the other sources
  for (const std::string& der : platform::systemRootCertificates()) addDer(*ctx, der);
  addCaFile(*ctx);
  return ctx;
}

}  // namespace

// PEM_read_bio_X509 returns null at the end of the text or at a block it cannot read, which ends
// the loop. Only certificates the store accepts are counted.
int addPemCertificates(ssl::context& ctx, const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return 0;
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx.native_handle()), cert) == 1) ++added;
    X509_free(cert);
  }
  BIO_free(bio);
  ERR_clear_error();  // the read past the last certificate leaves "no start line" behind
  return added;
}

ssl::context& clientTls() {
  static ssl::context* ctx = build();  // never freed: requests may still run while the process ends
  return *ctx;
}

}  // namespace ravik::net
