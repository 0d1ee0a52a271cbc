/*
 * Searches and lists certificates across the configured stores, whatever their kind. VisitStores
 * is the common path: it opens the locations in order, reports and skips those that fail, and
 * hands each opened store to a callback that can end the walk. ListStores lets the walk run to its
 * end, while FindSigningCertificate stops at the first match and takes the store with it. Both
 * load the locations anew on each call.
 */
#include "store_search.h"

#include <openssl/err.h>

#include "cert_store.h"
#include "messages.h"
#include "nss_store.h"
#include "pkcs11_store.h"

namespace kaldoven {

std::string StoreName(const StoreLocation& location) {
  switch (location.kind) {
    case StoreLocation::Kind::kPkcs12Folder:
      return "PKCS#12 folder " + location.location;
    case StoreLocation::Kind::kNssDatabase:
      return "NSS database " + location.location;
    case StoreLocation::Kind::kPkcs11Module:
      return "PKCS#11 module " + location.location;
  }
  return location.location;
}

std::unique_ptr<CertificateStore> OpenStore(const StoreLocation& location, const StoreReport& report) {
  switch (location.kind) {
    case StoreLocation::Kind::kPkcs12Folder:
      return std::make_unique<PersonalStore>(location.location);
    case StoreLocation::Kind::kNssDatabase:
      return OpenNssDatabase(location.location);
    case StoreLocation::Kind::kPkcs11Module:
      return OpenPkcs11Module(location.location, report);
  }
  // Reached only by a value outside the enumerators. As a StoreFailure it makes VisitStores skip
  // the location like a store that will not open.
  throw StoreFailure("unknown kind of store");
}

// The result tells whether at least one store opened, not whether the callback found anything. The
// callback gets the owning pointer by reference, so it may move the store out and keep it;
// otherwise the store is destroyed before the next location is opened.
bool VisitStores(const std::vector<StoreLocation>& locations, const StoreReport& report,
                 const std::function<bool(const StoreLocation&, std::unique_ptr<CertificateStore>&)>& visit) {
  bool opened = false;
  for (const auto& location : locations) {
    std::unique_ptr<CertificateStore> store;
    try {
      store = OpenStore(location, report);
    } catch (const StoreFailure& failure) {
      // Errors that OpenSSL queued for the failed store would otherwise be taken for those of a
      // later operation.
      ERR_clear_error();
      if (report) report(StoreName(location) + ": " + failure.what());
      continue;
    }
    opened = true;
    // Outside the try block, so a StoreFailure thrown during the visit is not taken for a failed
    // opening: it leaves this function and ends the walk.
    if (visit(location, store)) break;
  }
  return opened;
}

std::optional<FoundCertificate> FindInStore(CertificateStore& store, std::u16string_view text) {
  std::optional<FoundCertificate> found;
  store.Offer([&](const std::string&, FoundCertificate& candidate) {
    if (!ContainsIgnoringCase(SimpleNameText(X509_get_subject_name(candidate.certificate.get())), text))
      return false;
    // Takes the certificate and its key out of the candidate, so the candidate must not be used
    // after this.
    found = std::move(candidate);
    return true;
  });
  return found;
}

bool ListStores(std::vector<StoreListing>& listings, const StoreReport& report) {
  return VisitStores(LoadStoreLocations(), report,
                     [&](const StoreLocation& location, std::unique_ptr<CertificateStore>& store) {
                       // The reference stays valid while the inner callback fills it, because
                       // `listings` grows only at the next store.
                       StoreListing& listing = listings.emplace_back(StoreListing{StoreName(location), {}});
                       store->Offer([&](const std::string& where, FoundCertificate& candidate) {
                         const X509_NAME* subject = X509_get_subject_name(candidate.certificate.get());
                         listing.certificates.emplace_back(where, SimpleNameText(subject));
                         // False passes on to the next certificate, so that the listing is
                         // complete; the false below does the same for stores.
                         return false;
                       });
                       return false;
                     });
}

// The first match in location order wins. The length check sits inside the visit so that, when no
// store opens, the access failure is raised even for a text of the wrong length.
SigningCertificate FindSigningCertificate(std::u16string_view certificado, const StoreReport& report) {
  std::optional<SigningCertificate> signer;
  const bool opened = VisitStores(LoadStoreLocations(), report,
                                  [&](const StoreLocation&, std::unique_ptr<CertificateStore>& store) {
                                    // A store has opened: from here on only the text decides.
                                    if (certificado.size() != 9) return true;
                                    auto found = FindInStore(*store, certificado);
                                    if (!found) return false;
                                    // The store moves into the result beside its certificate and
                                    // key, so it outlives the walk. The walk has to stop here,
                                    // since `store` is now empty.
                                    signer.emplace(SigningCertificate{std::move(store), std::move(*found)});
                                    return true;
                                  });
  // Tested first: with no store opened `signer` is empty too, and the other message would hide the
  // cause.
  if (!opened) Raise(kMsgNoStoreAccess);
  if (!signer) Raise(kMsgCertificateNotFound);
  return std::move(*signer);
}

}  // namespace kaldoven
