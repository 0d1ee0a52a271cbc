#include "backends/openssl/pkcs7_signature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>

#include <memory>

#include "messages.h"

namespace kaldoven::openssl {
namespace {

struct Pkcs7Free {
  void operator()(PKCS7* p) const { PKCS7_free(p); }
};
struct AlgorStackFree {
  void operator()(STACK_OF(X509_ALGOR) * p) const { sk_X509_ALGOR_pop_free(p, X509_ALGOR_free); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct OpenSslFree {
  void operator()(unsigned char* p) const { OPENSSL_free(p); }
};

// Clears OpenSSL's error queue and raises 107.
[[noreturn]] void SigningFailed() {
  ERR_clear_error();
  Raise(kMsgSigningFailed);
}

bool Verifies(EVP_PKEY* publicKey, std::span<const uint8_t> data, const std::vector<uint8_t>& signature) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha1(), nullptr, publicKey) == 1 &&
         EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data.data(), data.size()) == 1;
}

}  // namespace

std::vector<uint8_t> BuildDetachedSignature(std::string_view content, X509* certificate,
                                            const PrivateKey* key, std::time_t signingTime) {
  EVP_PKEY* publicKey = certificate != nullptr ? X509_get0_pubkey(certificate) : nullptr;
  if (publicKey == nullptr || key == nullptr) SigningFailed();
  constexpr int flags = PKCS7_PARTIAL | PKCS7_DETACHED | PKCS7_BINARY | PKCS7_NOSMIMECAP;
  std::unique_ptr<PKCS7, Pkcs7Free> p7(PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags));
  if (!p7) SigningFailed();
  // Adds the signer's certificate (the only one) and contentType; no CRLs are ever added. The
  // signer's algorithms follow from the certificate's public key; the private key is asked for
  // the signature alone, below.
  PKCS7_SIGNER_INFO* signer = PKCS7_sign_add_signer(p7.get(), certificate, publicKey, EVP_sha1(), flags);
  if (signer == nullptr) SigningFailed();

  // signingTime, as UTCTime (the attribute owns the value once added).
  ASN1_UTCTIME* time = ASN1_UTCTIME_adj(nullptr, signingTime, 0, 0);
  if (time == nullptr) SigningFailed();
  if (PKCS7_add_signed_attribute(signer, NID_pkcs9_signingTime, V_ASN1_UTCTIME, time) != 1) {
    ASN1_UTCTIME_free(time);
    SigningFailed();
  }

  // sMIMECapabilities: RC2-CBC with the INTEGER 40, and nothing else.
  std::unique_ptr<STACK_OF(X509_ALGOR), AlgorStackFree> caps(sk_X509_ALGOR_new_null());
  if (!caps || PKCS7_simple_smimecap(caps.get(), NID_rc2_cbc, 40) != 1 ||
      PKCS7_add_attrib_smimecap(signer, caps.get()) != 1) {
    SigningFailed();
  }

  // messageDigest: the content's digest. The content itself stays out of the message (detached).
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  if (EVP_Digest(content.data(), content.size(), digest, &digestLength, EVP_sha1(), nullptr) != 1 ||
      PKCS7_add1_attrib_digest(signer, digest, static_cast<int>(digestLength)) != 1) {
    SigningFailed();
  }

  // The signature covers the DER of the signed attributes.
  unsigned char* attributes = nullptr;
  const int attributesLength = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(signer->auth_attr), &attributes,
                                             ASN1_ITEM_rptr(PKCS7_ATTR_SIGN));
  std::unique_ptr<unsigned char, OpenSslFree> attributesOwner(attributes);
  if (attributesLength <= 0) SigningFailed();
  const std::span<const uint8_t> signedBytes(attributes, static_cast<size_t>(attributesLength));
  const auto signature = key->SignSha1(signedBytes);
  // A key that is not the certificate's would give a signature nobody can verify.
  if (!signature || !Verifies(publicKey, signedBytes, *signature)) SigningFailed();
  if (ASN1_STRING_set(signer->enc_digest, signature->data(), static_cast<int>(signature->size())) != 1) {
    SigningFailed();
  }

  unsigned char* der = nullptr;
  const int length = i2d_PKCS7(p7.get(), &der);
  if (length <= 0) SigningFailed();
  std::vector<uint8_t> out(der, der + length);
  OPENSSL_free(der);
  return out;
}

}  // namespace kaldoven::openssl
