// FIRMA's cryptography on CryptoAPI: the SHA-1 digest, the current user's system store "MY" with
// its subject search, CertNameToStrA for the subject text, and CryptSignMessage for the detached
// signature.
#include <windows.h>
// needs the types of windows.h
#include <wincrypt.h>

#include <memory>

#include "backends/crypto.h"
#include "messages.h"

namespace kaldoven::crypto {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// The default RSA provider's handle, its default key container created with `newKeySetFlags` when
// it does not exist yet; zero on failure.
HCRYPTPROV AcquireDefaultProvider(DWORD newKeySetFlags) {
  HCRYPTPROV provider = 0;
  if (CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, 0)) return provider;
  if (GetLastError() == static_cast<DWORD>(NTE_BAD_KEYSET) &&
      CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, newKeySetFlags)) {
    return provider;
  }
  return 0;
}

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
  bytes.resize(size);
  return bytes;
}

}  // namespace

namespace {

// A SHA-1 hash on the default provider (its default key container created when missing).
struct HashState {
  Provider provider{CRYPT_NEWKEYSET};
  HCRYPTHASH hash = 0;
};

}  // namespace

Sha1Digest::Sha1Digest() : context_(nullptr) {
  auto state = std::make_unique<HashState>();
  if (!state->provider.get() || !CryptCreateHash(state->provider.get(), CALG_SHA1, 0, 0, &state->hash))
    Raise(kMsgSigningFailed);
  context_ = state.release();
}

Sha1Digest::~Sha1Digest() {
  auto* state = static_cast<HashState*>(context_);
  if (state->hash) CryptDestroyHash(state->hash);
  delete state;
}

void Sha1Digest::Update(const uint8_t* data, size_t size) {
  const HCRYPTHASH hash = static_cast<HashState*>(context_)->hash;
  // As few calls as the sizes allow: a piece handed over is one call unless it exceeds a DWORD.
  while (size > 0) {
    const DWORD piece = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(size);
    if (!CryptHashData(hash, data, piece, 0)) Raise(kMsgSigningFailed);
    data += piece;
    size -= piece;
  }
}

// The size and then the value of the digest, as uppercase hex.
std::string Sha1Digest::FinishHex() {
  const HCRYPTHASH hash = static_cast<HashState*>(context_)->hash;
  BYTE digest[20];
  DWORD length = 0;
  DWORD sizeLength = sizeof length;
  if (!CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&length), &sizeLength, 0) ||
      length != sizeof digest || !CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0))
    Raise(kMsgSigningFailed);
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(2 * sizeof digest);
  for (BYTE b : digest) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

namespace {

// One reference to a certificate of the store; the key is the one its provider information names.
class CryptoApiCertificate final : public SigningCertificate {
 public:
  explicit CryptoApiCertificate(PCCERT_CONTEXT context) : context_(context) {}
  ~CryptoApiCertificate() override { CertFreeCertificateContext(context_); }
  CryptoApiCertificate(const CryptoApiCertificate&) = delete;
  CryptoApiCertificate& operator=(const CryptoApiCertificate&) = delete;

  // CertNameToStrA, asked for the size and then for the text, without its terminating NUL.
  std::string SubjectText() const override {
    constexpr DWORD type = CERT_OID_NAME_STR | CERT_NAME_STR_CRLF_FLAG;
    CERT_NAME_BLOB* subject = &context_->pCertInfo->Subject;
    const DWORD size = CertNameToStrA(kEncoding, subject, type, nullptr, 0);
    if (size <= 1) return {};
    std::string text(size, '\0');
    const DWORD written = CertNameToStrA(kEncoding, subject, type, text.data(), size);
    text.resize(written > 0 ? written - 1 : 0);
    return text;
  }

  std::vector<uint8_t> SignDetached(std::string_view content) const override;

 private:
  PCCERT_CONTEXT context_;
};

std::vector<uint8_t> CryptoApiCertificate::SignDetached(std::string_view content) const {
  // signingTime: now, in UTC.
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  std::vector<BYTE> time = Encode(PKCS_UTC_TIME, &now);

  // sMIMECapabilities: RC2-CBC with the INTEGER 40, and nothing else.
  BYTE forty[] = {0x02, 0x01, 0x28};
  CRYPT_SMIME_CAPABILITY capability{const_cast<LPSTR>(szOID_RSA_RC2CBC), {sizeof forty, forty}};
  CRYPT_SMIME_CAPABILITIES capabilities{1, &capability};
  std::vector<BYTE> caps = Encode(PKCS_SMIME_CAPABILITIES, &capabilities);

  CRYPT_ATTR_BLOB timeBlob{static_cast<DWORD>(time.size()), time.data()};
  CRYPT_ATTR_BLOB capsBlob{static_cast<DWORD>(caps.size()), caps.data()};
  CRYPT_ATTRIBUTE attributes[] = {{const_cast<LPSTR>(szOID_RSA_signingTime), 1, &timeBlob},
                                  {const_cast<LPSTR>(szOID_RSA_SMIMECapabilities), 1, &capsBlob}};

  PCCERT_CONTEXT certificates[] = {context_};
  CRYPT_SIGN_MESSAGE_PARA para{};
  para.cbSize = sizeof para;
  para.dwMsgEncodingType = kEncoding;
  para.pSigningCert = context_;
  para.HashAlgorithm.pszObjId = const_cast<LPSTR>(szOID_OIWSEC_sha1);
  para.cMsgCert = 1;
  para.rgpMsgCert = certificates;
  para.cAuthAttr = 2;
  para.rgAuthAttr = attributes;

  // Detached: the content is signed, not carried. The size first, then the message.
  const BYTE* pieces[] = {reinterpret_cast<const BYTE*>(content.data())};
  DWORD lengths[] = {static_cast<DWORD>(content.size())};
  DWORD size = 0;
  if (!CryptSignMessage(&para, TRUE, 1, pieces, lengths, nullptr, &size)) Raise(kMsgSigningFailed);
  std::vector<uint8_t> signature(size);
  if (!CryptSignMessage(&para, TRUE, 1, pieces, lengths, signature.data(), &size)) Raise(kMsgSigningFailed);
  signature.resize(size);
  return signature;
}

// The current user's system store "MY", opened with the default provider.
class SystemStore final : public PersonalStore {
 public:
  SystemStore(HCRYPTPROV provider, HCERTSTORE store) : provider_(provider), store_(store) {}
  // The store may release the provider it was opened with: OpenPersonalStore took a reference
  // for it, so releasing ours is safe either way.
  ~SystemStore() override {
    CertCloseStore(store_, 0);
    CryptReleaseContext(provider_, 0);
  }
  SystemStore(const SystemStore&) = delete;
  SystemStore& operator=(const SystemStore&) = delete;

  // CERT_FIND_SUBJECT_STR_W: the subject's simple name text contains `text`, ignoring case.
  std::unique_ptr<SigningCertificate> FindBySubject(std::u16string_view text) const override {
    const std::wstring wanted(text.begin(), text.end());
    PCCERT_CONTEXT found =
        CertFindCertificateInStore(store_, kEncoding, 0, CERT_FIND_SUBJECT_STR_W, wanted.c_str(), nullptr);
    if (!found) return nullptr;
    auto certificate = std::make_unique<CryptoApiCertificate>(CertDuplicateCertificateContext(found));
    CertFreeCertificateContext(found);
    return certificate;
  }

  // The one store, its certificates' subjects as simple name text (CERT_SIMPLE_NAME_STR).
  std::vector<StoreListing> List() const override {
    StoreListing listing{"system store MY", {}};
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store_, nullptr); c != nullptr;
         c = CertEnumCertificatesInStore(store_, c)) {
      CERT_NAME_BLOB* subject = &c->pCertInfo->Subject;
      const DWORD size = CertNameToStrW(kEncoding, subject, CERT_SIMPLE_NAME_STR, nullptr, 0);
      std::wstring text(size, L'\0');
      const DWORD written =
          size > 1 ? CertNameToStrW(kEncoding, subject, CERT_SIMPLE_NAME_STR, text.data(), size) : 0;
      text.resize(written > 0 ? written - 1 : 0);
      listing.certificates.emplace_back(std::string(), std::u16string(text.begin(), text.end()));
    }
    return {std::move(listing)};
  }

 private:
  HCRYPTPROV provider_;
  HCERTSTORE store_;
};

}  // namespace

// The default provider with its default key container (created in the machine's key store when
// missing), and "MY" opened with it.
// The one store skips nothing: `report` is never called.
std::unique_ptr<PersonalStore> OpenPersonalStore(const StoreReport& /*report*/) {
  const HCRYPTPROV provider = AcquireDefaultProvider(CRYPT_NEWKEYSET | CRYPT_MACHINE_KEYSET);
  if (!provider) Raise(kMsgNoStoreAccess);
  if (!CryptContextAddRef(provider, nullptr, 0)) {
    CryptReleaseContext(provider, 0);
    Raise(kMsgNoStoreAccess);
  }
  const HCERTSTORE store = CertOpenSystemStoreA(provider, "MY");
  if (!store) {
    CryptReleaseContext(provider, 0);
    Raise(kMsgNoStoreAccess);
  }
  return std::make_unique<SystemStore>(provider, store);
}

}  // namespace kaldoven::crypto
