// The steps of FIRMA that are the component's own: reading the file to sign and choosing the
// certificate (the cryptography itself is the back end's, backends/crypto.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "backends/crypto.h"

namespace kaldoven {

// A file's bytes, in one buffer sized once and not zero-filled.
struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

// The whole file at `path`. An empty path, a file that cannot be opened for reading or a read
// error raises message 103.
FileBytes ReadWholeFile(const std::filesystem::path& path);

// Opens the personal store (message 104), checks that `certificado` is exactly nine characters
// and finds the first certificate whose subject contains it (message 105). The stores skipped go
// to `report`.
std::unique_ptr<crypto::SigningCertificate> FindSigningCertificate(std::u16string_view certificado,
                                                                   const crypto::StoreReport& report = {});

}  // namespace kaldoven
