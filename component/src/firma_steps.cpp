#include "firma_steps.h"

#include <cstring>

#include "messages.h"
#include "platform/os/files.h"

namespace kaldoven {

FileBytes ReadWholeFile(const std::filesystem::path& path) {
  if (path.empty()) Raise(kMsgCannotReadSource);
  platform::os::File in = platform::os::OpenForReading(path);
  if (!in.is_open()) Raise(kMsgCannotReadSource);
  const auto status = in.Stat();
  if (!status) Raise(kMsgCannotReadSource);

  // Sized by the file; a file that grows meanwhile (or reports no size) is read to its end anyway.
  FileBytes file;
  size_t capacity = status->regular ? static_cast<size_t>(status->size) : 0;
  file.data = std::make_unique_for_overwrite<uint8_t[]>(capacity);
  for (;;) {
    if (file.size == capacity) {
      uint8_t probe;
      const auto n = in.Read(&probe, 1);
      if (!n) Raise(kMsgCannotReadSource);
      if (*n == 0) break;
      capacity = capacity * 2 + 65536;
      auto bigger = std::make_unique_for_overwrite<uint8_t[]>(capacity);
      if (file.size > 0) std::memcpy(bigger.get(), file.data.get(), file.size);
      bigger[file.size++] = probe;
      file.data = std::move(bigger);
      continue;
    }
    const auto n = in.Read(file.data.get() + file.size, capacity - file.size);
    if (!n) Raise(kMsgCannotReadSource);
    if (*n == 0) break;
    file.size += *n;
  }
  return file;
}

std::unique_ptr<crypto::SigningCertificate> FindSigningCertificate(std::u16string_view certificado,
                                                                   const crypto::StoreReport& report) {
  const auto store = crypto::OpenPersonalStore(report);
  if (certificado.size() != 9) Raise(kMsgCertificateNotFound);
  auto found = store->FindBySubject(certificado);
  if (!found) Raise(kMsgCertificateNotFound);
  return found;
}

}  // namespace kaldoven
