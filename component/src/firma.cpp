#include "firma.h"

#include "ansi.h"
#include "codecs.h"
#include "container.h"
#include "files.h"
#include "messages.h"
#include "signer.h"
#include "signing.h"

namespace kaldoven {
namespace {

// The final component of a name: containers never carry a path, whichever separator it used.
std::u16string_view FinalComponent(std::u16string_view path) {
  const auto slash = path.find_last_of(u"/\\");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::u16string Sign(std::u16string_view rutaOrigen, std::u16string_view certificado,
                    std::u16string_view rutaDestino, const StoreReport& report) {
  F64Container container;
  std::u16string result;
  {
    const FileBytes file = ReadWholeFile(Utf16ToUtf8(rutaOrigen));
    const std::string digest = Sha1Hex(file.data.get(), file.size);
    const SigningCertificate signer = FindSigningCertificate(certificado, report);
    X509* certificate = signer.found.certificate.get();
    if (!signer.found.key) Raise(kMsgSigningFailed);  // a certificate whose store holds no key for it
    const std::vector<uint8_t> signature = SignDetached(digest, certificate, *signer.found.key);
    result = u"00 " + Cp1252ToUtf16(SignerLine(certificate));

    container.fileName = Utf16ToCp1252(FinalComponent(rutaOrigen));
    container.documentBase64 = Base64Encode(file.data.get(), file.size);
    container.signatureBase64 = Base64Encode(signature.data(), signature.size());
  }  // the file's bytes, the certificate, its key and its store are released before writing

  const std::string target = Utf16ToUtf8(rutaDestino);
  EnsureDirectories(target);  // a failure shows when the container cannot be written
  if (!WriteContainer(target, container)) Raise(kMsgCannotWriteContainer);
  return result;
}

}  // namespace

std::u16string Firma(std::u16string_view rutaOrigen, std::u16string_view certificado,
                     std::u16string_view rutaDestino, const StoreReport& report) noexcept {
  int id = kMsgSigningFailed;
  try {
    return Sign(rutaOrigen, certificado, rutaDestino, report);
  } catch (const MessageError& e) {
    id = e.id();
  } catch (...) {
    // Out of memory while preparing the signature or the container.
  }
  try {
    return Utf8ToUtf16(MessageText(id));
  } catch (...) {
    return {};
  }
}

}  // namespace kaldoven
