// FIRMA's detached PKCS#7 signedData, assembled here whatever store the certificate came from;
// only the private-key operation is the store's.
#pragma once

#include <openssl/x509.h>

#include <cstdint>
#include <ctime>
#include <string_view>
#include <vector>

#include "backends/openssl/certificate_store.h"

namespace kaldoven::openssl {

// A detached signedData (DER) over `content`: SHA-1, the signer's certificate alone, no CRLs, the
// signed attributes contentType, messageDigest, signingTime (`signingTime` as UTCTime) and
// sMIMECapabilities holding only RC2-CBC with 40 bits. Raises message 107 on any failure,
// a missing key or one that is not the certificate's included.
std::vector<uint8_t> BuildDetachedSignature(std::string_view content, X509* certificate,
                                            const PrivateKey* key, std::time_t signingTime);

}  // namespace kaldoven::openssl
