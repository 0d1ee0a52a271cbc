// FIRMA's steps on CryptoAPI: the digest, the personal store "MY" and its subject search, the
// subject as text, and the detached PKCS#7 signature.
#pragma once

#include <windows.h>
// needs the types of windows.h
#include <wincrypt.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kaldoven::cryptoapi {

// Owns one reference to a certificate context.
class CertificateRef {
 public:
  explicit CertificateRef(PCCERT_CONTEXT context = nullptr) : context_(context) {}
  ~CertificateRef();
  CertificateRef(CertificateRef&& other) noexcept : context_(other.context_) { other.context_ = nullptr; }
  CertificateRef& operator=(CertificateRef&& other) noexcept;
  CertificateRef(const CertificateRef&) = delete;
  CertificateRef& operator=(const CertificateRef&) = delete;
  PCCERT_CONTEXT get() const { return context_; }

 private:
  PCCERT_CONTEXT context_;
};

// 40 uppercase hex digits of the SHA-1 digest; raises message 107.
std::string Sha1Hex(const uint8_t* data, size_t size);

// The first certificate of the current user's "MY" whose subject contains `certificado` (exactly
// nine characters) ignoring case. Raises 104 when the store cannot be opened, 105 otherwise.
CertificateRef FindSigningCertificate(std::u16string_view certificado);

// The subject as dotted-OID text, one RDN a line (CR LF), in the ANSI code page.
std::string SubjectText(PCCERT_CONTEXT certificate);

// The detached signature over `content`; raises message 107.
std::vector<uint8_t> SignDetached(std::string_view content, PCCERT_CONTEXT certificate);

}  // namespace kaldoven::cryptoapi
