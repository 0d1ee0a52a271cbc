// verifyd takes request bodies from anyone who reaches it: any bytes must give one of its answer
// codes, never a crash.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "verify.h"

namespace {

// A throwaway self-signed anchor, so the chain checks run as they do in the service.
verifyd::TrustStore MakeTrust() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("fuzz CA"), -1,
                             -1, 0);
  X509_set_issuer_name(cert, name);
  X509_sign(cert, key, EVP_sha256());
  const auto path =
      std::filesystem::temp_directory_path() / ("verifyd_fuzz_ca_" + std::to_string(getpid()) + ".pem");
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) std::abort();
  PEM_write_X509(f, cert);
  std::fclose(f);
  X509_free(cert);
  EVP_PKEY_free(key);
  auto trust = verifyd::TrustStore::Load({path.string()}, {});
  std::filesystem::remove(path);
  return trust;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const verifyd::TrustStore trust = MakeTrust();
  const auto verdict =
      verifyd::CheckRequest(std::string_view(reinterpret_cast<const char*>(data), size), trust);
  switch (verdict.code) {
    case verifyd::kOk:
    case verifyd::kSignatureInvalid:
    case verifyd::kExpired:
    case verifyd::kRevoked:
    case verifyd::kSignerNotValid:
    case verifyd::kMalformed:
    case verifyd::kInternal:
      break;
    default:
      std::abort();
  }
  if (verifyd::AnswerText(verdict).empty()) std::abort();
  return 0;
}
