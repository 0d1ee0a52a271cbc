/*
 * Runs the verifier program as a separate process on one container and turns its text output into
 * a SignatureInspection. InspectContainer waits for the process and hands its output to
 * ParseInspection only after a normal exit with code 0. LocalIntegrityOf reduces the outcome to
 * the value a record keeps, counting a missing inspection as unreadable. Two helpers hash a file
 * and write certificate dates in UTC.
 */
#include "inbox/signature_inspection.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include <utility>

#include "verification_client.h"
#include "verification_worker.h"

namespace sorvani {

std::optional<SignatureInspection> ParseInspection(const QByteArray& workerOutput) {
  std::optional<SignatureInspection> result;
  CertificateDetail certificate;
  bool named = false;
  for (const QByteArray& raw : workerOutput.split('\n')) {
    const qsizetype eq = raw.indexOf('=');
    // Skips lines without "=" and lines with an empty key.
    if (eq <= 0) continue;
    const QByteArray key = raw.left(eq);
    // Only the first "=" separates, so "subject=C=ES" gives the value "C=ES"; trimming also
    // removes the carriage return of a Windows line end.
    const QString value = QString::fromUtf8(raw.mid(eq + 1)).trimmed();
    if (key == "integrity") {
      SignatureInspection s;
      if (value == u"matches") {
        s.integrity = SignatureInspection::Integrity::Matches;
      } else if (value == u"mismatch") {
        s.integrity = SignatureInspection::Integrity::Mismatch;
      }
      // An unknown integrity value still gives a result, left at Unreadable.
      result = s;
      continue;
    }
    // Any certificate field: the signature carried one. Keys of later workers are skipped.
    const std::pair<const char*, QString*> text[] = {{"subject", &certificate.subject},
                                                     {"issuer", &certificate.issuer},
                                                     {"serial", &certificate.serial},
                                                     {"keyUsage", &certificate.keyUsage},
                                                     {"sha256", &certificate.sha256}};
    for (const auto& [name, field] : text) {
      if (key == name) {
        *field = value;
        named = true;
      }
    }
    if (key == "notBefore" || key == "notAfter") {
      (key == "notBefore" ? certificate.notBefore : certificate.notAfter) =
          QDateTime::fromString(value, Qt::ISODate);
      named = true;
    }
  }
  // Joined only at the end, so certificate lines may come before or after the integrity line.
  if (result && named) result->certificate = certificate;
  return result;
}

std::optional<SignatureInspection> InspectContainer(const QString& containerPath, int timeoutMs,
                                                    bool background) {
  // No parent and no signal: usable on any thread, a thread pool's included.
  QProcess process;
  process.setStandardInputFile(QProcess::nullDevice());
  if (background) {
    // setProcessEnvironment replaces the whole environment, so the variable is added to a copy of
    // the current one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kWorkerBackgroundVariable), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
  }
  process.start(VerifierProgram(), {QStringLiteral("inspecciona"), containerPath});
  if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    // Still running means the time ran out; a program that failed to start or exited with an error
    // needs no kill. The second wait lets the process end before the QProcess is destroyed.
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished();
    }
    return std::nullopt;
  }
  return ParseInspection(process.readAllStandardOutput());
}

LocalIntegrity LocalIntegrityOf(const std::optional<SignatureInspection>& inspection) {
  if (!inspection) return LocalIntegrity::Unreadable;
  switch (inspection->integrity) {
    case SignatureInspection::Integrity::Matches:
      return LocalIntegrity::Matches;
    case SignatureInspection::Integrity::Mismatch:
      return LocalIntegrity::Mismatch;
    case SignatureInspection::Integrity::Unreadable:
      break;
  }
  return LocalIntegrity::Unreadable;
}

QString FileSha256(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // A read error part way gives an empty string, not the digest of half a file.
  if (!hash.addData(&file)) return {};
  return QString::fromLatin1(hash.result().toHex()).toUpper();
}

QString CertificateDateText(const QDateTime& utc) {
  if (!utc.isValid()) return QStringLiteral("(desconocida)");
  return utc.toUTC().toString(QStringLiteral("dd/MM/yyyy hh:mm")) + QStringLiteral(" UTC");
}

}  // namespace sorvani
