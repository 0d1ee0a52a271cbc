// One opened container as data: where it is, what it names, what the verification said and what
// the main window shows for it. The window shows the selected record; nothing is read back from
// its widgets.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace sorvani {

// What is known of a container's signature.
enum class Verdict {
  Pending,     // being verified
  Valid,       // "00" with the signer's parts: the service accepted signature and certificate
  NotValid,    // the service answered, and not with a valid signature (any other code but 17)
  Unverified,  // the service could not be asked (17) or the user cancelled: nothing was checked
  Failed,      // the verification itself failed (component missing, call failed, worker died)
  Unreadable,  // the container could not be read far enough to name its document
};

// What this machine found of the signature when the service could not say: the signature checked
// against the document with the certificate it carries. Never a verdict: the certificate stays
// unverified.
enum class LocalIntegrity { NotChecked, Matches, Mismatch, Unreadable };

struct ContainerRecord {
  QString path;          // the container
  QString embeddedName;  // the document's name as the container gives it
  QString documentPath;  // the decoded document; empty while the container named none usable
  QString resultLine;    // VERIFICA's line as returned; empty when there was none
  QString displayText;   // what the verification client made of it (empty after a failure)
  Verdict verdict = Verdict::Pending;
  bool cancelled = false;       // Unverified because the user cancelled
  bool decodedLocally = false;  // the document was decoded by the viewer, not by VERIFICA
  // Checked only for an Unverified record; a service's answer forgets it.
  LocalIntegrity localIntegrity = LocalIntegrity::NotChecked;
  QDateTime verifiedAt;  // when the verification ended (answered or cancelled), UTC
  // The container's SHA-256 (upper-case hex) as it was when the service answered: what the proof
  // of verification names, even if the file changes later. Empty without an answer.
  QString containerSha256;

  // What the signer block shows.
  QString signerName;            // lblNombre
  QString signerTaxId;           // lblCIFNIF
  QString warning;               // lblWarning
  QString signerRepresentative;  // an entity's: the person acting for it, "NAME - NIF nif"
  bool signerShown = false;      // the display text named a signer (signerTaxId is the NIF to search by)
  // A failure report to show in a box once, when the result comes in (the display text itself).
  QString report;

  // The code of the result line ("00", "17", ...); empty without one.
  QString ResultCode() const { return resultLine.left(2); }
};

// Fills the record from the component's result line: display text, verdict, signer block and the
// failure report (for 17 the connection message). A line whose code is not "00" never names a
// signer, whatever separators its text holds.
void ApplyResultLine(ContainerRecord& record, const QString& resultLine);
// The user cancelled the verification, or the window closed during it.
void ApplyCancel(ContainerRecord& record);

// A short text for the record's verdict, for the list of opened containers.
QString VerdictText(const ContainerRecord& record);

// What the banner over the document says for the record, and whether it offers "Reintentar";
// std::nullopt when the record needs no banner.
struct BannerText {
  QString text;
  bool retry = false;
};
std::optional<BannerText> BannerFor(const ContainerRecord& record);

// The text the warning line shows for a cancelled verification and the banner's mark.
inline const QString kUnverifiedMark = QStringLiteral("SIN VERIFICAR");
// What the banner of an unverified record adds once this machine found the signature sound.
inline const QString kLocalIntegrityText =
    QStringLiteral("Integridad comprobada en este equipo; certificado sin verificar por el servicio");

}  // namespace sorvani
