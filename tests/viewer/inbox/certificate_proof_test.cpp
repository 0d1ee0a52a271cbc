// The "Certificado" dialog for a container of the test PKI, and the one-page proof of
// verification as pdftotext and pdfinfo read it.
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>

#include "gui_test_main.h"
#include "inbox/certificate_dialog.h"
#include "inbox/verification_proof.h"
#include "test_support.h"

namespace sorvani {
namespace {

using testing_support::Quote;
using testing_support::RunCommand;
using testing_support::TempDir;

// Checks the certificate dialog and the PDF proof against independent tools: openssl for
// fingerprints, pdfinfo and pdftotext for the finished page. The first test signs a container,
// inspects it and reads the dialog's values and the clipboard. The second fills in a proof by
// hand, writes it with paths and result lines of growing length and searches the text read back.
// Read removes all whitespace from that text, so expected values are searched without it too.
const std::string kDocument = "%PDF-1.4 factura 2026/0042\n";

std::string OpensslFingerprint(const std::string& name) {
  const auto r = RunCommand("openssl x509 -noout -fingerprint -sha256 -in " +
                            Quote((testing_support::TestPki() / (name + ".crt")).string()));
  const std::string line = r.output.substr(0, r.output.find('\n'));
  // Keeps what follows the equals sign: "sha256 Fingerprint=AB:CD" gives "AB:CD". Without one,
  // find returns npos, npos + 1 wraps to 0 and the whole line comes back.
  return line.substr(line.find('=') + 1);
}

QString Q(const std::filesystem::path& p) {
  return QString::fromStdString(p.string());
}

TEST(CertificateDialog, ListsTheSignerCertificateOfAContainer) {
  TempDir dir;
  // The same bytes are embedded and signed, so the signature fits the content.
  testing_support::WriteTestContainer(dir / "a.f64", "factura.pdf", kDocument,
                                      testing_support::SignDocument(kDocument, "entity"));
  const auto inspection = InspectContainer(Q(dir / "a.f64"));
  // Both are dereferenced below: the container must be readable and carry a certificate.
  ASSERT_TRUE(inspection && inspection->certificate);
  CertificateDialog dialog(*inspection->certificate, inspection->integrity);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Certificado"));
  EXPECT_TRUE(dialog.Value(QStringLiteral("Titular")).contains(QStringLiteral("O=ACME")));
  EXPECT_TRUE(dialog.Value(QStringLiteral("Titular")).contains(QStringLiteral("serialNumber=X0000000X")));
  EXPECT_EQ(dialog.Value(QStringLiteral("Emisor")),
            QStringLiteral("C=ES, O=Kaldoven Pruebas, CN=Kaldoven Test Root"));
  EXPECT_FALSE(dialog.Value(QStringLiteral("Número de serie")).isEmpty());
  // Only the form is checked, day first and in UTC, not the moment itself.
  const QRegularExpression date(QStringLiteral(R"(^\d\d/\d\d/\d{4} \d\d:\d\d UTC$)"));
  EXPECT_TRUE(date.match(dialog.Value(QStringLiteral("Válido desde"))).hasMatch());
  EXPECT_TRUE(date.match(dialog.Value(QStringLiteral("Válido hasta"))).hasMatch());
  EXPECT_EQ(dialog.Value(QStringLiteral("Uso de la clave")), QStringLiteral("Firma digital, No repudio"));
  // openssl reads the certificate file directly, so this also ties the certificate found in the
  // container to the entity signer.
  EXPECT_EQ(dialog.Value(QStringLiteral("Huella SHA-256")).toStdString(), OpensslFingerprint("entity"));

  dialog.CopyButton()->click();
  const QString copied = QApplication::clipboard()->text();
  EXPECT_EQ(copied, dialog.Text());
  EXPECT_TRUE(
      copied.contains(QStringLiteral("Huella SHA-256: ") + dialog.Value(QStringLiteral("Huella SHA-256"))));
}

// What pdftotext finds in the proof, every space and line break taken out (long values wrap).
struct ReadProof {
  // Stays 0 when pdfinfo prints no page count, which the expectation of 1 then catches.
  int pages = 0;
  QString text;
};
ReadProof Read(const std::filesystem::path& pdf) {
  ReadProof r;
  const auto info = RunCommand("pdfinfo " + Quote(pdf.string()));
  const QRegularExpression pages(QStringLiteral(R"(Pages:\s+(\d+))"));
  const auto m = pages.match(QString::fromStdString(info.output));
  if (m.hasMatch()) r.pages = m.captured(1).toInt();
  // The final dash sends the text to standard output instead of a file.
  const auto text = RunCommand("pdftotext -enc UTF-8 " + Quote(pdf.string()) + " -");
  // Ligatures ("ﬁ") come back as one character: compared in compatibility form.
  r.text = QString::fromStdString(text.output)
               .normalized(QString::NormalizationForm_KC)
               .remove(QRegularExpression(QStringLiteral("\\s")));
  return r;
}

// Takes whitespace out of an expected text as Read does with the page, so a line break in a
// wrapped value cannot hide a match. It works on its own copy of the text.
QString Squeezed(QString text) {
  return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

TEST(VerificationProof, OnePageWithTheResultAndBothFingerprints) {
  TempDir dir;
  VerificationProof p;
  p.containerPath = QStringLiteral("/home/ana/Facturas/factura-0042.f64");
  p.embeddedName = QStringLiteral("factura-0042.pdf");
  p.resultLine = QStringLiteral("00 ENTIDAD ACME - CIF X0000000X - NOMBRE ROJO MARIA - NIF 00000000T");
  p.verdictText = QStringLiteral("CERTIFICADO VALIDO");
  p.signerName = QStringLiteral("ACME");
  p.taxId = QStringLiteral("X0000000X");
  p.representative = QStringLiteral("ROJO MARIA - NIF 00000000T");
  p.verifiedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 30, 5), Qt::UTC);
  // Still 64 characters, the length of a SHA-256 in hex: 0123 followed by 60 times A.
  p.containerSha256 = QString(64, u'A').replace(0, 4, QStringLiteral("0123"));
  p.certificateSha256 = QString::fromStdString(OpensslFingerprint("person"));
  p.certificate = CertificateDetail{QStringLiteral("C=ES, CN=ROJO MARIA"),
                                    QStringLiteral("CN=Kaldoven Test Root"),
                                    QStringLiteral("1000"),
                                    p.verifiedAt.addYears(-1),
                                    p.verifiedAt.addYears(1),
                                    QStringLiteral("Firma digital, No repudio"),
                                    p.certificateSha256};

  const std::string longValue(3000, 'x');
  const struct {
    const char* what;
    QString containerPath;
    QString resultLine;
  } cases[] = {
      {"usual", p.containerPath, p.resultLine},
      // Wrapped and smaller, still whole.
      {"long path and line", QStringLiteral("/srv/") + QString(600, u'c') + QStringLiteral(".f64"),
       p.resultLine + QStringLiteral(" ") + QString(800, u'n')},
      // Beyond any page: shortened in the middle, still one page.
      {"absurd", QStringLiteral("/srv/") + QString(60000, u'c'), p.resultLine + QString(60000, u'n')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy each round, so only the path and the result line differ from p.
    VerificationProof proof = p;
    proof.containerPath = c.containerPath;
    proof.resultLine = c.resultLine;
    // Each round writes to the same name, so the earlier proof has to be replaced and one file
    // remains at the end.
    const auto pdf = dir / "proof.pdf";
    QString error;
    ASSERT_TRUE(WriteVerificationProof(proof, Q(pdf), &error)) << error.toStdString();
    const ReadProof read = Read(pdf);
    EXPECT_EQ(read.pages, 1);
    EXPECT_TRUE(read.text.contains(Squeezed(kProofTitle))) << read.text.left(300).toStdString();
    // Both fingerprints must be there in full even when the path and the result line are
    // shortened.
    EXPECT_TRUE(read.text.contains(p.containerSha256));
    EXPECT_TRUE(read.text.contains(p.certificateSha256));
    // 2 March 2026 at 09:30:05, day first and with the blanks removed.
    EXPECT_TRUE(read.text.contains(QStringLiteral("02/03/202609:30:05UTC")));
    // The 609-character path of the second case is below the limit, so it must appear whole; the
    // 60005-character one is shortened and is not looked for.
    if (c.containerPath.size() < 1000) {
      EXPECT_TRUE(read.text.contains(Squeezed(c.resultLine))) << read.text.toStdString();
      EXPECT_TRUE(read.text.contains(c.containerPath));
    }
  }
  // Nothing is left beside the proof.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace sorvani
