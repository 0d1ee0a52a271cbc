// PKCS#11 modules as stores of the personal store: smart cards through OpenSC, or any module
// p11-kit lists. The modules are loaded through p11-kit and driven by direct PKCS#11 calls; a
// token's private key signs on the token and never leaves it.
#pragma once

#include <memory>
#include <string>

#include "backends/crypto.h"
#include "backends/openssl/certificate_store.h"

namespace kaldoven::pkcs11 {

// Loads and initialises the module (a path, or a file name in p11-kit's module folder); throws
// openssl::StoreFailure when it cannot. A module that loads counts as opened with or without
// tokens. Naming p11-kit's proxy module stands for the modules p11-kit registers for it. Its tokens
// are offered in slot order, the certificates of each in the order the token yields them; a token
// that cannot be read is reported and skipped. The PIN is asked through KALDOVEN_ASKPASS only when
// a key is to sign, once, and never tried again when the token refuses it.
std::unique_ptr<openssl::CertificateStore> OpenPkcs11Module(const std::string& module,
                                                            const crypto::StoreReport& report);

}  // namespace kaldoven::pkcs11
