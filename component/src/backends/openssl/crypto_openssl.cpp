// The crypto back end on OpenSSL: the digest, the personal store made of this platform's stores,
// and signing with the PKCS#7 message assembled here.
#include <openssl/err.h>
#include <openssl/evp.h>

#include <ctime>

#include "backends/crypto.h"
#include "backends/openssl/name_text.h"
#include "backends/openssl/pkcs12_folder.h"
#include "backends/openssl/pkcs7_signature.h"
#include "messages.h"

namespace kaldoven::crypto {
namespace {

class OpenSslCertificate final : public SigningCertificate {
 public:
  explicit OpenSslCertificate(openssl::StoreEntry entry) : entry_(std::move(entry)) {}

  std::string SubjectText() const override {
    return openssl::SubjectText(X509_get_subject_name(entry_.certificate.get()));
  }

  std::vector<uint8_t> SignDetached(std::string_view content) const override {
    return openssl::BuildDetachedSignature(content, entry_.certificate.get(), entry_.key.get(),
                                           std::time(nullptr));
  }

 private:
  openssl::StoreEntry entry_;
};

// The stores searched for the first match, in order.
class StoreList final : public PersonalStore {
 public:
  explicit StoreList(std::vector<std::unique_ptr<openssl::CertificateStore>> stores)
      : stores_(std::move(stores)) {}

  std::unique_ptr<SigningCertificate> FindBySubject(std::u16string_view text) const override {
    for (const auto& store : stores_) {
      if (auto entry = store->FindBySubject(text))
        return std::make_unique<OpenSslCertificate>(std::move(*entry));
    }
    return nullptr;
  }

 private:
  std::vector<std::unique_ptr<openssl::CertificateStore>> stores_;
};

}  // namespace

Sha1Digest::Sha1Digest() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr ||
      EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha1(), nullptr) != 1) {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
    ERR_clear_error();
    Raise(kMsgSigningFailed);
  }
}

Sha1Digest::~Sha1Digest() {
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
}

void Sha1Digest::Update(const uint8_t* data, size_t size) {
  if (size > 0 && EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data, size) != 1) {
    ERR_clear_error();
    Raise(kMsgSigningFailed);
  }
}

std::string Sha1Digest::FinishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &length) != 1 || length != 20) {
    ERR_clear_error();
    Raise(kMsgSigningFailed);
  }
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 15];
  }
  return hex;
}

std::unique_ptr<PersonalStore> OpenPersonalStore() {
  std::vector<std::unique_ptr<openssl::CertificateStore>> stores;
  stores.push_back(std::make_unique<openssl::Pkcs12FolderStore>(openssl::PersonalStoreFolder()));
  return std::make_unique<StoreList>(std::move(stores));
}

}  // namespace kaldoven::crypto
