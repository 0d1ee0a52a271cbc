// A container's signature as the worker process sees it without the service: whether it matches
// the document, and the signer certificate it carries. The viewer never parses a signature
// itself; this runs the worker and reads its answer.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

#include "container_record.h"

namespace sorvani {

// The signer certificate carried in a signature, as read on this machine (trusted by nobody yet).
struct CertificateDetail {
  QString subject;  // "TYPE=value, ..." in the certificate's order
  QString issuer;
  QString serial;       // upper-case hex
  QDateTime notBefore;  // UTC
  QDateTime notAfter;
  QString keyUsage;  // Spanish names joined by ", "; empty when the certificate names none
  QString sha256;    // fingerprint of the DER certificate, "AB:CD:..."
};

struct SignatureInspection {
  enum class Integrity { Matches, Mismatch, Unreadable } integrity = Integrity::Unreadable;
  std::optional<CertificateDetail> certificate;
};

// The worker's "key=value" lines; std::nullopt when they hold no integrity line.
std::optional<SignatureInspection> ParseInspection(const QByteArray& workerOutput);

// Runs the worker on the container and waits for it, at most `timeoutMs`; std::nullopt when the
// container could not be read or the worker failed or took too long. Blocks: call it from a
// worker thread (any thread will do, it needs no event loop) or for one container at a time.
// `background`: the worker gives way to the user's programs (a batch's inspections).
std::optional<SignatureInspection> InspectContainer(const QString& containerPath, int timeoutMs = 30000,
                                                    bool background = false);

// What the record keeps of an inspection.
LocalIntegrity LocalIntegrityOf(const std::optional<SignatureInspection>& inspection);

// The SHA-256 of a file's bytes (a container's), upper-case hex; empty when it cannot be read.
QString FileSha256(const QString& path);

// How the dialog and the proof write the certificate's dates: dd/MM/yyyy hh:mm, in UTC.
QString CertificateDateText(const QDateTime& utc);

}  // namespace sorvani
