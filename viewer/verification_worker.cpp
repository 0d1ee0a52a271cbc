// sorvani-verifier: the viewer's worker process. It runs one verification (or one decoding) and
// ends; the viewer ends it whenever the user cancels, which no call inside the viewer's own
// process could do.
//   sorvani-verifier verifica CONTAINER DOCUMENT    VERIFICA through the COM layer; prints the
//                                                    result line (UTF-8)
//   sorvani-verifier decodifica CONTAINER DOCUMENT  writes the container's document without any
//                                                    verification
// Exit codes: verification_worker.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "container.h"
#include "kaldoven/kaldoven.h"
#include "platform/text/codecs.h"
#include "platform/text/utf.h"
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

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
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
  const auto slash = target.rfind('/');
  std::string temp =
      (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".sorvani-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Fail("No se puede crear " + temp + ": " + std::strerror(errno));
  const bool written = WriteAll(fd, document.data(), document.size()) && ::fsync(fd) == 0;
  const int error = errno;
  if (::close(fd) != 0 || !written || ::rename(temp.c_str(), target.c_str()) != 0) {
    const int why = written ? errno : error;
    ::unlink(temp.c_str());
    return Fail("No se puede escribir " + target + ": " + std::strerror(why));
  }
  return kWorkerDone;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "uso: sorvani-verifier verifica|decodifica CONTENEDOR DOCUMENTO\n");
    return kWorkerUsage;
  }
  const std::string_view verb = argv[1];
  if (verb == "verifica") return Verify(argv[2], argv[3]);
  if (verb == "decodifica") return Decode(argv[2], argv[3]);
  std::fprintf(stderr, "uso: sorvani-verifier verifica|decodifica CONTENEDOR DOCUMENTO\n");
  return kWorkerUsage;
}
