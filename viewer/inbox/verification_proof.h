// "Justificante de verificación": one A4 page that records a verification (its result line, when
// it was made, the container's SHA-256 and the signer certificate's fingerprint) to keep or to
// print with the invoice.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "inbox/signature_inspection.h"

class QPainter;
class QRectF;

namespace sorvani {

inline const QString kProofTitle = QStringLiteral("Justificante de verificación");

struct VerificationProof {
  QString containerPath;
  QString embeddedName;
  QString resultLine;   // the service's line; empty when it gave none
  QString verdictText;  // what the viewer made of it
  QString signerName;
  QString taxId;
  QString representative;
  QDateTime verifiedAt;
  QString containerSha256;
  QString certificateSha256;
  std::optional<CertificateDetail> certificate;
};

// The proof for an opened container's record; `inspection` gives the certificate.
VerificationProof ProofFor(const ContainerRecord& record,
                           const std::optional<SignatureInspection>& inspection);

// Paints the proof inside `area` of a page already begun. Long values wrap and the text gets
// smaller until everything fits: always one page, nothing cut off.
void PaintVerificationProof(QPainter& painter, const QRectF& area, const VerificationProof& proof);

// Writes the proof as a one-page PDF, beside `pdfPath` first and renamed over it once whole;
// false with `error` set when it could not be written.
bool WriteVerificationProof(const VerificationProof& proof, const QString& pdfPath, QString* error = nullptr);

}  // namespace sorvani
