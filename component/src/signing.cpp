#include "signing.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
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
struct AlgorStackFree {
  void operator()(STACK_OF(X509_ALGOR) * p) const { sk_X509_ALGOR_pop_free(p, X509_ALGOR_free); }
};

std::array<uint8_t, 20> Sha1(const uint8_t* data, size_t size) {
  std::array<uint8_t, 20> digest;
  unsigned int length = 0;
  if (EVP_Digest(data, size, digest.data(), &length, EVP_sha1(), nullptr) != 1 || length != digest.size())
    SigningFailed();
  return digest;
}

// Whether `value` is a signature of the SHA-1 digest by the certificate's key.
bool Verifies(EVP_PKEY* publicKey, std::span<const uint8_t> digest, const std::vector<uint8_t>& value) {
  std::unique_ptr<EVP_PKEY_CTX, EvpPkeyCtxFree> context(EVP_PKEY_CTX_new(publicKey, nullptr));
  return context && EVP_PKEY_verify_init(context.get()) == 1 &&
         EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha1()) == 1 &&
         EVP_PKEY_verify(context.get(), value.data(), value.size(), digest.data(), digest.size()) == 1;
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
  const auto digest = Sha1(data, size);
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (size_t i = 0; i < digest.size(); ++i) {
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 15];
  }
  return hex;
}

std::vector<uint8_t> SignDetached(std::string_view content, X509* certificate, PrivateKey& key) {
  EVP_PKEY* publicKey = certificate == nullptr ? nullptr : X509_get0_pubkey(certificate);
  if (publicKey == nullptr) SigningFailed();
  constexpr int flags = PKCS7_PARTIAL | PKCS7_DETACHED | PKCS7_BINARY | PKCS7_NOSMIMECAP;
  std::unique_ptr<PKCS7, Pkcs7Free> p7(PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags));
  if (!p7) SigningFailed();
  // Adds the signer's certificate (the only one), the algorithms and contentType. The public key
  // stands in for the private one: OpenSSL never signs here, the key below does.
  PKCS7_SIGNER_INFO* signer = PKCS7_sign_add_signer(p7.get(), certificate, publicKey, EVP_sha1(), flags);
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

  // messageDigest of the content, which the message does not carry.
  const auto digest = Sha1(reinterpret_cast<const uint8_t*>(content.data()), content.size());
  if (PKCS7_add1_attrib_digest(signer, digest.data(), static_cast<int>(digest.size())) != 1) SigningFailed();
  PKCS7* data = p7->d.sign->contents;
  if (!PKCS7_type_is_data(data)) SigningFailed();
  ASN1_OCTET_STRING_free(data->d.data);
  data->d.data = nullptr;

  // The signature covers the signed attributes in their DER (a SET, sorted).
  unsigned char* attributes = nullptr;
  const int length = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(signer->auth_attr), &attributes,
                                   ASN1_ITEM_rptr(PKCS7_ATTR_SIGN));
  if (length <= 0) SigningFailed();
  const auto signedDigest = Sha1(attributes, static_cast<size_t>(length));
  OPENSSL_free(attributes);
  const std::vector<uint8_t> value = key.SignSha1Digest(signedDigest);
  if (!Verifies(publicKey, signedDigest, value) ||
      ASN1_STRING_set(signer->enc_digest, value.data(), static_cast<int>(value.size())) != 1) {
    SigningFailed();
  }

  unsigned char* der = nullptr;
  const int size = i2d_PKCS7(p7.get(), &der);
  if (size <= 0) SigningFailed();
  std::vector<uint8_t> signature(der, der + size);
  OPENSSL_free(der);
  return signature;
}

std::vector<uint8_t> SignDetached(std::string_view content, X509* certificate, EVP_PKEY* key) {
  // A key that is not the certificate's would give a signature nobody can verify.
  if (certificate == nullptr || key == nullptr || X509_check_private_key(certificate, key) != 1)
    SigningFailed();
  if (EVP_PKEY_up_ref(key) != 1) SigningFailed();
  const auto memoryKey = MemoryKey(EvpPkeyPtr(key));
  return SignDetached(content, certificate, *memoryKey);
}

}  // namespace kaldoven
