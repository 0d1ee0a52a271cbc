#include "firma.h"

#include "backends/crypto.h"
#include "container.h"
#include "firma_steps.h"
#include "messages.h"
#include "platform/os/environment.h"
#include "platform/os/files.h"
#include "platform/text/codecs.h"
#include "signer.h"

namespace kaldoven {
namespace {

// The final component of a name: containers never carry a path, whichever separator it used.
std::u16string_view FinalComponent(std::u16string_view path) {
  const auto slash = path.find_last_of(u"/\\");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// The file is read twice, in pieces: once for the digest that is signed, then again for the
// container's Base64, which goes straight into the file; so memory stays the same at any size.
std::u16string Sign(std::u16string_view rutaOrigen, std::u16string_view certificado,
                    std::u16string_view rutaDestino, const crypto::StoreReport& report) {
  // A name that cannot reach the OS unchanged would read some other file.
  const auto source = platform::os::PathFromUtf16(rutaOrigen);
  if (!source) Raise(kMsgCannotReadSource);
  std::string digest;
  {
    platform::os::File file = OpenFileToSign(*source);
    crypto::Sha1Digest sha1;
    ReadWholeFile(file, [&](const uint8_t* data, size_t size) { sha1.Update(data, size); });
    digest = sha1.FinishHex();
  }
  std::u16string result;
  std::string signatureBase64;
  {
    const auto signer = FindSigningCertificate(certificado, report);
    const std::vector<uint8_t> signature = signer->SignDetached(digest);
    result = u"00 " + platform::os::AnsiToUtf16(SignerLine(signer->SubjectText()));
    signatureBase64 = platform::text::Base64Encode(signature.data(), signature.size());
  }  // the certificate and its key are released before writing

  const auto target = platform::os::PathFromUtf16(rutaDestino);
  if (!target) Raise(kMsgCannotWriteContainer);  // nothing written, no folder made
  platform::os::EnsureDirectories(*target);      // a failure shows when the container cannot be written
  ContainerWriter writer(*target);
  if (!writer.is_open()) Raise(kMsgCannotWriteContainer);
  writer.Begin(platform::os::Utf16ToAnsi(FinalComponent(rutaOrigen)));
  platform::os::File file = OpenFileToSign(*source);
  crypto::Sha1Digest check;
  const auto text = std::make_unique_for_overwrite<char[]>(platform::text::Base64EncodedSize(kSignPiece));
  ReadWholeFile(file, [&](const uint8_t* data, size_t size) {
    check.Update(data, size);
    writer.AppendDocument({text.get(), platform::text::Base64EncodeTo(data, size, text.get())});
  });
  // A file changed while it was being signed would give a container whose document is not the
  // one signed; the earlier container, if any, stays as it was.
  if (check.FinishHex() != digest) Raise(kMsgCannotReadSource);
  if (!writer.Finish(signatureBase64)) Raise(kMsgCannotWriteContainer);
  return result;
}

}  // namespace

std::u16string Firma(std::u16string_view rutaOrigen, std::u16string_view certificado,
                     std::u16string_view rutaDestino, const crypto::StoreReport& report) noexcept {
  int id = kMsgSigningFailed;
  try {
    return Sign(rutaOrigen, certificado, rutaDestino, report);
  } catch (const MessageError& e) {
    id = e.id();
  } catch (...) {
    // Out of memory while preparing the signature or the container.
  }
  try {
    return MessageLine(id);
  } catch (...) {
    return {};
  }
}

}  // namespace kaldoven
