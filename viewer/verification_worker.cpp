// sorvani-verifier: the viewer's worker process. It runs one verification (or one decoding) and
// ends; the viewer ends it whenever the user cancels, which no call inside the viewer's own
// process could do.
//   sorvani-verifier verifica CONTAINER DOCUMENT    VERIFICA through the COM layer; prints the
//                                                    result line (UTF-8)
//   sorvani-verifier decodifica CONTAINER DOCUMENT  writes the container's document without any
//                                                    verification
//   sorvani-verifier servicio                        prints the address VERIFICA sends to
//   sorvani-verifier inspecciona CONTAINER           checks here that the signature matches the
//                                                    document and describes its certificate
//                                                    ("key=value" lines, signature_inspector.h)
// Exit codes: verification_worker.h.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "component_settings.h"
#include "container.h"
#include "kaldoven/kaldoven.h"
#include "platform/os/environment.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "platform/text/codecs.h"
#include "platform/text/utf.h"
#include "signature_inspector.h"
#include "verification_worker.h"

namespace {

using sorvani::kWorkerComponentFailed;
using sorvani::kWorkerDone;
using sorvani::kWorkerFailed;
using sorvani::kWorkerUsage;

int Fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  return kWorkerFailed;
}

// Created, called and released on this one thread: the class lives in a single-threaded
// apartment.
int Verify(const char* origen, const char* destino) {
  com::ComPtr<kaldoven::IKaldovenCtl> ctl;
  com::HRESULT hr = com::CoCreateInstance(kaldoven::CLSID_KaldovenCtl, nullptr, com::CLSCTX_INPROC_SERVER,
                                          kaldoven::IID_IKaldovenCtl, ctl.PutVoid());
  if (com::SUCCEEDED(hr) && !ctl) hr = com::E_NOINTERFACE;
  com::Bstr resultado;
  if (com::SUCCEEDED(hr)) {
    const com::Bstr rutaOrigen(platform::text::Utf8ToUtf16(origen));
    const com::Bstr rutaDestino(platform::text::Utf8ToUtf16(destino));
    hr = ctl->VERIFICA(rutaOrigen.get(), rutaDestino.get(), resultado.Put());
    ctl.Reset();
  }
  if (com::FAILED(hr)) {
    std::printf("%08X\n", static_cast<unsigned>(hr));
    return kWorkerComponentFailed;
  }
  const std::string line = platform::text::Utf16ToUtf8(resultado.view());
  std::fwrite(line.data(), 1, line.size(), stdout);
  return std::fflush(stdout) == 0 ? kWorkerDone : Fail("No se puede escribir el resultado.");
}

// The document goes to a new file of ours beside the target (readable by us alone, never through a
// link) and is renamed over the target once whole.
int Decode(const char* origen, const char* destino) {
  std::optional<kaldoven::F64Container> container;
  try {
    container = kaldoven::ReadContainer(origen);
  } catch (const std::exception&) {
    return Fail("El fichero tiene un formato incorrecto.");
  }
  if (!container) return Fail(std::string("No se puede leer ") + origen + ".");
  const std::vector<uint8_t> document = platform::text::Base64Decode(container->documentBase64);
  container.reset();

  const std::string target = destino;
  platform::os::FileReplacement out(target, 0600);
  if (!out.is_open())
    return Fail("No se puede crear un fichero junto a " + target + ": " + std::strerror(errno));
  if (!out.Write(document.data(), document.size()) || !out.Commit()) {
    return Fail("No se puede escribir " + target + ": " + std::strerror(errno));
  }
  return kWorkerDone;
}

int Inspect(const char* origen) {
  std::string error;
  const auto inspection = sorvani::InspectContainerFile(origen, error);
  if (!inspection) return Fail(error);
  const std::string lines = sorvani::InspectionLines(*inspection);
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  return std::fflush(stdout) == 0 ? kWorkerDone : Fail("No se puede escribir el resultado.");
}

}  // namespace

int main(int argc, char** argv) {
  // A worker of a batch: not being able to give way is no reason to fail.
  if (platform::os::IsEnvSet(sorvani::kWorkerBackgroundVariable)) (void)platform::os::RunInBackground();
  if (argc == 2 && std::string_view(argv[1]) == "servicio") {
    std::printf("%s\n", kaldoven::LoadVerificaSettings().url.c_str());
    return std::fflush(stdout) == 0 ? kWorkerDone : kWorkerFailed;
  }
  if (argc == 3 && std::string_view(argv[1]) == "inspecciona") return Inspect(argv[2]);
  if (argc != 4) {
    std::fprintf(stderr,
                 "uso: sorvani-verifier verifica|decodifica CONTENEDOR DOCUMENTO | inspecciona CONTENEDOR\n");
    return kWorkerUsage;
  }
  const std::string_view verb = argv[1];
  if (verb == "verifica") return Verify(argv[2], argv[3]);
  if (verb == "decodifica") return Decode(argv[2], argv[3]);
  std::fprintf(stderr,
               "uso: sorvani-verifier verifica|decodifica CONTENEDOR DOCUMENTO | inspecciona CONTENEDOR\n");
  return kWorkerUsage;
}
