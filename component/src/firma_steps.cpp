/*
 * Supplies a signing with its two inputs: the file's bytes, in pieces of bounded size, and the
 * certificate to sign with. A failure found here leaves as a raised message identifier, so callers
 * get no empty results to check for.
 */
#include "firma_steps.h"

#include "messages.h"

namespace kaldoven {

platform::os::File OpenFileToSign(const std::filesystem::path& path) {
  if (path.empty()) Raise(kMsgCannotReadSource);
  platform::os::File file = platform::os::OpenForReading(path);
  if (!file.is_open()) Raise(kMsgCannotReadSource);
  return file;
}

void ReadWholeFile(platform::os::File& file, const std::function<void(const uint8_t*, size_t)>& take) {
  const auto piece = std::make_unique_for_overwrite<uint8_t[]>(kSignPiece);
  for (bool end = false; !end;) {
    // Short reads (a pipe, a signal) are topped up: only the last piece may be short.
    size_t filled = 0;
    while (filled < kSignPiece) {
      const auto n = file.Read(piece.get() + filled, kSignPiece - filled);
      if (!n) Raise(kMsgCannotReadSource);
      if (*n == 0) {
        end = true;
        break;
      }
      filled += *n;
    }
    // With 196608 bytes per piece, a file of 196609 arrives as 196608 and 1; one of exactly 196608
    // ends with an empty round that must not reach `take`.
    if (filled > 0) take(piece.get(), filled);
  }
}

std::unique_ptr<crypto::SigningCertificate> FindSigningCertificate(std::u16string_view certificado,
                                                                   const crypto::StoreReport& report) {
  // Opened before the length check, so a store that cannot be opened is reported first.
  const auto store = crypto::OpenPersonalStore(report);
  if (certificado.size() != 9) Raise(kMsgCertificateNotFound);
  auto found = store->FindBySubject(certificado);
  if (!found) Raise(kMsgCertificateNotFound);
  return found;
}

}  // namespace kaldoven
