// The verification client without widgets: reading the embedded document name from the start of
// a container, choosing where its document goes, running VERIFICA in a worker process of ours
// (so a verification can be ended at once, leaving nothing behind), and the rules that turn the
// component's result line into what the main window shows.
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace sorvani {

// Raised when the container cannot be read far enough (cannot be opened, is not a regular file,
// ends too early).
class ContainerReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the first two delimited items of a container (blanks before an item skipped; a quoted
// item runs to the next quote; any other item ends at a comma or a line end). The bytes are
// Windows-1252. Raises ContainerReadError when the file cannot be opened or ends first.
QStringList ReadLeadingItems(const QString& path, int count = 2);

// The final component of an embedded name (after the last "\" or "/"), or an empty text when what
// remains cannot name a file: empty, ".", "..", or holding a control character or one of <>:"/\|?*.
QString ReduceDocumentName(const QString& embeddedName);

// The display text for a result line of the component.
QString DisplayText(const QString& resultLine);

inline const QString kConnectionMessage = QStringLiteral(
    "No ha sido posible conectar con el servidor de la QORA para la verificación.\r\n\r\n"
    "Compruebe que dispone de conexión a internet.");
inline const QString kBadFormatMessage = QStringLiteral("El fichero tiene un formato incorrecto.");
inline const QString kNoDocumentMessage = QStringLiteral("El fichero no contiene ningún documento.");
// The first line of every failure box of the verification client.
inline const QString kClientFailure = QStringLiteral("GetEncriptedFileERROR");

// What the signer labels show for a non-empty display text.
struct SignerDisplay {
  bool failure = false;  // one part only: a failure report, shown in a message box too
  QString name;          // lblNombre
  QString taxId;         // lblCIFNIF (and the NIF the archive dialog proposes)
  QString warning;       // lblWarning
  bool valid = false;    // green when true, red otherwise
  // An entity's signer: the person acting for it, "NAME - NIF nif"; empty for a person.
  QString representative;
};

// Splits at every " - " and every backslash (adjacent separators give empty parts).
QStringList SplitDisplayText(const QString& text);
SignerDisplay InterpretDisplayText(const QString& text);

// The steps of the client before the call: the container's first item, its document name, the
// document's path and the removal of a stale document there.
struct PreparedDocument {
  enum class Status {
    Ready,       // documentPath set, nothing left there
    BadFormat,   // kBadFormatMessage
    NoDocument,  // kNoDocumentMessage
    Failed,      // error says why (the container could not be read, the old document not removed)
  } status = Status::Failed;
  QString embeddedName;
  QString documentPath;  // set once the name was usable, also when removing the old one failed
  QString error;
};
// `folder` is where documents go; `taken` tells whether another opened container's document
// already uses a path, in which case this one goes into a numbered folder inside `folder`.
PreparedDocument PrepareDocument(const QString& container, const QString& folder,
                                 const std::function<bool(const QString&)>& taken = {});

// The component's failure status as the failure box describes it.
QString DescribeComponentFailure(int32_t hresult);

// The worker program, beside this program or in its libexec folder.
QString VerifierProgram();

// The address the component sends its verifications to, as the worker reads the component's
// settings; empty when it cannot be learnt.
QString VerificationServiceUrl();
// The box for a verification that could not reach the service. A service on this machine is named,
// with what to do about it: the internet is then not what is missing.
QString ConnectionFailureText(const QString& serviceUrl);

// One run of the worker: VERIFICA of a container into a document path, the container's
// document decoded here without any verification (for a container whose verification could not
// be made), or its signature inspected here (Inspect: no document; the answer's lines in `line`). It runs in
// a process of its own, so Cancel ends it at once, reaped, with no thread left; the document only ever
// appears complete at its path.
class VerificationJob final : public QObject {
  Q_OBJECT
 public:
  enum class Kind { Verify, Decode, Inspect };
  struct Result {
    enum class Status { Done, ComponentFailed, Cancelled, Failed } status = Status::Failed;
    QString line;         // Verify, Done: the result line; Inspect, Done: the inspection's lines
    int32_t hresult = 0;  // ComponentFailed
    QString error;        // Failed: what went wrong, readable
  };

  VerificationJob(Kind kind, QString container, QString document, QObject* parent = nullptr);
  ~VerificationJob() override;

  // A worker of a batch runs at a lower priority, so that the windows stay responsive. Before Start.
  void SetBackground(bool background);
  void Start();
  // Ends the worker and reaps it before returning; finished(Cancelled) has been emitted by then.
  void Cancel();
  bool Running() const { return running_; }
  // Started and ended: result() holds the outcome.
  bool Done() const { return done_; }
  const Result& result() const { return result_; }
  qint64 WorkerPid() const;

 signals:
  void finished();

 private:
  void Finish(Result result);
  void OnFinished(int exitCode, QProcess::ExitStatus status);

  Kind kind_;
  QString container_;
  QString document_;
  QProcess process_;
  Result result_;
  bool running_ = false;
  bool done_ = false;
};

}  // namespace sorvani
