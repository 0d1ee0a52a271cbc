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

std::u16string Sign(std::u16string_view rutaOrigen, std::u16string_view certificado,
                    std::u16string_view rutaDestino) {
  F64Container container;
  std::u16string result;
  {
    const FileBytes file = ReadWholeFile(platform::os::PathFromUtf16(rutaOrigen));
    const std::string digest = crypto::Sha1Hex(file.data.get(), file.size);
    const auto signer = FindSigningCertificate(certificado);
    const std::vector<uint8_t> signature = signer->SignDetached(digest);
    result = u"00 " + platform::os::AnsiToUtf16(SignerLine(signer->SubjectText()));

    container.fileName = platform::os::Utf16ToAnsi(FinalComponent(rutaOrigen));
    container.documentBase64 = platform::text::Base64Encode(file.data.get(), file.size);
    container.signatureBase64 = platform::text::Base64Encode(signature.data(), signature.size());
  }  // the file's bytes, the certificate and its key are released before writing

  const auto target = platform::os::PathFromUtf16(rutaDestino);
  platform::os::EnsureDirectories(target);  // a failure shows when the container cannot be written
  if (!WriteContainer(target, container)) Raise(kMsgCannotWriteContainer);
  return result;
}

}  // namespace

std::u16string Firma(std::u16string_view rutaOrigen, std::u16string_view certificado,
                     std::u16string_view rutaDestino) noexcept {
  int id = kMsgSigningFailed;
  try {
    return Sign(rutaOrigen, certificado, rutaDestino);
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
