/*
 * Sets out the result of a container's verification on a single page and saves it as a PDF.
 * ProofFor collects the texts from the record and the inspection, ProofRows turns them into label
 * and value pairs, and Layout stacks these down the page. PaintVerificationProof first calls
 * Layout to measure and then again to draw, so both must go through the same code for the height
 * to hold. WriteVerificationProof provides the A4 page and the file.
 */
#include "inbox/verification_proof.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextOption>

#include <algorithm>
#include <utility>
#include <vector>

#include "inbox/certificate_dialog.h"

namespace sorvani {
namespace {

using Rows = std::vector<std::pair<QString, QString>>;

QString OrDash(const QString& value) {
  return value.isEmpty() ? QStringLiteral("—") : value;
}

Rows ProofRows(const VerificationProof& p) {
  Rows rows = {
      {QStringLiteral("Contenedor"), OrDash(p.containerPath)},
      {QStringLiteral("Documento"), OrDash(p.embeddedName)},
      {QStringLiteral("Resultado de la verificación"),
       p.resultLine.isEmpty() ? QStringLiteral("(el servicio de verificación no respondió)") : p.resultLine},
      {QStringLiteral("Veredicto"), OrDash(p.verdictText)},
      {QStringLiteral("Firmante"), OrDash(p.signerName)},
      {QStringLiteral("NIF/CIF"), OrDash(p.taxId)},
  };
  // The only row left out when empty; the other missing values print a dash or a note.
  if (!p.representative.isEmpty()) rows.emplace_back(QStringLiteral("En representación"), p.representative);
  rows.emplace_back(
      QStringLiteral("Fecha y hora de la verificación"),
      p.verifiedAt.isValid()
          ? p.verifiedAt.toUTC().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QStringLiteral(" UTC")
          : QStringLiteral("—"));
  rows.emplace_back(QStringLiteral("SHA-256 del contenedor"), OrDash(p.containerSha256));
  rows.emplace_back(QStringLiteral("Huella SHA-256 del certificado del firmante"),
                    OrDash(p.certificateSha256));
  if (p.certificate) {
    // The label compared below must equal the one CertificateFields uses, or the fingerprint would
    // be printed twice.
    for (auto& [label, value] : CertificateFields(*p.certificate)) {
      // The fingerprint is listed above.
      if (label != QStringLiteral("Huella SHA-256"))
        rows.emplace_back(QStringLiteral("Certificado: ") + label, std::move(value));
    }
  }
  return rows;
}

const QString kFooter = QStringLiteral(
    "La huella identifica el certificado incluido en la firma del contenedor y el SHA-256 identifica el "
    "contenedor verificado. El resultado es el que dio el servicio de verificación en la fecha indicada.");

// Labels and values wrap at word boundaries, and anywhere in a long run without spaces (a path, a
// fingerprint).
QTextOption WrapOption() {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return option;
}

struct Fonts {
  QFont title, label, value, footer;
};

// The other fonts scale with the value font, so one number sizes the page: at 10 points labels are
// 9, the title 18 and the footer 8.
Fonts FontsAt(double points) {
  Fonts f;
  f.value.setPointSizeF(points);
  f.label = f.value;
  f.label.setBold(true);
  f.label.setPointSizeF(points * 0.9);
  f.title = f.value;
  f.title.setBold(true);
  f.title.setPointSizeF(points * 1.8);
  f.footer = f.value;
  f.footer.setPointSizeF(points * 0.8);
  f.footer.setItalic(true);
  return f;
}

// Lays the page out at one size; draws only when `draw` is set. Returns the height used.
double Layout(QPainter& painter, const QRectF& area, const Rows& rows, const Fonts& f, bool draw) {
  const QTextOption wrap = WrapOption();
  double y = area.top();
  const auto block = [&](const QFont& font, const QString& text, double after) {
    painter.setFont(font);
    // The height is practically unlimited, so only the width forces wrapping and boundingRect
    // returns the height the text really needs.
    const QRectF box(area.left(), y, area.width(), 1e9);
    const QRectF used = painter.boundingRect(box, text, wrap);
    if (draw) painter.drawText(QRectF(area.left(), y, area.width(), used.height()), text, wrap);
    y += used.height() + after;
  };
  // Measured for the painter's device, so that the spacing follows its resolution as the text
  // does.
  const double gap = QFontMetricsF(f.value, painter.device()).height();
  block(f.title, kProofTitle, gap);
  for (const auto& [label, value] : rows) {
    block(f.label, label, gap * 0.1);
    block(f.value, value, gap * 0.6);
  }
  block(f.footer, kFooter, 0);
  return y - area.top();
}

}  // namespace

VerificationProof ProofFor(const ContainerRecord& r, const std::optional<SignatureInspection>& inspection) {
  VerificationProof p;
  p.containerPath = r.path;
  p.embeddedName = r.embeddedName;
  p.resultLine = r.resultLine.trimmed();
  // A warning in the record takes the place of the verdict text.
  p.verdictText = r.warning.isEmpty() ? VerdictText(r) : r.warning;
  if (r.verdict == Verdict::Unverified && r.localIntegrity == LocalIntegrity::Matches)
    p.verdictText += QStringLiteral(" (") + kLocalIntegrityText + u')';
  // Otherwise the three signer fields stay empty: name and tax id print as dashes and the
  // representative's row is dropped.
  if (r.signerShown) {
    p.signerName = r.signerName;
    p.taxId = r.signerTaxId;
    p.representative = r.signerRepresentative;
  }
  p.verifiedAt = r.verifiedAt;
  // As it was when the service answered; read now only when it never did.
  p.containerSha256 = r.containerSha256.isEmpty() ? FileSha256(r.path) : r.containerSha256;
  if (inspection && inspection->certificate) {
    p.certificate = inspection->certificate;
    p.certificateSha256 = inspection->certificate->sha256;
  }
  return p;
}

void PaintVerificationProof(QPainter& painter, const QRectF& area, const VerificationProof& proof) {
  Rows rows = ProofRows(proof);
  painter.save();
  painter.setPen(Qt::black);
  // The largest size at which everything fits the page.
  for (double points = 10; points > 3; points -= 0.5) {
    const Fonts fonts = FontsAt(points);
    if (Layout(painter, area, rows, fonts, false) <= area.height()) {
      Layout(painter, area, rows, fonts, true);
      painter.restore();
      return;
    }
  }
  // Values too long for any page even at the smallest size (never a real container's): the longest
  // ones are shortened in the middle, marked with an ellipsis, until the page holds them.
  const Fonts smallest = FontsAt(3);
  while (Layout(painter, area, rows, smallest, false) > area.height()) {
    auto longest = std::max_element(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      return a.second.size() < b.second.size();
    });
    // Keeps three quarters of the value, half from each end: 400 characters become 150 + 3 + 150.
    // Only the local rows are shortened, not the proof.
    const qsizetype keep = longest->second.size() * 3 / 4 / 2;
    // Reached when the longest value has fewer than 22 characters. Shortening stops there, and the
    // page is drawn even if it is still too tall.
    if (keep < 8) break;
    longest->second = longest->second.left(keep) + QStringLiteral(" … ") + longest->second.right(keep);
  }
  Layout(painter, area, rows, smallest, true);
  painter.restore();
}

bool WriteVerificationProof(const VerificationProof& proof, const QString& pdfPath, QString* error) {
  // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure on
  // the way leaves an existing PDF untouched.
  QSaveFile file(pdfPath);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  {
    // The enclosing block destroys the painter and then the writer before commit, as the writer
    // still refers to the file.
    QPdfWriter writer(&file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    writer.setResolution(300);
    writer.setTitle(kProofTitle);
    writer.setCreator(QStringLiteral("Sorvani"));
    QPainter painter;
    if (!painter.begin(&writer)) {
      if (error) *error = QStringLiteral("No se puede crear el PDF.");
      file.cancelWriting();
      return false;
    }
    // The paint rectangle leaves out the margins, and the painter's origin already lies at its
    // corner, so only its size is used: 170 by 257 mm, about 2008 by 3035 pixels at 300 dpi.
    const QRect page = writer.pageLayout().paintRectPixels(writer.resolution());
    PaintVerificationProof(painter, QRectF(0, 0, page.width(), page.height()), proof);
    painter.end();
  }
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace sorvani
