#include "container_record.h"

#include "verification_client.h"

namespace sorvani {
namespace {

const QString kCannotValidate = QStringLiteral("NO ES POSIBLE VALIDAR EL CERTIFICADO");
const QString kUnknown = QStringLiteral("Desconocido");

// What an earlier verification said of the record, forgotten.
void ForgetOutcome(ContainerRecord& r) {
  r.resultLine.clear();
  r.displayText.clear();
  r.signerName.clear();
  r.signerTaxId.clear();
  r.warning.clear();
  r.report.clear();
  r.signerShown = false;
  r.cancelled = false;
}

void FailureReport(ContainerRecord& r) {
  r.signerName = r.signerTaxId = kUnknown;
  r.warning = kCannotValidate;
  r.report = r.displayText;
}

}  // namespace

void ApplyResultLine(ContainerRecord& r, const QString& resultLine) {
  ForgetOutcome(r);
  r.resultLine = resultLine;
  r.displayText = DisplayText(resultLine);
  const QString code = r.ResultCode();
  r.verdict = code == u"17" ? Verdict::Unverified : Verdict::NotValid;
  if (r.displayText.isEmpty()) return;
  if (code != u"00") {
    // Another code is never a valid signature, even when its text holds " - " or "\".
    FailureReport(r);
    return;
  }
  const SignerDisplay signer = InterpretDisplayText(r.displayText);
  if (signer.failure) {
    FailureReport(r);
    return;
  }
  r.signerName = signer.name;
  r.signerTaxId = signer.taxId;
  r.warning = signer.warning;
  r.signerShown = true;
  if (signer.valid) r.verdict = Verdict::Valid;
}

void ApplyCancel(ContainerRecord& r) {
  ForgetOutcome(r);
  r.warning = kUnverifiedMark;
  r.verdict = Verdict::Unverified;
  r.cancelled = true;
}

QString VerdictText(const ContainerRecord& r) {
  switch (r.verdict) {
    case Verdict::Pending:
      return QStringLiteral("Verificando...");
    case Verdict::Valid:
      return QStringLiteral("Válido");
    case Verdict::NotValid:
      return QStringLiteral("No válido");
    case Verdict::Unverified:
      return kUnverifiedMark;
    case Verdict::Failed:
      return QStringLiteral("Error");
    case Verdict::Unreadable:
      return QStringLiteral("Ilegible");
  }
  return {};
}

std::optional<BannerText> BannerFor(const ContainerRecord& r) {
  if (r.verdict == Verdict::Unverified) return BannerText{kUnverifiedMark, true};
  return std::nullopt;
}

}  // namespace sorvani
