// NSS databases as stores of the personal store: a browser's sql: database, opened read-only
// through NSS's own API; its private keys sign inside the database's token.
#pragma once

#include <memory>
#include <string>

#include "backends/openssl/certificate_store.h"

namespace kaldoven::nss {

// Opens the database named like "sql:/home/ana/.pki/nssdb"; throws openssl::StoreFailure when it
// cannot be opened. Its certificates are offered in the order the database yields them. Its
// password, when it has one, is asked through KALDOVEN_ASKPASS only when one of its keys is to
// sign, and once.
std::unique_ptr<openssl::CertificateStore> OpenNssDatabase(const std::string& database);

}  // namespace kaldoven::nss
