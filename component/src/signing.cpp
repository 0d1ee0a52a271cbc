#include "signing.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "files.h"
#include "messages.h"

namespace kaldoven {
namespace {

struct Pkcs7Free {
  void operator()(PKCS7* p) const { PKCS7_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
struct AlgorStackFree {
  void operator()(STACK_OF(X509_ALGOR) * p) const { sk_X509_ALGOR_pop_free(p, X509_ALGOR_free); }
};

// Clears OpenSSL's error queue and raises 107.
[[noreturn]] void SigningFailed() {
  ERR_clear_error();
  Raise(kMsgSigningFailed);
}

}  // namespace

FileBytes ReadWholeFile(std::string_view path) {
  if (path.empty()) Raise(kMsgCannotReadSource);
  const std::string name(path);
  FileDescriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) Raise(kMsgCannotReadSource);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) Raise(kMsgCannotReadSource);

  // Sized by the file; a file that grows meanwhile (or reports no size) is read to its end anyway.
  FileBytes file;
  size_t capacity = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
  file.data = std::make_unique_for_overwrite<uint8_t[]>(capacity);
  for (;;) {
    if (file.size == capacity) {
      uint8_t probe;
      const auto n = ::read(fd.get(), &probe, 1);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        Raise(kMsgCannotReadSource);
      }
      capacity = capacity * 2 + 65536;
      auto bigger = std::make_unique_for_overwrite<uint8_t[]>(capacity);
      if (file.size > 0) std::memcpy(bigger.get(), file.data.get(), file.size);
      bigger[file.size++] = probe;
      file.data = std::move(bigger);
      continue;
    }
    const auto n = ::read(fd.get(), file.data.get() + file.size, capacity - file.size);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      Raise(kMsgCannotReadSource);
    }
    file.size += static_cast<size_t>(n);
  }
  return file;
}

std::string Sha1Hex(const uint8_t* data, size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data, size, digest, &length, EVP_sha1(), nullptr) != 1 || length != 20) SigningFailed();
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 15];
  }
  return hex;
}

std::vector<uint8_t> SignDetached(std::string_view content, X509* certificate, EVP_PKEY* key) {
  // A key that is not the certificate's would give a signature nobody can verify.
  if (certificate == nullptr || key == nullptr || X509_check_private_key(certificate, key) != 1)
    SigningFailed();
  constexpr int flags = PKCS7_PARTIAL | PKCS7_DETACHED | PKCS7_BINARY | PKCS7_NOSMIMECAP;
  std::unique_ptr<PKCS7, Pkcs7Free> p7(PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags));
  if (!p7) SigningFailed();
  // Adds the signer's certificate (the only one) and contentType; no CRLs are ever added.
  PKCS7_SIGNER_INFO* signer = PKCS7_sign_add_signer(p7.get(), certificate, key, EVP_sha1(), flags);
  if (signer == nullptr) SigningFailed();

  // signingTime: now, as UTCTime (the attribute owns the value once added).
  ASN1_UTCTIME* now = ASN1_UTCTIME_adj(nullptr, std::time(nullptr), 0, 0);
  if (now == nullptr) SigningFailed();
  if (PKCS7_add_signed_attribute(signer, NID_pkcs9_signingTime, V_ASN1_UTCTIME, now) != 1) {
    ASN1_UTCTIME_free(now);
    SigningFailed();
  }

  // sMIMECapabilities: RC2-CBC with the INTEGER 40, and nothing else.
  std::unique_ptr<STACK_OF(X509_ALGOR), AlgorStackFree> caps(sk_X509_ALGOR_new_null());
  if (!caps || PKCS7_simple_smimecap(caps.get(), NID_rc2_cbc, 40) != 1 ||
      PKCS7_add_attrib_smimecap(signer, caps.get()) != 1) {
    SigningFailed();
  }

  // contentType is already there; messageDigest is added while the content is digested.
  std::unique_ptr<BIO, BioFree> in(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
  if (!in || PKCS7_final(p7.get(), in.get(), flags) != 1) SigningFailed();

  unsigned char* der = nullptr;
  const int length = i2d_PKCS7(p7.get(), &der);
  if (length <= 0) SigningFailed();
  std::vector<uint8_t> signature(der, der + length);
  OPENSSL_free(der);
  return signature;
}

}  // namespace kaldoven
