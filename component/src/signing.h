// The steps of FIRMA: read the file, digest it, sign the digest text.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "private_key.h"

namespace kaldoven {

// A file's bytes, in one buffer sized once and not zero-filled.
struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

// The whole file at `path` (UTF-8). An empty path, a file that cannot be opened for reading or a
// read error raises message 103.
FileBytes ReadWholeFile(std::string_view path);

// The SHA-1 digest of the bytes as 40 uppercase hex digits; raises message 107 on failure.
std::string Sha1Hex(const uint8_t* data, size_t size);

// A detached PKCS#7 signedData (DER) over `content`: SHA-1, the signer's certificate alone, the
// signed attributes contentType, messageDigest, signingTime (UTCTime, now) and sMIMECapabilities
// holding only RC2-CBC with 40 bits. The message is built here; `key` only signs the digest of the
// signed attributes, and a signature that the certificate's public key does not verify is refused.
// Raises message 107 on any failure.
std::vector<uint8_t> SignDetached(std::string_view content, X509* certificate, PrivateKey& key);

// The same with a key in memory; a missing key, or one that is not the certificate's, raises 107.
std::vector<uint8_t> SignDetached(std::string_view content, X509* certificate, EVP_PKEY* key);

}  // namespace kaldoven
