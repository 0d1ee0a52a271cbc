// modMain's verification client: reads the embedded document name from the container, prepares
// the document's path in the temporary folder and has the signature component verify the
// container and write the document there.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <cstring>
#include <stdexcept>

#include "app.h"
#include "background.h"
#include "desktop.h"
#include "kaldoven/kaldoven.h"
#include "state.h"
#include "verification_client.h"

namespace sorvani {
namespace {

// A failure of the component layer, with the platform's status code.
class ComponentError : public std::runtime_error {
 public:
  ComponentError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

QString Hex(com::HRESULT hr) {
  return QString::asprintf("0x%08X", static_cast<unsigned>(hr));
}

QString Describe(com::HRESULT hr) {
  QString text;
  switch (hr) {
    case com::REGDB_E_CLASSNOTREG:
      text = QStringLiteral("Clase no registrada: el componente KALDOVEN no está registrado en este equipo.");
      break;
    case com::REGDB_E_READREGDB:
      text = QStringLiteral("No se puede leer el registro de clases.");
      break;
    case com::CO_E_DLLNOTFOUND:
      text = QStringLiteral("No se puede cargar el módulo del componente KALDOVEN.");
      break;
    case com::CO_E_ERRORINDLL:
      text = QStringLiteral("El módulo registrado para el componente KALDOVEN no es válido.");
      break;
    case com::E_NOINTERFACE:
      text = QStringLiteral("El componente no admite la interfaz solicitada.");
      break;
    case com::E_OUTOFMEMORY:
      text = QStringLiteral("Memoria insuficiente.");
      break;
    default:
      text = QStringLiteral("Error del componente.");
      break;
  }
  return text + QStringLiteral(" (") + Hex(hr) + QStringLiteral(")");
}

// A fresh instance, one VERIFICA call through the interface's slot, release: all on one worker
// thread, since the class lives in a single-threaded apartment.
QString CallVerifica(const QString& origen, const QString& destino) {
  com::HRESULT failure = com::S_OK;
  QString line;
  RunWithoutInput([&] {
    com::ComPtr<kaldoven::IKaldovenCtl> ctl;
    const com::HRESULT created =
        com::CoCreateInstance(kaldoven::CLSID_KaldovenCtl, nullptr, com::CLSCTX_INPROC_SERVER,
                              kaldoven::IID_IKaldovenCtl, ctl.PutVoid());
    if (com::FAILED(created) || !ctl) {
      failure = com::FAILED(created) ? created : com::E_NOINTERFACE;
      return;
    }
    const com::Bstr rutaOrigen(std::u16string_view(reinterpret_cast<const char16_t*>(origen.utf16()),
                                                   static_cast<size_t>(origen.size())));
    const com::Bstr rutaDestino(std::u16string_view(reinterpret_cast<const char16_t*>(destino.utf16()),
                                                    static_cast<size_t>(destino.size())));
    com::Bstr resultado;
    const com::HRESULT called = ctl->VERIFICA(rutaOrigen.get(), rutaDestino.get(), resultado.Put());
    ctl.Reset();
    if (com::FAILED(called)) {
      failure = called;
      return;
    }
    const std::u16string_view text = resultado.view();
    line = QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
  });
  if (com::FAILED(failure)) throw ComponentError(Describe(failure));
  return line;
}

// Removes whatever is at `path` (a link itself, not what it points to); nothing there is fine.
void DeleteStaleDocument(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0) return;
  if (::unlink(native.constData()) != 0) {
    const int error = errno;
    throw std::runtime_error("No se puede borrar el documento anterior " + native.toStdString() + ": " +
                             std::strerror(error));
  }
}

}  // namespace

QString GetEncriptedFile() {
  ViewerState& state = State();
  try {
    // The first item is judged before the second is read, so a file with a wrong first line is
    // a format error even when nothing follows it.
    if (ReadLeadingItems(state.ContainerFile, 1).front() != QStringLiteral("<NOMFIC>"))
      return kBadFormatMessage;
    const QString embedded = ReadLeadingItems(state.ContainerFile, 2).back();
    if (embedded.isEmpty()) return kNoDocumentMessage;
    const QString name = ReduceDocumentName(embedded);
    if (name.isEmpty()) return kBadFormatMessage;
    state.DocumentFile = TemporaryFolder() + QLatin1Char('/') + name;

    DeleteStaleDocument(state.DocumentFile);
    return DisplayText(CallVerifica(state.ContainerFile, state.DocumentFile));
  } catch (const std::exception& e) {
    desktop().MessageBox(QStringLiteral("GetEncriptedFileERROR\r\n") + QString::fromUtf8(e.what()),
                         MsgButtons::Ok, MsgIcon::Critical);
    return {};
  }
}

}  // namespace sorvani
