/*
 * Turns the details read from a signer certificate into labelled text and shows them in a modal
 * dialog, with a note on whether the signature matches the document. The path overload of
 * ShowCertificate inspects the container and hands the result to the other overload, which either
 * explains in a message box why there is nothing to show or runs the dialog. The labels on screen
 * are the dialog's store of values: lookup and copying both read back from them.
 */
#include "inbox/certificate_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorvani {

// The order here becomes both the dialog's row order and the order of the copied lines, and each
// label is also the key that CertificateDialog::Value looks up. Only an empty key usage gets a
// placeholder; other empty values stay blank.
std::vector<std::pair<QString, QString>> CertificateFields(const CertificateDetail& c) {
  return {
      {QStringLiteral("Titular"), c.subject},
      {QStringLiteral("Emisor"), c.issuer},
      {QStringLiteral("Número de serie"), c.serial},
      {QStringLiteral("Válido desde"), CertificateDateText(c.notBefore)},
      {QStringLiteral("Válido hasta"), CertificateDateText(c.notAfter)},
      {QStringLiteral("Uso de la clave"),
       c.keyUsage.isEmpty() ? QStringLiteral("(no indicado)") : c.keyUsage},
      {QStringLiteral("Huella SHA-256"), c.sha256},
  };
}

namespace {

// Unreadable leaves the switch for the final return, so a value outside the enumeration also reads
// as not checked, never as a match.
QString IntegrityText(SignatureInspection::Integrity integrity) {
  switch (integrity) {
    case SignatureInspection::Integrity::Matches:
      return QStringLiteral("La firma corresponde al documento (comprobado en este equipo).");
    case SignatureInspection::Integrity::Mismatch:
      return QStringLiteral("LA FIRMA NO CORRESPONDE AL DOCUMENTO: se ha modificado después de firmarse.");
    case SignatureInspection::Integrity::Unreadable:
      break;
  }
  return QStringLiteral("La firma no se ha podido comprobar en este equipo.");
}

}  // namespace

CertificateDialog::CertificateDialog(const CertificateDetail& certificate,
                                     SignatureInspection::Integrity integrity, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("dlgCertificado"));
  setWindowTitle(QStringLiteral("Certificado"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->setRowWrapPolicy(QFormLayout::WrapLongRows);
  for (const auto& [label, value] : CertificateFields(certificate)) {
    auto* text = new QLabel(value, this);
    // Certificate text is shown literally. Left on its default, QLabel guesses the format and
    // could interpret markup inside a name.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    form->addRow(label + u':', text);
    // The label is stored without the colon added for the form, so Value is asked for "Titular",
    // not "Titular:".
    values_.emplace_back(label, text);
  }
  layout->addLayout(form);
  // What was checked here, and what was not: the certificate's trust is the service's to say.
  auto* note =
      new QLabel(IntegrityText(integrity) + QStringLiteral("\nEl certificado se ha leído en este equipo; "
                                                           "su validez la dice el servicio de verificación."),
                 this);
  note->setObjectName(QStringLiteral("lblNota"));
  note->setWordWrap(true);
  if (integrity == SignatureInspection::Integrity::Mismatch)
    note->setStyleSheet(QStringLiteral("color: #c80000"));
  layout->addWidget(note);
  auto* buttons = new QDialogButtonBox(this);
  // ActionRole keeps the dialog open after copying; the RejectRole of the other button is what
  // makes the box emit rejected and close it.
  copy_ = buttons->addButton(QStringLiteral("Copiar"), QDialogButtonBox::ActionRole);
  QPushButton* close = buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole);
  close->setDefault(true);
  connect(copy_, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(Text()); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// The match is exact, including case and accents.
QString CertificateDialog::Value(const QString& label) const {
  for (const auto& [name, text] : values_) {
    if (name == label) return text->text();
  }
  return {};
}

QString CertificateDialog::Text() const {
  QStringList lines;
  for (const auto& [name, text] : values_) lines << name + QStringLiteral(": ") + text->text();
  return lines.join(u'\n');
}

void ShowCertificate(Desktop& desktop, const QString& containerPath, QWidget* parent) {
  desktop.SetBusy(true);
  const auto inspection = InspectContainer(containerPath);
  // Busy ends before the result is shown, because the next call waits on the user in a modal box
  // or dialog.
  desktop.SetBusy(false);
  ShowCertificate(desktop, inspection, containerPath, parent);
}

void ShowCertificate(Desktop& desktop, const std::optional<SignatureInspection>& inspection,
                     const QString& containerPath, QWidget* parent) {
  const QString name = QFileInfo(containerPath).fileName();
  if (!inspection) {
    desktop.MessageBox(QStringLiteral("No se puede leer la firma de %1.").arg(name), MsgButtons::Ok,
                       MsgIcon::Exclamation);
    return;
  }
  // The inspection itself succeeded here but yielded no certificate, hence a different message
  // from the one above.
  if (!inspection->certificate) {
    desktop.MessageBox(
        QStringLiteral("La firma de %1 no se puede leer o no contiene el certificado del firmante.")
            .arg(name),
        MsgButtons::Ok, MsgIcon::Exclamation);
    return;
  }
  CertificateDialog dialog(*inspection->certificate, inspection->integrity, parent);
  dialog.exec();
}

}  // namespace sorvani
