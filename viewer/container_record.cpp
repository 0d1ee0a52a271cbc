/*
 * Turns a verification's outcome into the fields of a ContainerRecord, and those fields into the
 * texts shown for it. ApplyResultLine and ApplyCancel write: each first clears what an earlier
 * outcome left, then sets the verdict and signer fields. VerdictText and BannerFor only read the
 * record, so they can be called at any time and follow whatever was applied last. The verdict
 * leads; the result code, cancelled flag and local integrity merely refine the banner's wording.
 */
#include "container_record.h"

#include "verification_client.h"

namespace sorvani {
namespace {

const QString kCannotValidate = QStringLiteral("NO ES POSIBLE VALIDAR EL CERTIFICADO");
const QString kUnknown = QStringLiteral("Desconocido");

// What an earlier verification said of the record, forgotten.
void ForgetOutcome(ContainerRecord& r) {
  // The verdict is not reset here, so each caller has to set it afterwards.
  r.resultLine.clear();
  r.displayText.clear();
  r.signerName.clear();
  r.signerTaxId.clear();
  r.signerRepresentative.clear();
  r.warning.clear();
  r.report.clear();
  r.signerShown = false;
  r.cancelled = false;
  r.localIntegrity = LocalIntegrity::NotChecked;
}

// Copies displayText into the report, so displayText must be filled in first.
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
  // Starts from the pessimistic verdict: even "00" counts as NotValid until the signer's parts
  // have been read, so the early returns below cannot leave a record Valid.
  r.verdict = code == u"17" ? Verdict::Unverified : Verdict::NotValid;
  // With nothing to show, the signer fields and the report stay empty and the verdict just set
  // stands.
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
  r.signerRepresentative = signer.representative;
  // Set for a named signer even when the signature is not valid; BannerFor then uses the warning
  // as the reason.
  r.signerShown = true;
  if (signer.valid) r.verdict = Verdict::Valid;
}

void ApplyCancel(ContainerRecord& r) {
  // Has to come first, because it also clears the warning and the cancelled flag set below.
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
  // Reached only by a value outside the enumeration, as each enumerator returns above.
  return {};
}

// Retry is offered for Unverified and Failed, where no answer was obtained; Unreadable and
// NotValid carry false.
std::optional<BannerText> BannerFor(const ContainerRecord& r) {
  const auto notChecked = [](const QString& why) {
    return BannerText{kUnverifiedMark + QStringLiteral(": ") + why, true};
  };
  switch (r.verdict) {
    case Verdict::Pending:
    case Verdict::Valid:
      return std::nullopt;
    case Verdict::Unverified: {
      const QString why = r.cancelled
                              ? QStringLiteral("se canceló la verificación")
                              : QStringLiteral("no se ha podido conectar con el servicio de verificación");
      // What this machine could check adds to the mark; it never lifts it.
      switch (r.localIntegrity) {
        case LocalIntegrity::Matches:
          return notChecked(why + QStringLiteral(". ") + kLocalIntegrityText + u'.');
        case LocalIntegrity::Mismatch:
          // Even a mismatch found locally keeps the unverified mark and the retry, since the
          // service has not answered.
          return notChecked(
              why + QStringLiteral(". LA FIRMA NO CORRESPONDE AL DOCUMENTO: comprobado en este equipo, "
                                   "el documento se ha modificado después de firmarse."));
        case LocalIntegrity::Unreadable:
          return notChecked(why + QStringLiteral("; la firma no se ha podido leer en este equipo."));
        case LocalIntegrity::NotChecked:
          break;
      }
      return notChecked(why + QStringLiteral("; la firma no se ha comprobado."));
    }
    case Verdict::Failed:
      return notChecked(
          QStringLiteral("la verificación no se ha podido realizar; la firma no se ha comprobado."));
    case Verdict::Unreadable:
      return BannerText{r.warning.isEmpty() ? QStringLiteral("El fichero no se puede leer.") : r.warning,
                        false};
    case Verdict::NotValid:
      break;
  }
  // The service answered, and not with a valid signature: why, by its code.
  const QString code = r.ResultCode();
  // Skips the two-character code and one separator: "13 abc" gives "abc". A line of three
  // characters or fewer gives an empty text.
  const QString said = r.resultLine.mid(3).trimmed();
  QString why;
  if (code == u"12") {
    why = QStringLiteral("el documento no coincide con su firma: se ha modificado después de firmarse.");
  } else if (code == u"16") {
    why = QStringLiteral("la firma está dañada o no tiene un formato válido.");
  } else if (code == u"00") {
    why = r.signerShown ? r.warning : QStringLiteral("la respuesta del servicio no identifica al firmante.");
  } else if (!said.isEmpty()) {
    // 13, 14, 15 and the rest: the service's (or the component's) own words.
    why = said;
  } else {
    // Last resort for a line with a code and no words: "99" alone ends in "(código 99)".
    why = QStringLiteral("el servicio no ha aceptado la firma (código %1).").arg(code);
  }
  return BannerText{QStringLiteral("FIRMA NO VÁLIDA: ") + why, false};
}

}  // namespace sorvani
