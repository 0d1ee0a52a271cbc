// The crypto back end on OpenSSL: the digest, the personal store made of this platform's stores,
// and signing with the PKCS#7 message assembled here.
#include <openssl/err.h>
#include <openssl/evp.h>

#include <ctime>
#include <optional>

#include "backends/crypto.h"
#include "backends/openssl/name_text.h"
#include "backends/openssl/pkcs7_signature.h"
#include "backends/openssl/store_list.h"
#include "messages.h"

namespace kaldoven::crypto {
namespace {

class OpenSslCertificate final : public SigningCertificate {
 public:
  // The store stays open while its key may be asked to sign.
  OpenSslCertificate(std::shared_ptr<const openssl::CertificateStore> store, openssl::StoreEntry entry)
      : store_(std::move(store)), entry_(std::move(entry)) {}

  std::string SubjectText() const override {
    return openssl::SubjectText(X509_get_subject_name(entry_.certificate.get()));
  }

  std::vector<uint8_t> SignDetached(std::string_view content) const override {
    return openssl::BuildDetachedSignature(content, entry_.certificate.get(), entry_.key.get(),
                                           std::time(nullptr));
  }

 private:
  std::shared_ptr<const openssl::CertificateStore> store_;
  openssl::StoreEntry entry_;  // released before the store
};

// The stores searched for the first match, in order. Each is opened when the search first reaches
// it; one that fails is reported once and skipped.
class StoreList final : public PersonalStore {
 public:
  StoreList(std::vector<openssl::StoreLocation> locations, StoreReport report)
      : locations_(std::move(locations)), report_(std::move(report)), opened_(locations_.size()) {}

  // Opens stores in order until one opens; false when none does.
  bool OpenAny() const {
    for (size_t i = 0; i < locations_.size(); ++i) {
      if (Store(i)) return true;
    }
    return false;
  }

  std::unique_ptr<SigningCertificate> FindBySubject(std::u16string_view text) const override {
    for (size_t i = 0; i < locations_.size(); ++i) {
      const auto store = Store(i);
      if (!store) continue;
      if (auto entry = store->FindBySubject(text))
        return std::make_unique<OpenSslCertificate>(store, std::move(*entry));
    }
    return nullptr;
  }

  std::vector<StoreListing> List() const override {
    std::vector<StoreListing> listings;
    for (size_t i = 0; i < locations_.size(); ++i) {
      const auto store = Store(i);
      if (!store) continue;
      StoreListing& listing = listings.emplace_back(StoreListing{openssl::StoreName(locations_[i]), {}});
      store->Offer([&](const std::string& where, openssl::StoreEntry& candidate) {
        const X509_NAME* subject = X509_get_subject_name(candidate.certificate.get());
        listing.certificates.emplace_back(where, openssl::SimpleNameText(subject));
        return false;
      });
    }
    return listings;
  }

 private:
  // The i-th store, opened on first use; null when it cannot be opened.
  std::shared_ptr<const openssl::CertificateStore> Store(size_t i) const {
    if (!opened_[i]) {
      try {
        opened_[i] =
            std::shared_ptr<const openssl::CertificateStore>(openssl::OpenStore(locations_[i], report_));
      } catch (const openssl::StoreFailure& failure) {
        ERR_clear_error();
        opened_[i] = nullptr;
        if (report_) report_(openssl::StoreName(locations_[i]) + ": " + failure.what());
      }
    }
    return *opened_[i];
  }

  std::vector<openssl::StoreLocation> locations_;
  StoreReport report_;
  // std::nullopt: not tried yet; null: failed.
  mutable std::vector<std::optional<std::shared_ptr<const openssl::CertificateStore>>> opened_;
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

std::unique_ptr<PersonalStore> OpenPersonalStore(const StoreReport& report) {
  auto stores = std::make_unique<StoreList>(openssl::LoadStoreLocations(), report);
  if (!stores->OpenAny()) Raise(kMsgNoStoreAccess);
  return stores;
}

}  // namespace kaldoven::crypto
