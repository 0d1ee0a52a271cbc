// The open path end to end: the command line, Abrir, drops and the recent list open containers;
// the component (registered in a private class registry, loaded through the COM layer in the
// worker process) verifies them against verifyd, a scripted service or a silent one on loopback,
// and the main window shows each one's signer, verdict and document.
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gui_test_main.h"
#include "inbox/certificate_dialog.h"
#include "inbox/history_dialog.h"
#include "inbox/journal.h"
#include "kaldoven/kaldoven.h"
#include "main_window/html_pane.h"
#include "main_window/main_window.h"
#include "main_window/panels.h"
#include "main_window/pdf_pane.h"
#include "platform/com/com.h"
#include "scripted_desktop.h"
#include "scripted_server.h"
#include "test_support.h"
#include "verification_client.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace sorvani {
namespace {

namespace fs = std::filesystem;
using testing::ProcessEnded;
using testing::ScriptedDesktop;
using testing_support::ScopedEnv;
using testing_support::TestPki;

const QString kValidText = QStringLiteral("CERTIFICADO VALIDO");
const QString kCannotValidate = QStringLiteral("NO ES POSIBLE VALIDAR EL CERTIFICADO");
const QString kUnknown = QStringLiteral("Desconocido");
const QColor kGreen(0, 180, 0);
const QColor kRed(200, 0, 0);

std::string SmallPdf() {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter p(&writer);
    p.drawText(72, 72, QStringLiteral("Factura 1"));
  }
  return buffer.data().toStdString();
}

QString Q(const fs::path& p) {
  return QString::fromStdString(p.string());
}

class ViewerFlow : public ::testing::Test {
 protected:
  ViewerFlow() {
    Env("SORVANI_CLASSES_ROOT", (tmp_ / "classes.reg").string());
    Env("XDG_CONFIG_HOME", (tmp_ / "config").string());
    Env("SORVANI_INI", (tmp_ / "Sorvex.INI").string());
    Env("KALDOVEN_CAFILE", (TestPki() / "ca.crt").string());
    Env("NO_PROXY", "127.0.0.1,localhost");
    Env("no_proxy", "127.0.0.1,localhost");
    // A folder of ours alone: the documents go right into it.
    fs::create_directories(temp_);
    fs::permissions(temp_, fs::perms::owner_all, fs::perm_options::replace);
    Env("TEMP", temp_.string());
  }

  void Env(const char* name, const std::string& value) {
    env_.push_back(std::make_unique<ScopedEnv>(name, value));
  }
  void Register() { ASSERT_EQ(com::CallModuleRegistration(KALDOVEN_MODULE, false), com::S_OK); }
  void UseService(const std::string& url) { Env("KALDOVEN_URL", url); }

  // A container for `document` under `fileName` (Windows-1252 bytes), signed by `signer`.
  fs::path Container(const std::string& fileName, const std::string& signer = "person",
                     const std::string& containerName = "factura.f64") {
    const fs::path path = tmp_ / containerName;
    testing_support::WriteTestContainer(path, fileName, pdf_, testing_support::SignDocument(pdf_, signer));
    return path;
  }
  fs::path RawContainer(const std::string& bytes) {
    const fs::path path = tmp_ / "raw.f64";
    testing_support::WriteFile(path, bytes);
    return path;
  }

  // A fresh main window whose command line is the one argument `commandLine` (none when empty).
  std::unique_ptr<MainWindow> Window(const QString& commandLine) {
    desk_.messages.clear();
    desk_.prompts.clear();
    auto w = std::make_unique<MainWindow>(desk_);
    w->CommandLineSource = [commandLine] { return QStringList{commandLine}; };
    return w;
  }
  // The container the window shows; a record of nothing when it shows none.
  static ContainerRecord Shown(const MainWindow& w) {
    const ContainerRecord* r = w.SelectedRecord();
    return r ? *r : ContainerRecord{};
  }
  // The tax id the archive dialog would search by.
  static QString SignerNif(const MainWindow& w) {
    const ContainerRecord r = Shown(w);
    return r.signerShown ? r.signerTaxId : QString();
  }

  static QColor WarningColour(const MainWindow& w) {
    return w.lblWarning->palette().color(QPalette::WindowText);
  }
  static bool Visible(QWidget* pane, MainWindow& w) { return pane->isVisibleTo(&w); }
  static QString Listed(const MainWindow& w) {
    return w.lstFiles->topLevelItemCount() ? w.lstFiles->topLevelItem(0)->text(0) : QString();
  }

  testing_support::TempDir tmp_;
  fs::path temp_ = tmp_ / "temp";
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  ScriptedDesktop desk_;
  const std::string pdf_ = SmallPdf();
};

TEST_F(ViewerFlow, VerifydVerdictsShowTheSignerAndOpenTheDocument) {
  Register();
  testing_support::Verifyd verifyd;
  UseService(verifyd.url());
  const struct {
    std::string signer;
    QString name, taxId, warning;
    QColor colour;
    QString message;  // expected message box text; empty for none
  } cases[] = {
      {"person", "ROJO MARIA", "00000000T", kValidText, kGreen, {}},
      // A company: its name and bare CIF; who signed for it beside the name.
      {"entity", "ACME", "X0000000X", kValidText, kGreen, {}},
      {"revoked", kUnknown, kUnknown, kCannotValidate, kRed,
       QStringLiteral("Firma errónea, debido a que el certificado está revocado.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signer);
    const fs::path container = Container("factura.pdf", c.signer);
    auto w = Window(Q(container));
    w->Form_Activate();

    EXPECT_EQ(Shown(*w).path, Q(container));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Sorvani - ") + Q(container));
    EXPECT_EQ(w->lblNombre->text(), c.name);
    EXPECT_EQ(w->lblCIFNIF->text(), c.taxId);
    EXPECT_EQ(w->lblWarning->text(), c.warning);
    EXPECT_EQ(WarningColour(*w), c.colour);
    EXPECT_EQ(SignerNif(*w), c.message.isEmpty() ? c.taxId : QString());
    if (c.message.isEmpty()) {
      EXPECT_TRUE(desk_.messages.empty());
    } else {
      ASSERT_EQ(desk_.messages.size(), 1u);
      EXPECT_EQ(desk_.messages[0].text, c.message);
      EXPECT_EQ(desk_.messages[0].icon, MsgIcon::Exclamation);
      EXPECT_EQ(desk_.messages[0].buttons, MsgButtons::Ok);
      EXPECT_TRUE(desk_.messages[0].title.isEmpty());  // the application's title
    }
    // The document, decoded into the temporary folder, is listed, selected and opened.
    EXPECT_EQ(Shown(*w).documentPath, Q(temp_ / "factura.pdf"));
    EXPECT_EQ(testing_support::ReadFile(temp_ / "factura.pdf"), pdf_);
    EXPECT_EQ(Listed(*w), QStringLiteral("factura.pdf"));
    EXPECT_TRUE(w->lstFiles->topLevelItem(0)->isSelected());
    EXPECT_TRUE(Visible(w->PDFViewer, *w));
    EXPECT_EQ(w->StatusText(), QStringLiteral("Listo."));
    EXPECT_FALSE(desk_.busy);
    EXPECT_TRUE(w->pctViewer->Picture().isNull());
    EXPECT_TRUE(desk_.prompts.empty());
    // Every outcome but a valid one is marked across the document, with its reason.
    EXPECT_EQ(Visible(w->pctBanner, *w), c.colour == kRed);
    if (c.colour == kRed) {
      EXPECT_EQ(w->pctBanner->Text(), QStringLiteral("FIRMA NO VÁLIDA: ") + c.message);
    }
    EXPECT_EQ(Visible(w->lblRepresentante, *w), c.signer == "entity");
    if (c.signer == "entity") {
      EXPECT_EQ(w->lblRepresentante->text(), QStringLiteral("en representación: ROJO MARIA - NIF 00000000T"));
    }
  }
  {
    // Changed after signing: the altered document is shown under a mark that says so.
    const fs::path container = tmp_ / "alterada.f64";
    testing_support::WriteTestContainer(container, "factura.pdf", pdf_,
                                        testing_support::SignDocument(pdf_ + "otro", "person"));
    auto w = Window(Q(container));
    w->Form_Activate();
    EXPECT_EQ(Shown(*w).ResultCode(), QStringLiteral("12"));
    EXPECT_TRUE(Visible(w->PDFViewer, *w));
    ASSERT_TRUE(Visible(w->pctBanner, *w));
    EXPECT_EQ(
        w->pctBanner->Text(),
        QStringLiteral("FIRMA NO VÁLIDA: el documento no coincide con su firma: se ha modificado después de "
                       "firmarse."));
    EXPECT_EQ(w->pctBanner->palette().color(QPalette::Window), kRed);
    EXPECT_FALSE(w->pctBanner->RetryButton()->isVisibleTo(w.get()));
    EXPECT_EQ(w->PDFViewer->geometry().top(), w->pctBanner->geometry().bottom() + 1);
  }
}

// Without the service, a document changed after signing is found out here and said in red.
TEST_F(ViewerFlow, UnreachableServiceAndAChangedDocument) {
  Register();
  UseService("https://127.0.0.1:" + std::to_string(testing_support::ClosedLoopbackPort()) +
             "/sincertificados");
  const fs::path container = tmp_ / "alterada.f64";
  testing_support::WriteTestContainer(container, "factura.pdf", pdf_,
                                      testing_support::SignDocument(pdf_ + "otro", "person"));
  auto w = Window(Q(container));
  w->Form_Activate();
  EXPECT_EQ(Shown(*w).verdict, Verdict::Unverified);
  EXPECT_EQ(Shown(*w).localIntegrity, LocalIntegrity::Mismatch);
  ASSERT_TRUE(Visible(w->pctBanner, *w));
  EXPECT_TRUE(w->pctBanner->Text().startsWith(QStringLiteral("SIN VERIFICAR: ")));
  EXPECT_TRUE(w->pctBanner->Text().contains(QStringLiteral("LA FIRMA NO CORRESPONDE AL DOCUMENTO")));
  EXPECT_FALSE(w->pctBanner->Text().contains(kLocalIntegrityText));
  EXPECT_EQ(w->pctBanner->palette().color(QPalette::Window), kRed);
  // The longer reason has the room it needs, and the document starts below it.
  EXPECT_GE(w->pctBanner->height(), w->pctBanner->heightForWidth(w->pctBanner->width()));
  EXPECT_EQ(w->PDFViewer->geometry().top(), w->pctBanner->geometry().bottom() + 1);
  EXPECT_TRUE(testing_support::ChildProcesses().empty());
}

// The selected container's proof of verification (saved through the desktop's save dialog) and
// its certificate (Ctrl+I), after a real verification.
TEST_F(ViewerFlow, ProofAndCertificateOfTheSelectedContainer) {
  Register();
  testing_support::Verifyd verifyd;
  UseService(verifyd.url());
  const fs::path container = Container("factura.pdf");
  auto w = Window(Q(container));
  w->Form_Activate();
  ASSERT_EQ(Shown(*w).verdict, Verdict::Valid);
  EXPECT_TRUE(Shown(*w).verifiedAt.isValid());
  EXPECT_FALSE(Visible(w->pctBanner, *w));

  // The proof names the container as it was verified, whatever became of the file since.
  const auto sum = testing_support::RunCommand("sha256sum " + testing_support::Quote(container.string()));
  const QString containerSha256 = QString::fromStdString(sum.output).section(u' ', 0, 0).toUpper();
  EXPECT_EQ(Shown(*w).containerSha256, containerSha256);
  testing_support::WriteFile(container, testing_support::ReadFile(container) + "\r\n");

  const fs::path proof = tmp_ / "justificante.pdf";
  desk_.prompts.clear();
  desk_.promptAnswers = {Q(proof)};
  w->SaveVerificationProof();
  ASSERT_EQ(desk_.prompts.size(), 1u);
  EXPECT_EQ(desk_.prompts[0].kind, ScriptedDesktop::Prompt::Kind::Save);
  EXPECT_TRUE(desk_.prompts[0].request.fileName.endsWith(QStringLiteral("/factura-justificante.pdf")));
  ASSERT_TRUE(fs::is_regular_file(proof));
  const auto text =
      testing_support::RunCommand("pdftotext -enc UTF-8 " + testing_support::Quote(proof.string()) + " -");
  const QString squeezed = QString::fromStdString(text.output)
                               .normalized(QString::NormalizationForm_KC)
                               .remove(QRegularExpression(QStringLiteral("\\s")));
  const auto fingerprint =
      testing_support::RunCommand("openssl x509 -noout -fingerprint -sha256 -in " +
                                  testing_support::Quote((TestPki() / "person.crt").string()));
  const QString certificateSha256 =
      QString::fromStdString(fingerprint.output).section(u'=', 1).section(u'\n', 0, 0).trimmed();
  EXPECT_TRUE(squeezed.contains(QStringLiteral("Justificantedeverificación")));
  EXPECT_TRUE(
      squeezed.contains(QString(Shown(*w).resultLine).remove(QRegularExpression(QStringLiteral("\\s")))));
  EXPECT_TRUE(squeezed.contains(certificateSha256)) << squeezed.toStdString();
  EXPECT_TRUE(squeezed.contains(containerSha256)) << squeezed.toStdString();
  EXPECT_FALSE(squeezed.contains(kLocalIntegrityText));

  // Ctrl+I: the dialog lists the certificate the signature carries.
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  QString holder, print;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<CertificateDialog*>(top); dialog && dialog->isVisible()) {
        holder = dialog->Value(QStringLiteral("Titular"));
        print = dialog->Value(QStringLiteral("Huella SHA-256"));
        dialog->reject();
      }
    }
  });
  poll.start(20);
  QTest::keyClick(w.get(), Qt::Key_I, Qt::ControlModifier);
  poll.stop();
  EXPECT_TRUE(holder.contains(QStringLiteral("CN=ROJO MARIA"))) << holder.toStdString();
  EXPECT_EQ(print, certificateSha256);

  // Ctrl+Shift+P to a PDF file: the document's page and then the proof's, in one file.
  const fs::path printed = tmp_ / "impreso.pdf";
  w->PrintDialog = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Q(printed));
    return true;
  };
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  QTest::keyClick(w.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  const auto info = testing_support::RunCommand("pdfinfo " + testing_support::Quote(printed.string()));
  EXPECT_TRUE(
      QString::fromStdString(info.output).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))))
      << info.output;
  const auto both =
      testing_support::RunCommand("pdftotext -enc UTF-8 " + testing_support::Quote(printed.string()) + " -");
  EXPECT_LT(both.output.find("Factura 1"), both.output.find("Contenedor")) << both.output;
  EXPECT_NE(both.output.find("Contenedor"), std::string::npos) << both.output;
  // Only the decoded document is left in the private folder: the proof went with the job.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(temp_)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"factura.pdf"});

  // The list's context menu offers the three.
  QStringList entries;
  QObject::disconnect(&poll, nullptr, nullptr, nullptr);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* menu = qobject_cast<QMenu*>(top);
      if (!menu || !menu->isVisible() || menu->objectName() != u"mnuRecord") continue;
      for (QAction* a : menu->actions()) {
        if (a->isEnabled()) entries << a->text();
      }
      menu->close();
    }
  });
  poll.start(20);
  const QRect row = w->lstFiles->visualItemRect(w->lstFiles->topLevelItem(0));
  emit w->lstFiles->customContextMenuRequested(row.center());
  poll.stop();
  EXPECT_EQ(entries,
            (QStringList{QStringLiteral("Certificado…"), QStringLiteral("Justificante de verificación…"),
                         QStringLiteral("Imprimir con justificante"), QStringLiteral("Historial…")}));
}

// Without the service the container is still readable: the stale document of an earlier run is
// gone, the container's own is decoded here and shown under the "SIN VERIFICAR" mark, and
// Reintentar verifies it once the service answers.
TEST_F(ViewerFlow, UnreachableServiceLeavesTheDocumentReadableAndMarked) {
  Register();
  const int port = testing_support::ClosedLoopbackPort();
  UseService("https://127.0.0.1:" + std::to_string(port) + "/sincertificados");
  testing_support::WriteFile(temp_ / "factura.pdf", "a document from an earlier run");
  const fs::path container = Container("factura.pdf");
  auto w = Window(Q(container));
  w->Form_Activate();

  ASSERT_EQ(desk_.messages.size(), 1u);
  // The service is on this machine: the box names it and says what to do, not the internet.
  const QString service =
      QString::fromStdString("https://127.0.0.1:" + std::to_string(port) + "/sincertificados");
  EXPECT_EQ(desk_.messages[0].text, ConnectionFailureText(service));
  EXPECT_TRUE(desk_.messages[0].text.contains(service + QStringLiteral(") no responde")))
      << desk_.messages[0].text.toStdString();
  EXPECT_EQ(desk_.messages[0].icon, MsgIcon::Exclamation);
  EXPECT_EQ(w->lblWarning->text(), kCannotValidate);
  EXPECT_EQ(WarningColour(*w), kRed);
  EXPECT_EQ(w->lblNombre->text(), kUnknown);
  EXPECT_EQ(w->lblCIFNIF->text(), kUnknown);
  EXPECT_EQ(Listed(*w), QStringLiteral("factura.pdf"));
  EXPECT_EQ(Shown(*w).verdict, Verdict::Unverified);
  EXPECT_TRUE(Shown(*w).decodedLocally);
  EXPECT_EQ(testing_support::ReadFile(temp_ / "factura.pdf"), pdf_);
  EXPECT_TRUE(Visible(w->PDFViewer, *w));
  EXPECT_TRUE(Visible(w->tlbButtons, *w));
  ASSERT_TRUE(Visible(w->pctBanner, *w));
  EXPECT_TRUE(w->pctBanner->Text().startsWith(QStringLiteral("SIN VERIFICAR: no se ha podido conectar")));
  // Checked here, and said so under the mark: never a verdict, never green.
  EXPECT_EQ(Shown(*w).localIntegrity, LocalIntegrity::Matches);
  EXPECT_TRUE(w->pctBanner->Text().contains(kLocalIntegrityText)) << w->pctBanner->Text().toStdString();
  EXPECT_EQ(w->pctBanner->palette().color(QPalette::Window), kRed);
  EXPECT_TRUE(w->pctBanner->RetryButton()->isVisibleTo(w.get()));
  // The banner lies across the top of the document pane, which starts below it.
  EXPECT_EQ(w->pctBanner->geometry().top(), w->tlbButtons->geometry().bottom() + 1);
  EXPECT_EQ(w->PDFViewer->geometry().top(), w->pctBanner->geometry().bottom() + 1);
  EXPECT_EQ(w->pctBanner->width(), w->PDFViewer->width());
  EXPECT_EQ(w->StatusText(), QStringLiteral("Listo."));
  EXPECT_FALSE(desk_.busy);

  // The service is back: Reintentar verifies the same container, and the mark goes.
  testing_support::Verifyd verifyd;
  UseService(verifyd.url());
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  QTest::mouseClick(w->pctBanner->RetryButton(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(*w).verdict == Verdict::Valid; }, 30000));
  EXPECT_EQ(Shown(*w).verdict, Verdict::Valid);
  EXPECT_EQ(w->Records().size(), 1u);
  EXPECT_EQ(w->lblWarning->text(), kValidText);
  EXPECT_FALSE(Visible(w->pctBanner, *w));
  EXPECT_FALSE(Shown(*w).decodedLocally);
  EXPECT_EQ(Shown(*w).localIntegrity, LocalIntegrity::NotChecked);
  EXPECT_TRUE(Visible(w->PDFViewer, *w));
  EXPECT_EQ(w->PDFViewer->geometry().top(), w->tlbButtons->geometry().bottom() + 1);
}

class ScriptedFlow : public ViewerFlow {
 protected:
  ScriptedFlow() : server_((TestPki() / "server.crt").string(), (TestPki() / "server.key").string()) {
    Register();
    UseService(server_.url());
    server_.Answer("00 NOMBRE ROJO MARIA - NIF 00000000T\r\n");
  }
  ScriptedServer server_;
};

TEST_F(ScriptedFlow, ResultLinesAndEmbeddedNames) {
  const struct {
    const char* what;
    std::string answer;
    std::string embedded;
    QString listed;  // the document's name in the temporary folder and in the list
    QString name, taxId, warning;
    QColor colour;
    QString message;
  } cases[] = {
      {"three parts",
       "00 NOMBRE ROJO MARIA - NIF 00000000T - NOTA",
       "factura.pdf",
       "factura.pdf",
       "ROJO MARIA",
       "00000000T",
       "NOTA",
       kRed,
       {}},
      {"backslash",
       "00 NOMBRE ROJO MARIA\\NIF 00000000T",
       "factura.pdf",
       "factura.pdf",
       "ROJO MARIA",
       "00000000T",
       kValidText,
       kGreen,
       {}},
      {"00 alone", "00", "factura.pdf", "factura.pdf", kUnknown, kUnknown, kCannotValidate, kRed, "00"},
      {"comma",
       "00 NOMBRE ROJO MARIA - NIF 00000000T",
       "Factura 12, marzo.pdf",
       "Factura 12",
       "ROJO MARIA",
       "00000000T",
       kValidText,
       kGreen,
       {}},
      {"windows path",
       "00 NOMBRE ROJO MARIA - NIF 00000000T",
       "C:\\docs\\x.pdf",
       "x.pdf",
       "ROJO MARIA",
       "00000000T",
       kValidText,
       kGreen,
       {}},
      {"climbing path",
       "00 NOMBRE ROJO MARIA - NIF 00000000T",
       "../../x.pdf",
       "x.pdf",
       "ROJO MARIA",
       "00000000T",
       kValidText,
       kGreen,
       {}},
      {"windows-1252 name",
       "00 NOMBRE ROJO MARIA - NIF 00000000T",
       "factura a\xF1o \x80.pdf",
       QString::fromUtf8("factura año €.pdf"),
       "ROJO MARIA",
       "00000000T",
       kValidText,
       kGreen,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_.Answer(c.answer);
    auto w = Window(Q(Container(c.embedded)));
    w->Form_Activate();
    EXPECT_EQ(w->lblNombre->text(), c.name);
    EXPECT_EQ(w->lblCIFNIF->text(), c.taxId);
    EXPECT_EQ(w->lblWarning->text(), c.warning);
    EXPECT_EQ(WarningColour(*w), c.colour);
    EXPECT_EQ(desk_.messages.size(), c.message.isEmpty() ? 0u : 1u);
    if (!c.message.isEmpty() && !desk_.messages.empty()) {
      EXPECT_EQ(desk_.messages[0].text, c.message);
    }
    EXPECT_EQ(Listed(*w), c.listed);
    EXPECT_EQ(Shown(*w).documentPath, Q(temp_) + QLatin1Char('/') + c.listed);
    EXPECT_EQ(testing_support::ReadFile(temp_ / c.listed.toStdString()), pdf_);
  }
}

// Listed under the container's own name, with the reason in the warning line and no box.
TEST_F(ScriptedFlow, UnusableContainersAreReportedInTheWarningOnly) {
  const struct {
    std::string bytes;
    QString warning;
  } cases[] = {
      {"<NOMFIC>factura.pdf\r\nAAAA\r\n", QStringLiteral("El fichero tiene un formato incorrecto.")},
      {"<nomfic>\r\nfactura.pdf\r\n", QStringLiteral("El fichero tiene un formato incorrecto.")},
      {"basura", QStringLiteral("El fichero tiene un formato incorrecto.")},
      {"<NOMFIC>\r\n\r\n</NOMFIC>\r\n", QStringLiteral("El fichero no contiene ningún documento.")},
      {"<NOMFIC>\r\n..\r\n</NOMFIC>\r\n", QStringLiteral("El fichero tiene un formato incorrecto.")},
      {"<NOMFIC>\r\nC:\\docs\\\r\n</NOMFIC>\r\n", QStringLiteral("El fichero tiene un formato incorrecto.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const fs::path container = RawContainer(c.bytes);
    auto w = Window(Q(container));
    w->lblNombre->setText(QStringLiteral("antes"));
    w->Form_Activate();
    EXPECT_EQ(w->lblWarning->text(), c.warning);
    EXPECT_EQ(WarningColour(*w), kRed);
    EXPECT_TRUE(w->lblNombre->text().isEmpty());  // the container names no signer
    EXPECT_TRUE(desk_.messages.empty());
    EXPECT_TRUE(Shown(*w).documentPath.isEmpty());
    EXPECT_EQ(Shown(*w).verdict, Verdict::Unreadable);
    ASSERT_EQ(w->lstFiles->topLevelItemCount(), 1);
    EXPECT_EQ(Listed(*w), QStringLiteral("raw.f64"));
    EXPECT_FALSE(Visible(w->PDFViewer, *w));
    EXPECT_EQ(w->StatusText(), QStringLiteral("Listo."));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Sorvani - ") + Q(container));
  }
  EXPECT_EQ(server_.hits(), 0);
}

TEST_F(ScriptedFlow, CommandLineText) {
  const fs::path upper = Container("factura.pdf", "person", "Factura 1.F64");
  const fs::path noDot = Container("factura.pdf", "person", "xf64");
  const struct {
    QString commandLine;
    std::optional<QString> opened;  // ContainerFile; nullopt: the message, then the process ends
  } cases[] = {
      {QLatin1Char('"') + Q(upper) + QLatin1Char('"'), Q(upper)},
      {Q(noDot), Q(noDot)},
      {QStringLiteral("\"/docs/fac\"tura.F64\""), QStringLiteral("/docs/factura.F64")},
      {QStringLiteral("/docs/factura.pdf"), std::nullopt},
      {QLatin1Char('"') + Q(upper) + QStringLiteral("\" "), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine.toStdString());
    auto w = Window(c.commandLine);
    if (c.opened) {
      w->Form_Activate();
      EXPECT_EQ(Shown(*w).path, *c.opened);
      EXPECT_TRUE(desk_.prompts.empty());
    } else {
      try {
        w->Form_Activate();
        ADD_FAILURE() << "the process did not end";
      } catch (const ProcessEnded&) {
      }
      ASSERT_EQ(desk_.messages.size(), 1u);
      EXPECT_EQ(desk_.messages[0].text, QStringLiteral("Formato del archivo incorrecto, debe ser 'f64'."));
      EXPECT_EQ(desk_.messages[0].icon, MsgIcon::Information);
      EXPECT_EQ(desk_.messages[0].buttons, MsgButtons::Ok);
      EXPECT_EQ(w->SelectedRecord(), nullptr);
    }
  }
  // Opened for real: the signer of the quoted path with a blank in it is shown.
  auto w = Window(QLatin1Char('"') + Q(upper) + QLatin1Char('"'));
  w->Form_Activate();
  EXPECT_EQ(w->lblNombre->text(), QStringLiteral("ROJO MARIA"));
}

TEST_F(ScriptedFlow, OpenDialogWithoutCommandLine) {
  const fs::path container = Container("factura.pdf");
  {
    // Cancelled: the process ends at once, without a message.
    auto w = Window({});
    desk_.promptAnswers = {std::nullopt};
    EXPECT_THROW(w->Form_Activate(), ProcessEnded);
    EXPECT_TRUE(desk_.messages.empty());
    EXPECT_EQ(w->StatusText(), QStringLiteral("Seleccione un archivo F64 para visualizar."));
    ASSERT_EQ(desk_.prompts.size(), 1u);
    EXPECT_EQ(desk_.prompts[0].kind, ScriptedDesktop::Prompt::Kind::Open);
    EXPECT_EQ(desk_.prompts[0].request.title, QStringLiteral("Abrir Archivo"));
    EXPECT_EQ(desk_.prompts[0].request.filter, QStringLiteral("Documento de firma digital (*.f64)|*.f64"));
    EXPECT_FALSE(desk_.prompts[0].request.confirmOverwrite);
  }
  {
    // An empty name asks again; the name given then is opened.
    auto w = Window({});
    w->dlgFiles.Flags = CommonDialog::kOverwritePrompt;  // left by the save dialog
    desk_.promptAnswers = {QString(), Q(container)};
    w->Form_Activate();
    EXPECT_EQ(desk_.prompts.size(), 2u);
    EXPECT_EQ(w->dlgFiles.Flags, 0);
    EXPECT_EQ(Shown(*w).path, Q(container));
    EXPECT_EQ(w->lblWarning->text(), kValidText);

    // A document is decoded: later activations open nothing more.
    w->Form_Activate();
    EXPECT_EQ(desk_.prompts.size(), 2u);
    EXPECT_EQ(server_.hits(), 1);
  }
}

TEST_F(ScriptedFlow, ToolbarEntriesFiveAndSixHiddenWithoutTheErpSettings) {
  const fs::path container = Container("factura.pdf");
  for (const auto& [server, database, hidden] :
       {std::tuple{"srv", "", true}, std::tuple{"", "erp", true}, std::tuple{"srv", "erp", false}}) {
    auto w = Window(Q(container));
    w->Erp() = {QString::fromUtf8(server), QString::fromUtf8(database)};
    w->ToolbarEntry(6)->setVisible(true);
    w->Form_Activate();
    EXPECT_EQ(w->ToolbarEntry(5)->isVisible(), !hidden) << server << "/" << database;
    EXPECT_EQ(w->ToolbarEntry(6)->isVisible(), !hidden) << server << "/" << database;
  }
}

TEST_F(ScriptedFlow, ActivationFromAnotherWindowAnalysesAgain) {
  const fs::path container = RawContainer("<NOMFIC>factura.pdf\r\n");
  auto w = Window(Q(container));
  const QString once = QStringLiteral("Sorvani - ") + Q(container);
  w->show();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->windowTitle() == once; }));
  EXPECT_EQ(w->windowTitle(), once);
  const QString warning = QStringLiteral("El fichero tiene un formato incorrecto.");
  EXPECT_EQ(w->lblWarning->text(), warning);

  // A message box in front and closed again is not another window of the viewer.
  w->lblWarning->setText(QStringLiteral("sin analizar"));
  {
    QMessageBox box;
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.close();
  }
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  QTest::qWait(100);
  EXPECT_EQ(w->lblWarning->text(), QStringLiteral("sin analizar"));

  // A dialog of the viewer (as the server dialog) closes: the same container is analysed again,
  // in its own record (the caption names it once).
  {
    QDialog dialog;
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.close();
  }
  w->activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->lblWarning->text() == warning; }));
  EXPECT_EQ(w->lblWarning->text(), warning);
  EXPECT_EQ(w->windowTitle(), once);
  EXPECT_EQ(w->Records().size(), 1u);
  EXPECT_TRUE(desk_.prompts.empty());
}

TEST_F(ScriptedFlow, TheCallRunsOffTheUiThreadWhileInputIsDropped) {
  server_.Stall();
  const fs::path container = Container("factura.pdf");
  auto w = Window(Q(container));
  QPushButton button(QStringLiteral("elsewhere"));
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });

  bool checked = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (server_.hits() == 0) return;
    poll.stop();
    // The window is mid-analysis: logo shown, status set, and it is still being served events.
    checked = true;
    EXPECT_EQ(w->StatusText(), QStringLiteral("Analizando ") + Q(container) + QStringLiteral("..."));
    EXPECT_FALSE(w->pctViewer->Picture().isNull());
    EXPECT_TRUE(desk_.busy);
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::keyClick(&button, Qt::Key_Space);
    server_.Release();
  });
  poll.start(10);
  w->Form_Activate();
  EXPECT_TRUE(checked);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(w->lblWarning->text(), kValidText);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);  // input is taken again afterwards
}

// The stand-in component under the real CLSID: lines the real one never returns, and a failing
// call.
TEST_F(ViewerFlow, ShortResultLinesAndFailingCalls) {
  const std::string key = "CLSID\\" + com::StringFromGuid(kaldoven::CLSID_KaldovenCtl);
  testing_support::WriteFile(tmp_ / "classes.reg", "[CLSID]\n[" + key + "]\n[" + key + "\\InprocServer32]\n" +
                                                       "@=\"" FAKE_MODULE
                                                       "\"\n\"ThreadingModel\"=\"Apartment\"\n");
  const fs::path container = Container("factura.txt");
  const fs::path trace = tmp_ / "trace";
  ScopedEnv traced("FAKE_COMPONENT_TRACE", trace.string());
  {
    // "18" alone: an empty display text; nothing shown but the document, listed and opened.
    ScopedEnv line("FAKE_VERIFICA_LINE", "18");
    auto w = Window(Q(container));
    w->Form_Activate();
    EXPECT_TRUE(desk_.messages.empty());
    EXPECT_TRUE(w->lblNombre->text().isEmpty());
    EXPECT_TRUE(w->lblCIFNIF->text().isEmpty());
    EXPECT_TRUE(w->lblWarning->text().isEmpty());
    EXPECT_EQ(Listed(*w), QStringLiteral("factura.txt"));
    EXPECT_TRUE(w->lstFiles->topLevelItem(0)->isSelected());
    EXPECT_EQ(w->pctViewer->Tag, QStringLiteral("factura.txt"));  // the item was opened
    EXPECT_EQ(w->StatusText(), QStringLiteral("Listo."));
  }
  {
    // Created, called and released on one thread, in a process of its own: never loaded here.
    std::istringstream said(testing_support::ReadFile(trace));
    pid_t pid = 0;
    int oneThread = 0;
    said >> pid >> oneThread;
    EXPECT_GT(pid, 0);
    EXPECT_NE(pid, ::getpid());
    EXPECT_EQ(oneThread, 1);
    EXPECT_EQ(::dlopen(FAKE_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr);
  }
  {
    // Another code never shows a signer or a valid certificate, whatever separators its text holds.
    ScopedEnv line("FAKE_VERIFICA_LINE", "13 Certificado caducado - ROJO MARIA - NIF 00000000T");
    auto w = Window(Q(container));
    w->Form_Activate();
    EXPECT_EQ(w->lblNombre->text(), kUnknown);
    EXPECT_EQ(w->lblCIFNIF->text(), kUnknown);
    EXPECT_EQ(w->lblWarning->text(), kCannotValidate);
    EXPECT_EQ(WarningColour(*w), kRed);
    EXPECT_EQ(Shown(*w).verdict, Verdict::NotValid);
    EXPECT_TRUE(SignerNif(*w).isEmpty());
    ASSERT_EQ(desk_.messages.size(), 1u);
    EXPECT_EQ(desk_.messages[0].text, QStringLiteral("Certificado caducado - ROJO MARIA - NIF 00000000T"));
  }
  {
    // The call itself fails: reported with its status, after the document's path was set.
    ScopedEnv failure("FAKE_VERIFICA_HRESULT", "80004005");
    auto w = Window(Q(container));
    w->Form_Activate();
    ASSERT_EQ(desk_.messages.size(), 1u);
    EXPECT_TRUE(desk_.messages[0].text.startsWith(QStringLiteral("GetEncriptedFileERROR\r\n")));
    EXPECT_TRUE(desk_.messages[0].text.contains(QStringLiteral("0x80004005")));
    EXPECT_EQ(desk_.messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(Listed(*w), QStringLiteral("factura.txt"));
    EXPECT_TRUE(w->lblWarning->text().isEmpty());
  }
}

TEST_F(ViewerFlow, ComponentNotRegistered) {
  const fs::path container = Container("factura.pdf");
  auto w = Window(Q(container));
  w->Form_Activate();
  ASSERT_EQ(desk_.messages.size(), 1u);
  const QString text = desk_.messages[0].text;
  EXPECT_TRUE(text.startsWith(QStringLiteral("GetEncriptedFileERROR\r\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("no está registrado"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("0x80040154"))) << text.toStdString();
  EXPECT_EQ(desk_.messages[0].icon, MsgIcon::Critical);
  // The failure came after the document's path was set: it is listed, but nothing is there.
  EXPECT_EQ(Listed(*w), QStringLiteral("factura.pdf"));
  EXPECT_FALSE(Visible(w->PDFViewer, *w));
  EXPECT_TRUE(w->lblWarning->text().isEmpty());
  EXPECT_TRUE(w->lblNombre->text().isEmpty());
  EXPECT_EQ(w->StatusText(), QStringLiteral("Listo."));
  EXPECT_FALSE(desk_.busy);
}

TEST_F(ViewerFlow, UnreadableContainerIsReportedAndTriedAgainLater) {
  Register();
  const QString missing = Q(tmp_ / "no-such.f64");
  auto w = Window(missing);
  w->Form_Activate();
  ASSERT_EQ(desk_.messages.size(), 1u);
  EXPECT_TRUE(desk_.messages[0].text.startsWith(QStringLiteral("GetEncriptedFileERROR\r\n")));
  // Which container, and what to do about it.
  EXPECT_TRUE(desk_.messages[0].text.contains(
      QStringLiteral("\r\n\r\nDocumento: ") + missing + QStringLiteral("\r\n\r\n") +
      QStringLiteral("Compruebe que el archivo existe y está completo")))
      << desk_.messages[0].text.toStdString();
  EXPECT_EQ(desk_.messages[0].icon, MsgIcon::Critical);
  EXPECT_TRUE(Shown(*w).documentPath.isEmpty());
  EXPECT_EQ(w->StatusText(), QStringLiteral("Listo."));
  EXPECT_FALSE(desk_.busy);

  // No document name was read, so the next activation opens the same container again (in its
  // own record: the caption names it once).
  w->Form_Activate();
  EXPECT_EQ(desk_.messages.size(), 2u);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Sorvani - ") + missing);
  EXPECT_EQ(w->Records().size(), 1u);
}

// --- Many containers, by every way in ----------------------------------------------------------

class ManyFlow : public ViewerFlow {
 protected:
  ManyFlow() {
    Register();
    UseService(verifyd_.url());
  }
  // A window that opens nothing by itself, shown and active.
  std::unique_ptr<MainWindow> ShownWindow() {
    auto w = Window({});
    w->CommandLineSource = {};
    w->show();
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
    return w;
  }
  QTreeWidgetItem* ItemOf(MainWindow& w, const fs::path& container) {
    for (int i = 0; i < w.lstFiles->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = w.lstFiles->topLevelItem(i);
      if (item->data(0, MainWindow::kKeyRole).toString() == Q(container)) return item;
    }
    return nullptr;
  }
  // Both containers listed with their own verdicts, documents and signers.
  void ExpectBoth(MainWindow& w) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Records().size() == 2 && !w.Verifying(); }, 60000));
    const ContainerRecord* valid = w.Record(Q(valid_));
    const ContainerRecord* revoked = w.Record(Q(revoked_));
    ASSERT_TRUE(valid && revoked);
    EXPECT_EQ(valid->verdict, Verdict::Valid);
    EXPECT_EQ(revoked->verdict, Verdict::NotValid);
    EXPECT_EQ(testing_support::ReadFile(valid->documentPath.toStdString()), pdf_);
    EXPECT_EQ(testing_support::ReadFile(revoked->documentPath.toStdString()), pdf_);
    ASSERT_EQ(w.lstFiles->topLevelItemCount(), 2);
    EXPECT_EQ(ItemOf(w, valid_)->text(1), QStringLiteral("Válido"));
    EXPECT_EQ(ItemOf(w, revoked_)->text(1), QStringLiteral("No válido"));
    // Selecting one shows its signer, verdict and document.
    w.lstFiles_ItemClick(ItemOf(w, valid_));
    EXPECT_EQ(w.lblNombre->text(), QStringLiteral("ROJO MARIA"));
    EXPECT_EQ(w.lblWarning->text(), kValidText);
    EXPECT_EQ(WarningColour(w), kGreen);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Sorvani - ") + Q(valid_));
    EXPECT_EQ(SignerNif(w), QStringLiteral("00000000T"));
    EXPECT_TRUE(Visible(w.PDFViewer, w));
    w.lstFiles_ItemClick(ItemOf(w, revoked_));
    EXPECT_EQ(w.lblNombre->text(), kUnknown);
    EXPECT_EQ(w.lblWarning->text(), kCannotValidate);
    EXPECT_EQ(WarningColour(w), kRed);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Sorvani - ") + Q(revoked_));
    EXPECT_TRUE(SignerNif(w).isEmpty());
    EXPECT_TRUE(Visible(w.PDFViewer, w));
    // The failed one's box, once.
    ASSERT_EQ(desk_.messages.size(), 1u);
    EXPECT_EQ(desk_.messages[0].text,
              QStringLiteral("Firma errónea, debido a que el certificado está revocado."));
  }

  testing_support::Verifyd verifyd_;
  const fs::path valid_ = Container("factura.pdf", "person", "valida.f64");
  const fs::path revoked_ = Container("factura.pdf", "revoked", "revocada.f64");
};

TEST_F(ManyFlow, CommandLineWithSeveralContainers) {
  auto w = Window({});
  w->CommandLineSource = [this] { return QStringList{Q(valid_), Q(revoked_)}; };
  w->Form_Activate();
  ExpectBoth(*w);
  EXPECT_TRUE(desk_.prompts.empty());
  // Both documents are named "factura.pdf": each has a file of its own.
  EXPECT_NE(w->Record(Q(valid_))->documentPath, w->Record(Q(revoked_))->documentPath);
}

TEST_F(ManyFlow, StartVerifiesEachContainerOnceWhileTheWindowIsBuilt) {
  // The first container's verification begins before the window exists and is adopted by the
  // open path: the service sees one request per container, not two.
  const fs::path log = tmp_ / "verifyd.log";
  testing_support::Verifyd logged(log);
  UseService(logged.url());
  auto w = Main(desk_, [this] { return QStringList{Q(valid_), Q(revoked_)}; });
  ExpectBoth(*w);
  const std::string lines = testing_support::ReadFile(log);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
}

TEST_F(ManyFlow, EachVerificationGoesToTheJournalAndItsHistoryShowsIt) {
  Env("XDG_DATA_HOME", (tmp_ / "data").string());
  auto w = ShownWindow();
  ASSERT_EQ(w->openContainer(Q(valid_)), Verdict::Valid);
  ASSERT_EQ(w->openContainer(Q(valid_)), Verdict::Valid);  // again: a second verification
  const ContainerRecord* r = w->Record(Q(valid_));
  ASSERT_TRUE(r && !r->containerSha256.isEmpty());
  // Ctrl+H waits for what is being written, then reads it.
  QTest::keyClick(w.get(), Qt::Key_H, Qt::ControlModifier);
  auto* history = w->findChild<inbox::HistoryDialog*>();
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->table->rowCount(), 2);
  inbox::Journal journal;
  journal.Open(inbox::ReadJournalLocation());
  const auto entries = journal.History(r->containerSha256);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].resultLine, r->resultLine);
  EXPECT_EQ(entries[0].containerPath, Q(valid_));
  EXPECT_EQ(entries[0].certificateSha256.size(), 95);  // the signer's, "ab:cd:..."
}

TEST_F(ManyFlow, AbrirTwiceWithItsKey) {
  auto w = ShownWindow();
  for (const fs::path& container : {valid_, revoked_}) {
    desk_.promptAnswers = {Q(container)};
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
  }
  ExpectBoth(*w);
  ASSERT_EQ(desk_.prompts.size(), 2u);
  EXPECT_EQ(desk_.prompts[1].request.title, QStringLiteral("Abrir Archivo"));
  EXPECT_EQ(desk_.prompts[1].request.filter, QStringLiteral("Documento de firma digital (*.f64)|*.f64"));
}

TEST_F(ManyFlow, DroppedOnTheWindow) {
  auto w = ShownWindow();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Q(valid_)), QUrl::fromLocalFile(Q(revoked_))});
  const QPoint at = w->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w.get(), &drop);
  ExpectBoth(*w);
}

// A container asked for while another is being verified (a queued drop, Reintentar) waits for it,
// then opens.
TEST_F(ManyFlow, AnOpenDuringAVerificationFollowsIt) {
  auto w = ShownWindow();
  std::optional<Verdict> queued;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (w->Verifying() && !queued) queued = w->openContainer(Q(revoked_));
  });
  poll.start(5);
  EXPECT_EQ(w->openContainer(Q(valid_)), Verdict::Valid);
  poll.stop();
  EXPECT_EQ(queued, Verdict::Pending);
  ExpectBoth(*w);
}

TEST_F(ManyFlow, ReopenedFromTheRecentList) {
  {
    auto first = ShownWindow();
    first->openContainers({Q(valid_), Q(revoked_)});
    ASSERT_EQ(first->Records().size(), 2u);
  }
  desk_.messages.clear();
  // A later run lists them, the last opened first, where the documents will be.
  auto w = ShownWindow();
  EXPECT_EQ(w->RecentFiles().mid(0, 2), (QStringList{Q(revoked_), Q(valid_)}));
  // From the start panel while no document shows...
  QListWidget* recent = w->pctStart->RecentList();
  ASSERT_TRUE(recent->isVisibleTo(w.get()));
  ASSERT_EQ(recent->count(), 2);
  recent->setFocus();
  recent->setCurrentRow(1);
  QTest::keyClick(recent, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->Records().size() == 1 && !w->Verifying(); }, 60000));
  EXPECT_FALSE(w->pctStart->isVisibleTo(w.get()));
  // ...and from the Open entry's list once one does.
  ASSERT_TRUE(w->tlbButtons->isVisibleTo(w.get()));
  auto* menu = w->ToolbarEntry(MainWindow::kEntryCount)->menu();
  ASSERT_NE(menu, nullptr);
  menu->popup(w->mapToGlobal(QPoint(0, 0)));
  ASSERT_GE(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions().at(1)->text(), Q(revoked_));
  QAction* second = menu->actions().at(1);
  menu->hide();
  second->trigger();
  ExpectBoth(*w);
}

TEST_F(ManyFlow, KeysCloseContainersAndOpenTheGuide) {
  auto w = ShownWindow();
  w->openContainers({Q(valid_), Q(revoked_)});
  ASSERT_EQ(w->Records().size(), 2u);
  // Ctrl+W closes the one shown (the last opened); the other is shown.
  QTest::keyClick(w.get(), Qt::Key_W, Qt::ControlModifier);
  ASSERT_EQ(w->Records().size(), 1u);
  EXPECT_EQ(w->lstFiles->topLevelItemCount(), 1);
  EXPECT_EQ(Shown(*w).path, Q(valid_));
  EXPECT_EQ(w->lblWarning->text(), kValidText);
  QTest::keyClick(w.get(), Qt::Key_W, Qt::ControlModifier);
  EXPECT_TRUE(w->Records().empty());
  EXPECT_EQ(w->lstFiles->topLevelItemCount(), 0);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Sorvani"));
  EXPECT_TRUE(w->lblWarning->text().isEmpty());
  EXPECT_FALSE(Visible(w->PDFViewer, *w));
  EXPECT_FALSE(Visible(w->tlbButtons, *w));
  EXPECT_TRUE(Visible(w->pctStart, *w));
  // Save and print need a document: nothing is asked.
  desk_.prompts.clear();
  QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(desk_.prompts.empty());
  // F1: the user guide, from beside the program.
  QTest::keyClick(w.get(), Qt::Key_F1);
  ASSERT_EQ(desk_.openedUrls.size(), 1u);
  EXPECT_EQ(desk_.openedUrls[0], QUrl::fromLocalFile(UserGuidePath()));
  EXPECT_TRUE(QFileInfo(UserGuidePath()).isFile()) << UserGuidePath().toStdString();
}

// Every way but the command line reports a name without "F64" and goes on.
TEST_F(ManyFlow, OtherWaysReportAWrongNameAndStayOpen) {
  auto w = ShownWindow();
  const QString pdf = Q(tmp_ / "factura.pdf");
  testing_support::WriteFile(tmp_ / "factura.pdf", pdf_);
  desk_.promptAnswers = {pdf};
  w->OpenCommand();
  w->OpenChecked({pdf, Q(valid_)});
  ASSERT_EQ(desk_.messages.size(), 2u);
  for (const auto& m : desk_.messages) {
    EXPECT_EQ(m.text, QStringLiteral("Formato del archivo incorrecto, debe ser 'f64'."));
    EXPECT_EQ(m.icon, MsgIcon::Information);
  }
  ASSERT_EQ(w->Records().size(), 1u);
  EXPECT_EQ(Shown(*w).verdict, Verdict::Valid);
  EXPECT_TRUE(w->isVisible());
}

// --- A service that never answers ---------------------------------------------------------------

class StalledFlow : public ViewerFlow {
 protected:
  StalledFlow() {
    Register();
    UseService(silent_.url());
  }
  // Opens the container; once the worker is talking to the silent service, runs `act` and starts
  // the clock. Returns the milliseconds from `act` to the end of openContainer.
  qint64 OpenAndThen(MainWindow& w, const std::function<void()>& act) {
    const int threads = testing_support::ThreadCount();
    QElapsedTimer since;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!w.Verifying() || silent_.accepted() == 0) return;
      poll.stop();
      // The verification runs in a process of its own, with no thread of ours.
      EXPECT_EQ(testing_support::ChildProcesses().size(), 1u);
      EXPECT_LE(testing_support::ThreadCount(), threads);
      EXPECT_TRUE(w.pctProgress->isVisibleTo(&w));
      EXPECT_TRUE(w.pctProgress->Text().contains(QStringLiteral("factura.f64")));
      since.start();
      act();
    });
    poll.start(20);
    verdict_ = w.openContainer(Q(container_));
    const qint64 elapsed = since.isValid() ? since.elapsed() : -1;
    // Nothing is left of the worker.
    EXPECT_TRUE(testing_support::ChildProcesses().empty());
    return elapsed;
  }

  testing_support::SilentServer silent_;
  const fs::path container_ = Container("factura.pdf");
  Verdict verdict_ = Verdict::Pending;
};

TEST_F(StalledFlow, CancelarOrEscapeEndItAtOnceAndTheDocumentStaysReadable) {
  auto w = Window({});
  w->CommandLineSource = {};
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancelar");
    const qint64 ms = OpenAndThen(*w, [&] {
      if (escape) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_Escape);
      } else {
        QTest::mouseClick(w->pctProgress->CancelButton(), Qt::LeftButton);
      }
    });
    ASSERT_GE(ms, 0) << "the verification never reached the service";
    EXPECT_LT(ms, 2000);
    EXPECT_EQ(verdict_, Verdict::Unverified);
    const ContainerRecord r = Shown(*w);
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(desk_.messages.empty());  // the user knows: no box
    EXPECT_FALSE(w->pctProgress->isVisibleTo(w.get()));
    // Readable, decoded here, for us alone, and marked.
    EXPECT_TRUE(r.decodedLocally);
    EXPECT_EQ(testing_support::ReadFile(r.documentPath.toStdString()), pdf_);
    EXPECT_EQ(fs::status(r.documentPath.toStdString()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(Visible(w->PDFViewer, *w));
    EXPECT_EQ(w->lblWarning->text(), QStringLiteral("SIN VERIFICAR"));
    EXPECT_EQ(WarningColour(*w), kRed);
    ASSERT_TRUE(Visible(w->pctBanner, *w));
    // The signature was then checked here.
    EXPECT_EQ(w->pctBanner->Text(),
              QStringLiteral("SIN VERIFICAR: se canceló la verificación. ") + kLocalIntegrityText + u'.');
    EXPECT_TRUE(w->pctBanner->RetryButton()->isVisibleTo(w.get()));
    EXPECT_EQ(w->lstFiles->topLevelItem(0)->text(1), QStringLiteral("SIN VERIFICAR"));
    EXPECT_FALSE(desk_.busy);
    // The window takes input again.
    EXPECT_TRUE(w->isEnabled());
  }
  EXPECT_EQ(w->Records().size(), 1u);
}

TEST_F(StalledFlow, ClosingTheWindowEndsIt) {
  auto w = Window({});
  w->CommandLineSource = {};
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  const qint64 ms = OpenAndThen(*w, [&] { EXPECT_TRUE(w->close()); });
  ASSERT_GE(ms, 0) << "the verification never reached the service";
  EXPECT_LT(ms, 2000);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(verdict_, Verdict::Unverified);
  // Closing asks nothing and decodes nothing more.
  EXPECT_TRUE(desk_.messages.empty());
  EXPECT_FALSE(Shown(*w).decodedLocally);
}

}  // namespace
}  // namespace sorvani
