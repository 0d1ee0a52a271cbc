// The checking logic of verifyd, free of HTTP: decode a request body as the component encodes it,
// verify the detached PKCS#7 signature over the document's digest text, and word the answer.
#pragma once

#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace verifyd {

// Answer codes of the service.
enum Code : int {
  kOk = 0,
  kSignatureInvalid = 12,  // the signature does not match the document
  kExpired = 13,           // signer certificate (or its chain) expired
  kRevoked = 14,           // signer certificate revoked
  kSignerNotValid = 15,    // untrusted or otherwise unusable signer certificate
  kMalformed = 16,         // request or signature cannot be decoded
  kInternal = 99,          // the service itself failed
};

// Trust anchors and CRLs, loaded once at start-up and shared read-only by all requests.
class TrustStore {
 public:
  // Each path is a PEM or DER file, or a folder whose regular files are read (unreadable ones
  // skipped). Throws std::runtime_error naming the path when a file given by name yields nothing,
  // or when no trusted certificate was found at all. With CRLs, the signer's certificate must be
  // covered by a CRL of its issuer.
  static TrustStore Load(const std::vector<std::string>& trust, const std::vector<std::string>& crls);

  X509_STORE* get() const { return store_.get(); }
  bool checksCrls() const { return checksCrls_; }

 private:
  struct Free {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
  };
  std::unique_ptr<X509_STORE, Free> store_;
  bool checksCrls_ = false;
};

// Undoes the form encoding in place: "+" is a space, "%XX" a byte; anything else, a malformed
// escape included, stands for itself. Returns the decoded length (never more than `length`).
size_t FormDecodeInPlace(char* text, size_t length);
// The same on a copy.
std::string FormDecode(std::string_view body);

// The value of `name` in a decoded body of name=value pairs separated by "&" (first occurrence;
// a value runs to the next "&", so Base64 padding "=" stays in it).
std::optional<std::string_view> FieldValue(std::string_view decoded, std::string_view name);

struct Verdict {
  int code = kInternal;
  std::string signer;  // signer line (Windows-1252) when code is kOk
};

// Checks the detached signature `signatureDer` over `digestText`, the uppercase hex SHA-1 of the
// document.
Verdict CheckSignature(std::string_view digestText, std::string_view signatureDer, const TrustStore& trust);

// The whole request: body as received (form-encoded) to verdict. The body is decoded in place (no
// second copy of a large request), so its contents are lost.
Verdict CheckRequest(std::string& body, const TrustStore& trust);
// The same on a copy of `body`.
Verdict CheckRequest(std::string_view body, const TrustStore& trust);

// The answer line for a verdict, Windows-1252, ended by CR LF: "00 " and the signer line, or the
// code and a short text.
std::string AnswerText(const Verdict& verdict);

}  // namespace verifyd
