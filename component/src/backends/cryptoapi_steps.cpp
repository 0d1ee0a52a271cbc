/*
 * Finds a signing certificate in the current user's "MY" store, renders its subject as text, makes
 * a detached PKCS#7 signature with it, and computes SHA-1 digests as hex. The certificate from
 * FindSigningCertificate is owned by a CertificateRef, whose raw context SubjectText and
 * SignDetached borrow, so the reference must outlive those calls. Failures leave through Raise
 * with a message number, except in SubjectText, which returns an empty string. Variable-length
 * results are fetched in two calls, one for the size and one for the data.
 */
#include "backends/cryptoapi_steps.h"

#include "messages.h"

namespace kaldoven::cryptoapi {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// The default RSA provider's handle, its default key container created with `newKeySetFlags` when
// it does not exist yet; zero on failure.
HCRYPTPROV AcquireDefaultProvider(DWORD newKeySetFlags) {
  HCRYPTPROV provider = 0;
  if (CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, 0)) return provider;
  // Only a missing key container leads to creating one; after a different error the result is
  // zero.
  if (GetLastError() == static_cast<DWORD>(NTE_BAD_KEYSET) &&
      CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, newKeySetFlags)) {
    return provider;
  }
  return 0;
}

// Releases the handle at scope end. Construction does not raise, so users must test get() for zero
// and choose the message themselves.
class Provider {
 public:
  explicit Provider(DWORD newKeySetFlags) : handle_(AcquireDefaultProvider(newKeySetFlags)) {}
  ~Provider() {
    if (handle_) CryptReleaseContext(handle_, 0);
  }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  HCRYPTPROV get() const { return handle_; }

 private:
  HCRYPTPROV handle_;
};

// CryptEncodeObject's two rounds: the size, then the bytes. Raises 107.
std::vector<BYTE> Encode(LPCSTR structType, const void* value) {
  DWORD size = 0;
  if (!CryptEncodeObject(kEncoding, structType, value, nullptr, &size)) Raise(kMsgSigningFailed);
  std::vector<BYTE> bytes(size);
  if (!CryptEncodeObject(kEncoding, structType, value, bytes.data(), &size)) Raise(kMsgSigningFailed);
  // The second call stores the length actually written in `size`, which may be less than the first
  // estimate.
  bytes.resize(size);
  return bytes;
}

}  // namespace

CertificateRef::~CertificateRef() {
  if (context_) CertFreeCertificateContext(context_);
}

// Frees the reference held so far before taking over the other's, which is left null so that its
// destructor frees nothing. The self-check keeps an object from freeing its own context.
CertificateRef& CertificateRef::operator=(CertificateRef&& other) noexcept {
  if (this != &other) {
    if (context_) CertFreeCertificateContext(context_);
    context_ = other.context_;
    other.context_ = nullptr;
  }
  return *this;
}

std::string Sha1Hex(const uint8_t* data, size_t size) {
  const Provider provider(CRYPT_NEWKEYSET);
  if (!provider.get()) Raise(kMsgSigningFailed);
  HCRYPTHASH hash = 0;
  if (!CryptCreateHash(provider.get(), CALG_SHA1, 0, 0, &hash)) Raise(kMsgSigningFailed);
  // One call for the whole file, unless it is larger than one call can take.
  bool ok = true;
  // Runs at least once, so empty input still makes one call, with length 0. Larger input goes in
  // pieces of at most 0x7FFFFFFF bytes, because the length parameter is a DWORD.
  do {
    const DWORD piece = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(size);
    ok = CryptHashData(hash, data, piece, 0);
    data += piece;
    size -= piece;
  } while (ok && size > 0);
  BYTE digest[20];
  DWORD length = 0;
  DWORD sizeLength = sizeof length;
  // `length` first receives the digest size, which must be 20 to fit the buffer, and then serves
  // as the buffer size for reading the value.
  ok = ok && CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&length), &sizeLength, 0) &&
       length == sizeof digest && CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0);
  // Failures since the hash was created are gathered in `ok`, so that the hash is destroyed before
  // raising, and before `provider` releases the context it belongs to.
  CryptDestroyHash(hash);
  if (!ok) Raise(kMsgSigningFailed);
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(2 * sizeof digest);
  for (BYTE b : digest) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

CertificateRef FindSigningCertificate(std::u16string_view certificado) {
  const Provider provider(CRYPT_NEWKEYSET | CRYPT_MACHINE_KEYSET);
  HCERTSTORE store = provider.get() ? CertOpenSystemStoreA(provider.get(), "MY") : nullptr;
  if (!store) Raise(kMsgNoStoreAccess);
  struct StoreClose {
    HCERTSTORE store;
    ~StoreClose() { CertCloseStore(store, 0); }
  } close{store};
  // Checked after opening the store, so an unavailable store raises 104 even when the length is
  // wrong. A text of other than nine characters raises 105 without a search.
  if (certificado.size() != 9) Raise(kMsgCertificateNotFound);
  const std::wstring wanted(certificado.begin(), certificado.end());
  PCCERT_CONTEXT found =
      CertFindCertificateInStore(store, kEncoding, 0, CERT_FIND_SUBJECT_STR_W, wanted.c_str(), nullptr);
  if (!found) Raise(kMsgCertificateNotFound);
  // The result holds its own reference, which keeps the certificate usable after `close` shuts the
  // store on return.
  CertificateRef result(CertDuplicateCertificateContext(found));
  CertFreeCertificateContext(found);
  return result;
}

std::string SubjectText(PCCERT_CONTEXT certificate) {
  constexpr DWORD type = CERT_OID_NAME_STR | CERT_NAME_STR_CRLF_FLAG;
  CERT_NAME_BLOB* subject = &certificate->pCertInfo->Subject;
  const DWORD size = CertNameToStrA(kEncoding, subject, type, nullptr, 0);
  // The size counts the terminating NUL, so 1 means an empty text.
  if (size <= 1) return {};
  std::string text(size, '\0');
  const DWORD written = CertNameToStrA(kEncoding, subject, type, text.data(), size);
  text.resize(written > 0 ? written - 1 : 0);  // without the terminating NUL
  return text;
}

std::vector<uint8_t> SignDetached(std::string_view content, PCCERT_CONTEXT certificate) {
  // signingTime: now, in UTC.
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  std::vector<BYTE> time = Encode(PKCS_UTC_TIME, &now);

  // sMIMECapabilities: RC2-CBC with the INTEGER 40, and nothing else.
  BYTE forty[] = {0x02, 0x01, 0x28};
  CRYPT_SMIME_CAPABILITY capability{const_cast<LPSTR>(szOID_RSA_RC2CBC), {sizeof forty, forty}};
  CRYPT_SMIME_CAPABILITIES capabilities{1, &capability};
  std::vector<BYTE> caps = Encode(PKCS_SMIME_CAPABILITIES, &capabilities);

  // The blobs point into `time` and `caps` without copying, so both vectors must stay alive and
  // unchanged until the last CryptSignMessage call.
  CRYPT_ATTR_BLOB timeBlob{static_cast<DWORD>(time.size()), time.data()};
  CRYPT_ATTR_BLOB capsBlob{static_cast<DWORD>(caps.size()), caps.data()};
  CRYPT_ATTRIBUTE attributes[] = {{const_cast<LPSTR>(szOID_RSA_signingTime), 1, &timeBlob},
                                  {const_cast<LPSTR>(szOID_RSA_SMIMECapabilities), 1, &capsBlob}};

  PCCERT_CONTEXT certificates[] = {certificate};
  CRYPT_SIGN_MESSAGE_PARA para{};
  para.cbSize = sizeof para;
  para.dwMsgEncodingType = kEncoding;
  para.pSigningCert = certificate;
  para.HashAlgorithm.pszObjId = const_cast<LPSTR>(szOID_OIWSEC_sha1);
  // Puts the signer's certificate alone in the message, without the rest of its chain.
  para.cMsgCert = 1;
  para.rgpMsgCert = certificates;
  para.cAuthAttr = 2;
  para.rgAuthAttr = attributes;

  const BYTE* pieces[] = {reinterpret_cast<const BYTE*>(content.data())};
  DWORD lengths[] = {static_cast<DWORD>(content.size())};
  DWORD size = 0;
  // TRUE asks for a detached signature, which leaves the content out of the message. This first
  // call passes no buffer and only obtains the size to allocate.
  if (!CryptSignMessage(&para, TRUE, 1, pieces, lengths, nullptr, &size)) Raise(kMsgSigningFailed);
  std::vector<uint8_t> signature(size);
  if (!CryptSignMessage(&para, TRUE, 1, pieces, lengths, signature.data(), &size)) Raise(kMsgSigningFailed);
  // The size from the first call can exceed the final message, so unused bytes at the end are cut
  // off.
  signature.resize(size);
  return signature;
}

}  // namespace kaldoven::cryptoapi
