/*
 * Prepares a container for checking and runs the separate verifier program on it. PrepareDocument
 * reads the container's first two items, settles the path for the document and clears it. A
 * VerificationJob then starts the program, collects its output when it ends and hands over a
 * Result by emitting finished(). Outcomes become text through DescribeComponentFailure for
 * component errors, ConnectionFailureText for an unreachable service, and DisplayText followed by
 * InterpretDisplayText for result lines.
 */
#include "verification_client.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstring>

#include "kaldoven/kaldoven.h"
#include "platform/text/windows1252.h"
#include "signer_parts.h"
#include "verification_worker.h"

namespace sorvani {
namespace {

// Byte source over the start of a file: reads in pieces so a large container is never loaded.
class Reader {
 public:
  explicit Reader(QFile& file) : file_(file) {}
  // Peek and Take index the buffer unchecked, so this must have returned false before either is
  // called. A read error looks like the end of the file.
  bool AtEnd() {
    Fill();
    return pos_ >= buffer_.size();
  }
  char Peek() {
    Fill();
    return buffer_[pos_];
  }
  char Take() {
    Fill();
    return buffer_[pos_++];
  }

 private:
  // Called by every access but reads only when the buffer is used up; pos_ is then reset to the
  // new buffer's start.
  void Fill() {
    if (pos_ < buffer_.size()) return;
    buffer_ = file_.read(64 * 1024);
    pos_ = 0;
  }
  QFile& file_;
  QByteArray buffer_;
  qsizetype pos_ = 0;
};

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// Takes CR LF as a pair, so a CR LF file does not yield an empty item between two lines.
void SkipLineEnd(Reader& in) {
  if (in.AtEnd()) return;
  const char c = in.Take();
  if (c == '\r' && !in.AtEnd() && in.Peek() == '\n') in.Take();
}

// Leaves the reader just past the item's comma or line end, ready for the next call. Quotes
// protect commas and line ends inside an item; an unquoted item keeps its trailing blanks. An
// empty line gives an empty item, whereas the end of the file throws.
QByteArray ReadItem(Reader& in) {
  while (!in.AtEnd() && (in.Peek() == ' ' || in.Peek() == '\t')) in.Take();
  if (in.AtEnd()) throw ContainerReadError("El fichero termina antes de tiempo.");
  QByteArray item;
  if (in.Peek() == '"') {
    in.Take();
    while (!in.AtEnd() && in.Peek() != '"') item += in.Take();
    if (!in.AtEnd()) in.Take();
    // Whatever follows the closing quote up to the delimiter is not part of the item.
    while (!in.AtEnd() && in.Peek() != ',' && !IsLineEnd(in.Peek())) in.Take();
  } else {
    while (!in.AtEnd() && in.Peek() != ',' && !IsLineEnd(in.Peek())) item += in.Take();
  }
  if (!in.AtEnd()) {
    if (in.Peek() == ',') {
      in.Take();
    } else {
      SkipLineEnd(in);
    }
  }
  return item;
}

// Printed as unsigned with eight digits, since failure codes are negative as signed numbers.
QString Hex(com::HRESULT hr) {
  return QString::asprintf("0x%08X", static_cast<unsigned>(hr));
}

// The code is always appended, so an error with only the general text can still be told apart: a
// class that is not registered ends in "(0x80040154)".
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

// Removes whatever is at `path` (a link itself, not what it points to); nothing there is fine.
void DeleteStaleDocument(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0) return;
  // unlink does not remove a folder, so a folder at this path ends in the exception.
  if (::unlink(native.constData()) != 0) {
    // Saved at once, because building the message may change errno.
    const int error = errno;
    throw std::runtime_error("No se puede borrar el documento anterior " + native.toStdString() + ": " +
                             std::strerror(error));
  }
}

// A numbered folder inside `folder` for a document whose name another opened container's
// document already has: created for us alone, never a link.
QString NumberedFolder(const QString& folder, int n) {
  const QString path = folder + QLatin1Char('/') + QString::number(n);
  const QByteArray native = QFile::encodeName(path);
  // An existing folder is fine here, as it may come from an earlier run; the check below decides
  // whether it can be used.
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
    const int error = errno;
    throw std::runtime_error("No se puede crear la carpeta " + native.toStdString() + ": " +
                             std::strerror(error));
  }
  struct stat st {};
  // lstat looks at the entry itself, so a link is refused even when it points to a folder of the
  // same user.
  if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    throw std::runtime_error("La carpeta " + native.toStdString() + " no es una carpeta propia.");
  }
  return path;
}

}  // namespace

// Throws ContainerReadError when the file cannot be opened, is not a regular file or holds fewer
// than count items.
QStringList ReadLeadingItems(const QString& path, int count) {
  // Opened without waiting, so that a FIFO or a device cannot hold the viewer; only a regular file
  // is read.
  const QByteArray native = QFile::encodeName(path);
  // O_CLOEXEC keeps the descriptor out of programs started meanwhile, such as the verifier.
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    throw ContainerReadError("No se puede abrir el fichero: " + std::string(std::strerror(error)));
  }
  struct stat st {};
  // Asks the open descriptor, not the path, so the file checked is the very file that is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw ContainerReadError("No se puede abrir el fichero: no es un fichero normal.");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  QFile file;
  // From a successful open on, the QFile owns the descriptor and closes it; when open fails it is
  // still ours to close.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    throw ContainerReadError(("No se puede abrir el fichero: " + file.errorString()).toStdString());
  }
  Reader in(file);
  // The component's own Windows-1252 codec: names decode exactly as the component encoded them.
  QStringList items;
  for (int i = 0; i < count; ++i) {
    const QByteArray item = ReadItem(in);
    items << QString::fromStdU16String(
        platform::text::Cp1252ToUtf16({item.constData(), size_t(item.size())}));
  }
  return items;
}

// Gives the last component of a Windows or Unix path, or an empty name if it is unusable. This
// keeps the document inside the chosen folder: "..\..\a.pdf" becomes "a.pdf", and "docs/.." is
// refused.
QString ReduceDocumentName(const QString& embeddedName) {
  const qsizetype cut = std::max(embeddedName.lastIndexOf(u'\\'), embeddedName.lastIndexOf(u'/'));
  const QString name = embeddedName.mid(cut + 1);
  if (name.isEmpty() || name == "." || name == "..") return {};
  for (const QChar c : name) {
    if (c.unicode() < 32 || QStringView(u"<>:\"/\\|?*").contains(c)) return {};
  }
  return name;
}

// Leaves "00" lines whole, as ParseSignerParts and the "00 NOMBRE " removal in
// InterpretDisplayText work on them. A line of three characters or fewer with another code gives
// an empty text.
QString DisplayText(const QString& resultLine) {
  if (resultLine.startsWith(u"00")) return resultLine;
  if (resultLine.startsWith(u"17")) return kConnectionMessage;
  return resultLine.mid(3);
}

// "00 NOMBRE X - NIF Y" gives "00 NOMBRE X" and "NIF Y". A hyphen without a blank on both sides
// does not cut.
QStringList SplitDisplayText(const QString& text) {
  QStringList parts;
  QString current;
  for (qsizetype i = 0; i < text.size();) {
    if (text[i] == u'\\') {
      parts << current, current.clear(), ++i;
    } else if (QStringView(text).mid(i, 3) == u" - ") {
      parts << current, current.clear(), i += 3;
    } else {
      current += text[i++];
    }
  }
  parts << current;
  return parts;
}

SignerDisplay InterpretDisplayText(const QString& text) {
  const QStringList parts = SplitDisplayText(text);
  SignerDisplay d;
  if (parts.size() == 1) {
    d.failure = true;
    d.name = d.taxId = QStringLiteral("Desconocido");
    d.warning = QStringLiteral("NO ES POSIBLE VALIDAR EL CERTIFICADO");
    return d;
  }
  // An entity: its own name and bare CIF, and who acted for it.
  if (const auto entity = ParseSignerParts(text); entity && entity->IsEntity()) {
    d.name = entity->name;
    d.taxId = entity->taxId;
    d.representative = entity->representative + QStringLiteral(" - NIF ") + entity->representativeNif;
    d.warning = QStringLiteral("CERTIFICADO VALIDO");
    d.valid = true;
    return d;
  }
  // The parts are const, so the removal works on a copy.
  d.name = QString(parts[0]).remove(QStringLiteral("00 NOMBRE "));
  d.taxId = QString(parts[1]).remove(QStringLiteral("NIF "));
  // Exactly three parts mean a named signer with a warning, and valid is then not set.
  if (parts.size() == 3) {
    d.warning = parts[2];
  } else {
    d.warning = QStringLiteral("CERTIFICADO VALIDO");
    d.valid = true;
  }
  return d;
}

// Reports its outcome in the status. An empty second item is NoDocument, and a name refused by
// ReduceDocumentName is BadFormat. A file that ends before the first item is Failed, because
// reading it throws.
PreparedDocument PrepareDocument(const QString& container, const QString& folder,
                                 const std::function<bool(const QString&)>& taken) {
  PreparedDocument prepared;
  using Status = PreparedDocument::Status;
  try {
    // The first item is judged before the second is read, so a file with a wrong first line is
    // a format error even when nothing follows it.
    if (ReadLeadingItems(container, 1).front() != QStringLiteral("<NOMFIC>")) {
      prepared.status = Status::BadFormat;
      return prepared;
    }
    // Reads the file again from the start and takes the second item, the document's embedded name.
    prepared.embeddedName = ReadLeadingItems(container, 2).back();
    if (prepared.embeddedName.isEmpty()) {
      prepared.status = Status::NoDocument;
      return prepared;
    }
    const QString name = ReduceDocumentName(prepared.embeddedName);
    if (name.isEmpty()) {
      prepared.status = Status::BadFormat;
      return prepared;
    }
    QString path = folder + QLatin1Char('/') + name;
    // Two opened containers whose documents have one name must not share the file.
    for (int n = 2; taken && taken(path); ++n) {
      const QString candidate = folder + QLatin1Char('/') + QString::number(n) + QLatin1Char('/') + name;
      if (!taken(candidate)) path = NumberedFolder(folder, n) + QLatin1Char('/') + name;
    }
    prepared.documentPath = path;
    // Done before Ready is set, so a leftover that cannot be removed ends as Failed.
    DeleteStaleDocument(path);
    prepared.status = Status::Ready;
  } catch (const std::exception& e) {
    prepared.status = Status::Failed;
    prepared.error = QString::fromUtf8(e.what());
  }
  return prepared;
}

// Takes the plain integer kept in Result::hresult.
QString DescribeComponentFailure(int32_t hresult) {
  return Describe(static_cast<com::HRESULT>(hresult));
}

// The program beside the viewer wins. If neither place has one, that path is still returned, so
// the start fails and the error names it.
QString VerifierProgram() {
  const QString dir = QCoreApplication::applicationDirPath();
  const QString beside = dir + QStringLiteral("/sorvani-verifier");
  const QString installed = dir + QStringLiteral("/../libexec/sorvani/sorvani-verifier");
  if (!QFileInfo(beside).isExecutable() && QFileInfo(installed).isExecutable()) return installed;
  return beside;
}

// Blocks the caller for up to ten seconds. Any failure, from a missing program to a non-zero exit
// code, gives an empty string, which ConnectionFailureText answers with the general message.
QString VerificationServiceUrl() {
  QProcess process;
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(VerifierProgram(), {QStringLiteral("servicio")});
  if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    // A program that timed out is still running; it must be gone before the local QProcess is
    // destroyed.
    process.kill();
    process.waitForFinished();
    return {};
  }
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Gives the longer advice only when the service is on this computer, where the user can start it.
// An empty or invalid address gets the general message.
QString ConnectionFailureText(const QString& serviceUrl) {
  const QUrl url(serviceUrl);
  const QString host = url.host().toLower();
  const bool here = host == u"localhost" || host.startsWith(u"127.") || host == u"::1";
  if (!url.isValid() || !here) return kConnectionMessage;
  return QStringLiteral(
             "No ha sido posible conectar con el servidor de la QORA para la verificación.\r\n\r\n"
             "El servicio de verificación de este equipo (%1) no responde. Compruebe que está en marcha, o "
             "configure otra dirección en la clave URL de la sección VERIFICA de kaldoven.ini, y pulse "
             "Reintentar.")
      .arg(serviceUrl);
}

// The signals are connected here once and for all, so after Cancel, which disconnects them, a
// further run needs a new job.
VerificationJob::VerificationJob(Kind kind, QString container, QString document, QObject* parent)
    : QObject(parent), kind_(kind), container_(std::move(container)), document_(std::move(document)) {
  // Standard output carries the result and standard error the message; OnFinished reads them
  // apart.
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.setStandardInputFile(QProcess::nullDevice());
  connect(&process_, &QProcess::finished, this, &VerificationJob::OnFinished);
  connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    // A program that never started emits no finished signal, so this is the only place to report
    // it. Other errors are left alone, since a crash also arrives through OnFinished and would be
    // reported twice.
    if (error != QProcess::FailedToStart || !running_) return;
    Result r;
    r.error = QStringLiteral("No se puede iniciar el verificador %1: %2")
                  .arg(VerifierProgram(), process_.errorString());
    Finish(r);
  });
}

VerificationJob::~VerificationJob() {
  if (process_.state() != QProcess::NotRunning) {
    // Disconnected before the kill, so the end of the process does not call into an object being
    // destroyed. No finished() is emitted in this case.
    disconnect(&process_, nullptr, this, nullptr);
    process_.kill();
    process_.waitForFinished(5000);
  }
}

// Affects only processes started afterwards, so it belongs before Start.
void VerificationJob::SetBackground(bool background) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (background) {
    environment.insert(QString::fromLatin1(kWorkerBackgroundVariable), QStringLiteral("1"));
  } else {
    // Removed explicitly, because the viewer's own environment may contain the variable and the
    // program would inherit it.
    environment.remove(QString::fromLatin1(kWorkerBackgroundVariable));
  }
  process_.setProcessEnvironment(environment);
}

// Returns at once; the outcome arrives with finished().
void VerificationJob::Start() {
  // Set before the process starts, since a failed start may be signalled during start() and is
  // ignored unless running_ is true.
  running_ = true;
  done_ = false;
  result_ = {};
  switch (kind_) {
    case Kind::Verify:
      process_.start(VerifierProgram(), {QStringLiteral("verifica"), container_, document_});
      break;
    case Kind::Decode:
      process_.start(VerifierProgram(), {QStringLiteral("decodifica"), container_, document_});
      break;
    case Kind::Inspect:
      // Inspection takes the container alone, without a document path.
      process_.start(VerifierProgram(), {QStringLiteral("inspecciona"), container_});
      break;
  }
}

// Waits up to five seconds for the process to go, then emits finished() before returning. Does
// nothing when no run is under way.
void VerificationJob::Cancel() {
  if (!running_) return;
  // Without this, the killed process would reach OnFinished as a crash and be reported as that
  // instead of Cancelled.
  disconnect(&process_, nullptr, this, nullptr);
  process_.kill();
  process_.waitForFinished(5000);
  Result r;
  r.status = Result::Status::Cancelled;
  Finish(r);
}

// Zero while no process is running.
qint64 VerificationJob::WorkerPid() const {
  return process_.processId();
}

void VerificationJob::Finish(Result result) {
  // Lets only the first outcome of a run through, so each Start leads to at most one finished().
  if (!running_) return;
  running_ = false;
  done_ = true;
  result_ = std::move(result);
  // Emitted last, so that receivers already see the stored result and a job that is no longer
  // running.
  emit finished();
}

void VerificationJob::OnFinished(int exitCode, QProcess::ExitStatus status) {
  Result r;
  const QString out = QString::fromUtf8(process_.readAllStandardOutput());
  const QString err = QString::fromUtf8(process_.readAllStandardError()).trimmed();
  // Looked at first, because the exit code means nothing after a crash.
  if (status == QProcess::CrashExit) {
    r.error = QStringLiteral("El proceso de verificación terminó de forma inesperada.");
  } else if (exitCode == kWorkerDone) {
    r.status = Result::Status::Done;
    // Passed on untrimmed, line ends included; only the error text is trimmed.
    r.line = out;
  } else if (exitCode == kWorkerComponentFailed) {
    r.status = Result::Status::ComponentFailed;
    bool ok = false;
    // Read as unsigned because failure codes exceed the signed range: "80040154" is too large for
    // toInt, and the cast then gives the negative HRESULT.
    r.hresult = static_cast<int32_t>(out.trimmed().toUInt(&ok, 16));  // eight hex digits
    // Output that is not a hexadecimal number still counts as a component failure, with the
    // general code.
    if (!ok) r.hresult = static_cast<int32_t>(com::E_FAIL);
  } else {
    // The verifier's own message is preferred; the exit code is named only when it wrote none.
    r.error = err.isEmpty() ? QStringLiteral("El verificador terminó con el código %1.").arg(exitCode) : err;
  }
  Finish(r);
}

}  // namespace sorvani
