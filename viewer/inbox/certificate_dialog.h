// "Certificado": the signer certificate a container's signature carries, as read on this machine,
// with every value selectable and a button that copies them all.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include "desktop.h"
#include "inbox/signature_inspection.h"

class QLabel;
class QPushButton;

namespace sorvani {

// The certificate's fields as the dialog and the proof list them: Spanish label, value.
std::vector<std::pair<QString, QString>> CertificateFields(const CertificateDetail& certificate);

class CertificateDialog final : public QDialog {
  Q_OBJECT
 public:
  CertificateDialog(const CertificateDetail& certificate, SignatureInspection::Integrity integrity,
                    QWidget* parent = nullptr);
  // The value shown beside `label`; empty for a label it does not show.
  QString Value(const QString& label) const;
  // "Label: value" lines, as Copiar puts them on the clipboard.
  QString Text() const;
  QPushButton* CopyButton() const { return copy_; }

 private:
  std::vector<std::pair<QString, QLabel*>> values_;
  QPushButton* copy_;
};

// Inspects the container in the worker and shows its certificate; a box instead when the
// signature cannot be read or carries none. For the main window and the inbox alike.
void ShowCertificate(Desktop& desktop, const QString& containerPath, QWidget* parent);
// The same for an inspection made already (std::nullopt: it failed).
void ShowCertificate(Desktop& desktop, const std::optional<SignatureInspection>& inspection,
                     const QString& containerPath, QWidget* parent);

}  // namespace sorvani
