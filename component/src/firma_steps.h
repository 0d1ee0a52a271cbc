// The steps of FIRMA that are the component's own: reading the file to sign and choosing the
// certificate (the cryptography itself is the back end's, backends/crypto.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "backends/crypto.h"
#include "platform/os/files.h"

namespace kaldoven {

// Bytes read at a time from the file to sign: a multiple of 3, so that the Base64 of the pieces
// joined is the Base64 of the whole file.
constexpr size_t kSignPiece = 3 * 65536;

// The file to sign, open for reading. An empty path or a file that cannot be opened raises
// message 103.
platform::os::File OpenFileToSign(const std::filesystem::path& path);

// Reads `file` to its end without holding it whole, handing `take` pieces of kSignPiece bytes
// (the last one shorter, an empty file none). A read error raises message 103.
void ReadWholeFile(platform::os::File& file, const std::function<void(const uint8_t*, size_t)>& take);

// Opens the personal store (message 104), checks that `certificado` is exactly nine characters
// and finds the first certificate whose subject contains it (message 105). The stores skipped go
// to `report`.
std::unique_ptr<crypto::SigningCertificate> FindSigningCertificate(std::u16string_view certificado,
                                                                   const crypto::StoreReport& report = {});

}  // namespace kaldoven
