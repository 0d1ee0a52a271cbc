/*
 * Serves the certificates of an NSS database as store entries whose keys sign inside the
 * database's token. NssDatabase starts an NSS context, opens the database as a slot and, in Offer,
 * pairs each certificate OpenSSL can parse with an NssKey. That key borrows the slot and holds its
 * own reference to the NSS certificate. The private key is looked up only when SignSha1 runs,
 * after any login the token needs.
 */
#include "backends/nss/nss_database.h"

#include <cert.h>
#include <keyhi.h>
#include <nss.h>
#include <pk11pub.h>

#include "backends/openssl/raw_signature.h"

// NSS declares its parameter helpers without C linkage.
extern "C" {
#include <utilpars.h>
}

namespace kaldoven::nss {
namespace {

using openssl::StoreEntry;
using openssl::StoreFailure;

// NSS for the life of one store. A context of our own leaves alone any use of NSS by the host.
class NssSession {
 public:
  NssSession() {
    // NSS starts without a certificate or module database; the one database used is added
    // afterwards by SECMOD_OpenUserDB.
    context_ = NSS_InitContext("", "", "", "", nullptr,
                               NSS_INIT_READONLY | NSS_INIT_NOCERTDB | NSS_INIT_NOMODDB |
                                   NSS_INIT_NOROOTINIT | NSS_INIT_OPTIMIZESPACE);
    // Throwing from the constructor means the destructor does not run, so NSS_ShutdownContext is
    // not given a null context.
    if (context_ == nullptr) throw StoreFailure("NSS cannot be initialised");
  }
  ~NssSession() { NSS_ShutdownContext(context_); }
  NssSession(const NssSession&) = delete;
  NssSession& operator=(const NssSession&) = delete;

 private:
  NSSInitContext* context_ = nullptr;
};

struct SlotFree {
  void operator()(PK11SlotInfo* p) const {
    // The database is closed while the slot reference is still held, since closing it needs the
    // slot.
    SECMOD_CloseUserDB(p);
    PK11_FreeSlot(p);
  }
};
struct CertificateFree {
  void operator()(CERTCertificate* p) const { CERT_DestroyCertificate(p); }
};
struct CertificateListFree {
  void operator()(CERTCertList* p) const { CERT_DestroyCertList(p); }
};
struct PrivateKeyFree {
  void operator()(SECKEYPrivateKey* p) const { SECKEY_DestroyPrivateKey(p); }
};
struct PortFree {
  void operator()(char* p) const { PORT_Free(p); }
};
using SlotPtr = std::unique_ptr<PK11SlotInfo, SlotFree>;

class NssKey final : public openssl::PrivateKey {
 public:
  // The slot belongs to the store, which outlives its keys.
  NssKey(PK11SlotInfo* slot, std::string database, CERTCertificate* certificate)
      : slot_(slot), database_(std::move(database)), certificate_(certificate) {}

  std::optional<std::vector<uint8_t>> SignSha1(std::span<const uint8_t> data) const override {
    // A login stays with the slot, so once one signature has unlocked the token the next does not
    // ask while it remains logged in.
    if (PK11_NeedLogin(slot_) && !PK11_IsLoggedIn(slot_, nullptr)) {
      // Asked once: a wrong password fails the signature and is not tried again.
      auto password = openssl::AskPassword("Contraseña de " + database_ + ": ");
      if (!password) return std::nullopt;
      // Declared after the password, so it is destroyed first and clears the characters before the
      // string frees them.
      openssl::Wipe wipe(*password);
      if (PK11_CheckUserPassword(slot_, password->c_str()) != SECSuccess) return std::nullopt;
    }
    // Offer attaches a key to a certificate without checking that the token has one; a missing
    // private key shows up here as null.
    std::unique_ptr<SECKEYPrivateKey, PrivateKeyFree> key(
        PK11_FindPrivateKeyFromCert(slot_, certificate_.get(), nullptr));
    if (!key) return std::nullopt;
    const KeyType nssType = SECKEY_GetPrivateKeyType(key.get());
    if (nssType != rsaKey && nssType != ecKey) return std::nullopt;
    const auto type = nssType == rsaKey ? openssl::RawKeyType::kRsa : openssl::RawKeyType::kEcdsa;
    auto input = openssl::RawSigningInput(type, data);
    const int length = PK11_SignatureLen(key.get());
    if (!input || length <= 0) return std::nullopt;
    std::vector<uint8_t> raw(static_cast<size_t>(length));
    SECItem toSign{siBuffer, input->data(), static_cast<unsigned>(input->size())};
    SECItem signature{siBuffer, raw.data(), static_cast<unsigned>(raw.size())};
    if (PK11_Sign(key.get(), &signature, &toSign) != SECSuccess) return std::nullopt;
    // PK11_Sign sets signature.len to the bytes it wrote, and the buffer is cut to that length.
    raw.resize(signature.len);
    return openssl::SignatureValue(type, std::move(raw));
  }

 private:
  PK11SlotInfo* slot_;
  std::string database_;
  std::unique_ptr<CERTCertificate, CertificateFree> certificate_;
};

class NssDatabase final : public openssl::CertificateStore {
 public:
  explicit NssDatabase(const std::string& database) : database_(database) {
    // The database's folder, quoted as NSS's module parameters want it.
    std::unique_ptr<char, PortFree> quoted(NSSUTIL_Escape(database.c_str(), '\''));
    if (!quoted) throw StoreFailure("the name cannot be used");
    // For example, sql:/home/ana/.pki/nssdb gives configdir='sql:/home/ana/.pki/nssdb'. An
    // unescaped quote in the folder name would end the value early.
    const std::string spec = "configdir='" + std::string(quoted.get()) +
                             "' tokenDescription='KALDOVEN' flags='readOnly,optimizeSpace'";
    slot_.reset(SECMOD_OpenUserDB(spec.c_str()));
    if (!slot_ || !PK11_IsPresent(slot_.get())) throw StoreFailure("the database cannot be opened");
  }

  void Offer(const Take& take) const override {
    std::unique_ptr<CERTCertList, CertificateListFree> list(PK11_ListCertsInSlot(slot_.get()));
    if (!list) return;
    for (CERTCertListNode* node = CERT_LIST_HEAD(list.get()); !CERT_LIST_END(node, list.get());
         node = CERT_LIST_NEXT(node)) {
      // d2i_X509 advances the pointer it is given, so it gets a local copy and derCert.data keeps
      // its place.
      const unsigned char* der = node->cert->derCert.data;
      openssl::X509Ptr certificate(d2i_X509(nullptr, &der, static_cast<long>(node->cert->derCert.len)));
      if (!certificate) continue;
      // The list releases its certificates when Offer returns, so the key takes a reference of its
      // own.
      StoreEntry candidate{std::move(certificate),
                           std::make_unique<NssKey>(slot_.get(), database_, CERT_DupCertificate(node->cert))};
      if (take({}, candidate)) return;
    }
  }

 private:
  NssSession session_;  // outlives the slot and every key handed out
  std::string database_;
  SlotPtr slot_;
};

}  // namespace

std::unique_ptr<openssl::CertificateStore> OpenNssDatabase(const std::string& database) {
  return std::make_unique<NssDatabase>(database);
}

}  // namespace kaldoven::nss
