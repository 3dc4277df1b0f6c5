/*
 * Provides the home-network server's TLS certificate and the PC's private IPv4 addresses that it
 * must name. remoteCert reads a stored PEM pair and keeps it when usable confirms that key and
 * certificate match, that now lies in the validity window and that every current LAN address is a
 * subject alternative name. Otherwise makeCert builds a new self-signed P-256 certificate, which
 * remoteCert then tries to store. OpenSSL objects are held in unique_ptr with their matching free
 * function, and failures are reported as text taken from the OpenSSL error queue.
 */
#include "remote/cert.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "core/exe_dir.hpp"
#include "platform/user_files.hpp"

namespace ravik::remote {

namespace {

namespace ip = boost::asio::ip;

constexpr const char* kFolder = "Ravik-Connect";
constexpr const char* kCommonName = "Ravik Connect Fernbedienung";
constexpr const char* kOrganisation = "Ravik Connect";
// notBefore lies one hour before creation, so a device whose clock runs up to an hour behind still
// sees the certificate as valid.
constexpr auto kBackdate = std::chrono::hours(1);
constexpr int kValidYears = 10;
// Serials are reduced modulo 2^62, which keeps them positive and within 64 bits.
constexpr std::uint64_t kSerialLimit = std::uint64_t{1} << 62;
// Files larger than 64 KiB are not read at all, which ends up with a new pair just as a missing
// file does.
constexpr std::uintmax_t kMaxPemBytes = 64 * 1024;

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;
using NamesPtr = std::unique_ptr<GENERAL_NAMES, Deleter<GENERAL_NAMES, GENERAL_NAMES_free>>;

// Takes the oldest queued error and then empties the queue, so a later call does not report stale
// entries; with no queued error only `what` is returned.
std::string opensslError(const char* what) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (!code) return what;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return std::string(what) + ": " + text;
}

// Copies what has been written into the memory BIO; the result is empty when nothing was written.
std::string bioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return n > 0 ? std::string(data, std::size_t(n)) : std::string();
}

// The mask on the second byte covers 172.16/12: 172.31.x gives 31 & 0xf0 = 16 and counts as
// private, while 172.32.x gives 32 and does not.
bool isPrivate(const ip::address_v4& a) {
  auto b = a.to_bytes();
  return b[0] == 10 || (b[0] == 172 && (b[1] & 0xf0) == 16) || (b[0] == 192 && b[1] == 168);
}

std::optional<std::string> readSmall(const std::filesystem::path& file) {
  std::error_code ec;
  auto size = std::filesystem::file_size(file, ec);
  if (ec || size > kMaxPemBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // A read failure other than reaching the end of the file counts as unreadable.
  if (!in && !in.eof()) return std::nullopt;
  return text.str();
}

X509Ptr certFrom(const std::string& pem) {
  // The memory BIO reads the string in place, so pem must outlive it; the BIO is freed on return,
  // and a parse failure yields a null pointer.
  BioPtr bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
  return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

KeyPtr keyFrom(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
  return KeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// Only 4-byte IP entries are collected, so IPv6 entries and DNS names are skipped; with no SAN
// extension the set is empty.
std::set<ip::address_v4> certIPs(X509* cert) {
  std::set<ip::address_v4> out;
  NamesPtr names(static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
  if (!names) return out;
  for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
    if (name->type != GEN_IPADD || ASN1_STRING_length(name->d.iPAddress) != 4) continue;
    ip::address_v4::bytes_type bytes;
    std::copy_n(ASN1_STRING_get0_data(name->d.iPAddress), 4, bytes.begin());
    out.insert(ip::address_v4(bytes));
  }
  return out;
}

// A stored pair is kept while it matches, is valid now and names every current address: a
// certificate without the address in the QR code would fail on the phone.
bool usable(const CertPair& pair, const std::vector<ip::address_v4>& ips, std::time_t now) {
  // X509_cmp_time is negative when the certificate time is before now, so the pair must have
  // started and not yet expired. With an empty ips list only the key match and the time window are
  // checked.
  X509Ptr cert = certFrom(pair.certPem);
  KeyPtr key = keyFrom(pair.keyPem);
  bool ok = cert && key && X509_check_private_key(cert.get(), key.get()) == 1 &&
            X509_cmp_time(X509_get0_notBefore(cert.get()), &now) < 0 &&
            X509_cmp_time(X509_get0_notAfter(cert.get()), &now) > 0;
  if (ok) {
    auto named = certIPs(cert.get());
    for (const auto& a : ips) ok = ok && named.contains(a);
  }
  // Failed parsing leaves entries on the error queue, which opensslError would otherwise report
  // later as if they came from makeCert.
  ERR_clear_error();
  return ok;
}

bool addExtension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  // The certificate is passed as both issuer and subject because it signs itself.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

// Ten calendar years on; 29 February rolls over to 1 March.
std::time_t tenYearsOn(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const auto day = floor<days>(at);
  const year_month_day date{day};
  const year_month_day later{date.year() + years(kValidYears), date.month(), date.day()};
  // Adding back the time since midnight (at - day) makes the expiry fall at the same clock time
  // ten years on.
  return system_clock::to_time_t(sys_days(later) + (at - day));
}

}  // namespace

std::filesystem::path certDir() {
  auto config = platform::userConfigDir();
  // A configuration folder that is absent or empty falls back to the executable's folder.
  if (config && !config->empty()) return *config / kFolder;
  return exeDir() / kFolder;
}

std::vector<ip::address_v4> lanIPs(const std::vector<platform::NetInterface>& interfaces) {
  std::vector<ip::address_v4> out;
  for (const auto& iface : interfaces) {
    if (!iface.up || iface.loopback) continue;
    for (const auto& a : iface.addresses) {
      // Addresses without a known prefix length are skipped; IPv4-mapped IPv6 addresses are turned
      // into IPv4 so that they go through the private-range test.
      if (!a.prefixLength) continue;
      std::optional<ip::address_v4> v4;
      if (a.address.is_v4()) v4 = a.address.to_v4();
      else if (a.address.to_v6().is_v4_mapped()) v4 = ip::make_address_v4(ip::v4_mapped, a.address.to_v6());
      if (v4 && isPrivate(*v4)) out.push_back(*v4);
    }
  }
  return out;
}

std::vector<ip::address_v4> lanIPs() { return lanIPs(platform::interfaces()); }

std::vector<std::string> remoteURLs(int port) {
  std::vector<std::string> out;
  for (const auto& a : lanIPs()) out.push_back("https://" + a.to_string() + ":" + std::to_string(port) + "/");
  return out;
}

CertResult makeCert(const std::vector<ip::address_v4>& ips, std::chrono::system_clock::time_point at) {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) return {std::nullopt, opensslError("Schlüssel nicht erzeugt")};
  X509Ptr cert(X509_new());
  if (!cert) return {std::nullopt, opensslError("Zertifikat nicht angelegt")};

  std::uint64_t serial = 0;
  while (serial == 0) {  // 0 is no valid serial number
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {std::nullopt, opensslError("keine Zufallszahlen")};
    // The 8 random bytes are folded big-endian into 64 bits and then reduced below 2^62; the loop
    // repeats only when the result is 0.
    for (unsigned char b : bytes) serial = serial << 8 | b;
    serial %= kSerialLimit;
  }
  const std::time_t from = std::chrono::system_clock::to_time_t(at - kBackdate);

  X509_NAME* name = X509_get_subject_name(cert.get());
  std::string san = std::string("DNS:localhost,DNS:") + kLocalName + ",IP:127.0.0.1";
  for (const auto& a : ips) san += ",IP:" + a.to_string();
  // The && chain stops at the first failing step. Setting the issuer to the subject name makes the
  // certificate self-issued, and the key usage is limited to server authentication.
  bool ok = X509_set_version(cert.get(), X509_VERSION_3) == 1 &&
            ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serial) == 1 &&
            X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(kOrganisation), -1, -1, 0) == 1 &&
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(kCommonName), -1, -1, 0) == 1 &&
            X509_set_issuer_name(cert.get(), name) == 1 &&
            ASN1_TIME_set(X509_getm_notBefore(cert.get()), from) != nullptr &&
            ASN1_TIME_set(X509_getm_notAfter(cert.get()), tenYearsOn(at)) != nullptr &&
            X509_set_pubkey(cert.get(), key.get()) == 1 &&
            addExtension(cert.get(), NID_key_usage, "critical,digitalSignature") &&
            addExtension(cert.get(), NID_ext_key_usage, "serverAuth") &&
            addExtension(cert.get(), NID_subject_alt_name, san);
  if (!ok) return {std::nullopt, opensslError("Zertifikat nicht gebaut")};
  // X509_sign returns the signature length, so 0 or a negative value means failure.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) return {std::nullopt, opensslError("nicht signiert")};

  BioPtr certBio(BIO_new(BIO_s_mem())), keyBio(BIO_new(BIO_s_mem()));
  if (!certBio || !keyBio || PEM_write_bio_X509(certBio.get(), cert.get()) != 1 ||
      PEM_write_bio_PrivateKey_traditional(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return {std::nullopt, opensslError("PEM nicht geschrieben")};
  return {CertPair{bioText(certBio.get()), bioText(keyBio.get())}, {}};
}

CertResult remoteCert(const std::filesystem::path& dir, const std::vector<ip::address_v4>& ips,
                      std::chrono::system_clock::time_point now) {
  auto certPem = readSmall(dir / kCertFile);
  auto keyPem = readSmall(dir / kKeyFile);
  // Both files must be readable; if either one is missing or too large, a new pair is made.
  if (certPem && keyPem) {
    CertPair stored{*certPem, *keyPem};
    if (usable(stored, ips, std::chrono::system_clock::to_time_t(now))) return {stored, {}};
  }
  CertResult made = makeCert(ips, now);
  if (!made.pair) return made;
  // An unwritable folder only means this pair serves this run alone.
  if (platform::makePrivateDir(dir)) {
    // The certificate file is written only after the key file succeeded, and the new pair is
    // returned whatever the writes did.
    if (platform::writePrivateFile(dir / kKeyFile, made.pair->keyPem))
      platform::writePrivateFile(dir / kCertFile, made.pair->certPem);
  }
  return made;
}

CertResult remoteCert() { return remoteCert(certDir(), lanIPs(), std::chrono::system_clock::now()); }

}  // namespace ravik::remote
