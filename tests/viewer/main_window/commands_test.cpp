// The main window's commands offscreen: dispatch, the archive command's way to its dialog, save a
// copy, print and the server settings.
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <fstream>
#include <memory>

#include "archive_support.h"
#include "erp/archive_dialog.h"
#include "erp/server_dialog.h"
#include "gui_test_main.h"
#include "main_window/html_pane.h"
#include "main_window/main_window.h"
#include "main_window/pdf_pane.h"
#include "settings.h"
#include "user_settings.h"

namespace {

using archivetest::MsgAnswer;
using archivetest::MsgIcon;
using sorvani::MainWindow;

// Writes one A4 page per string. At 72 dpi a drawing unit is one point, so the text starts 60
// points from the left and 100 from the top. The painter is declared after the writer and so is
// destroyed first, which ends the drawing while the writer still exists; the file is complete once
// this returns.
void WritePdf(const QString& path, const QStringList& pages) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(72);
  QPainter p(&writer);
  p.setFont(QFont(QStringLiteral("Liberation Sans"), 20));
  for (int i = 0; i < pages.size(); ++i) {
    // The writer starts with a page already open, so a new one is begun only between strings:
    // three strings make two calls and three pages.
    if (i > 0) writer.newPage();
    p.drawText(60, 100, pages[i]);
  }
}

// Returns what the tool printed on standard output. The exit code and the result of the wait are
// not looked at, so a tool that can't start yields an empty string and the failure shows up in the
// caller's comparison.
QString RunTool(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  process.waitForFinished(120000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Reads the page count from pdfinfo's report: of "Pages:   3", mid(6) drops the label, trimming
// leaves "3" and the result is 3. Without such a line the result is -1, which no expected count
// equals.
int Pages(const QString& pdf) {
  const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
  for (const QString& line : info.split(u'\n')) {
    if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
  }
  return -1;
}

class ToolbarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The private environment comes before the window, so whatever the window reads while it is
    // built is already looked up there.
    erptest::UsePrivateEnvironment(dir_.path());
    window_ = std::make_unique<MainWindow>(desktop_);
    window_->CommandLineSource = {};  // opens nothing by itself
  }
  // The window was built on desktop_, so it goes while the desktop and the folder still exist.
  void TearDown() override { window_.reset(); }
  QString Path(const char* name) const { return QString::fromStdString((dir_.path() / name).string()); }
  // Shows a container whose document is `path`, as the verification leaves it.
  void OpenDocument(const QString& path, sorvani::Verdict verdict = sorvani::Verdict::Valid,
                    const QString& warning = {}) {
    window_->show();
    // Click sends mouse events to the toolbar, so the window has to be on screen first. A failed
    // ASSERT here leaves just this helper; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    sorvani::ContainerRecord record;
    // No test here writes this container; its path serves to give the record a folder, which the
    // save command proposes for its copies.
    record.path = Path("factura.f64");
    record.documentPath = path;
    record.verdict = verdict;
    record.warning = warning;
    window_->ShowRecord(record);
  }
  // Finds the entry by its key, not its position, and clicks its button as a user would, so the
  // toolbar's own wiring is tested along with the command. Entries are numbered from 1. An unknown
  // key fails the test instead of passing as a click that did nothing.
  void Click(const char* key) {
    for (int i = 1; i <= 7; ++i) {
      QAction* entry = window_->ToolbarEntry(i);
      if (MainWindow::EntryKey(entry) == QLatin1String(key)) {
        QWidget* button = window_->tlbButtons->widgetForAction(entry);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        return;
      }
    }
    FAIL() << "no entry " << key;
  }

  erptest::TempDir dir_;
  archivetest::Desktop desktop_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(ToolbarTest, KeysOutsideTheFourDoNothing) {
  // Near misses of the real keys: other case, a trailing blank, a missing last letter. They hold
  // only while the keys are compared exactly.
  for (const char* key : {"", "save", "SAVEAS", "print ", "Setting"}) {
    window_->tlbButtons_ButtonClick(QString::fromUtf8(key));
  }
  // The inert entry has no key.
  window_->show();
  window_->tlbButtons->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  QAction* inert = window_->ToolbarEntry(6);
  // Enabled and visible, the entry can receive the click; otherwise the test would pass merely
  // because the click was lost.
  inert->setEnabled(true);
  inert->setVisible(true);
  QTest::mouseClick(window_->tlbButtons->widgetForAction(inert), Qt::LeftButton);
  EXPECT_TRUE(desktop_.messages.empty());
  EXPECT_TRUE(desktop_.saveRequests.empty());
}

TEST_F(ToolbarTest, SaveACopy) {
  const QString document = Path("factura.pdf");
  WritePdf(document, {QStringLiteral("uno")});
  // Read before the first copy, as the source is deleted further down and later comparisons still
  // need its contents.
  const std::string bytes = erptest::ReadText(document.toStdString());
  OpenDocument(document);

  // Cancelled: nothing written, nothing said.
  desktop_.saves = {std::nullopt};
  Click("SaveAs");
  ASSERT_EQ(desktop_.saveRequests.size(), 1u);
  // This reference is used only until the next Click, which adds another request and may move the
  // stored ones.
  const auto& request = desktop_.saveRequests[0];
  EXPECT_EQ(request.title, QStringLiteral("Guardar Archivo"));
  EXPECT_EQ(request.filter, QStringLiteral("Documento (*.*)|*.*"));
  // Proposed under the document's name in the container's folder.
  EXPECT_EQ(request.fileName, Path("factura.pdf"));
  EXPECT_TRUE(request.confirmOverwrite);

  // Over an existing file (the dialog asked): replaced by the document's bytes.
  const QString target = Path("copia.pdf");
  {
    // The block closes the stream, so the old text is on disk before the copy replaces it.
    std::ofstream old(target.toStdString());
    old << "a much longer old content that must not survive the copy at all, not even its tail";
  }
  desktop_.saves = {target};
  Click("SaveAs");
  EXPECT_EQ(erptest::ReadText(target.toStdString()), bytes);

  // The next copy starts in the folder of the last one, remembered for the next run too.
  const QString elsewhere = Path("copias");
  std::filesystem::create_directories(elsewhere.toStdString());
  desktop_.saves = {elsewhere + QStringLiteral("/otra.pdf")};
  Click("SaveAs");
  desktop_.saves = {std::nullopt};
  Click("SaveAs");
  // The cancelled request still records what was proposed: the new folder with the document's own
  // name, not the "otra.pdf" chosen last time.
  EXPECT_EQ(desktop_.saveRequests.back().fileName, elsewhere + QStringLiteral("/factura.pdf"));
  EXPECT_EQ(sorvani::ReadSaveFolder(), elsewhere);

  // A vanished source fails silently and leaves the target alone.
  std::filesystem::remove(document.toStdString());
  // The target already holds a good copy, so emptying it before finding the source gone would show
  // up as a difference.
  desktop_.saves = {target};
  Click("SaveAs");
  EXPECT_EQ(erptest::ReadText(target.toStdString()), bytes);
  EXPECT_TRUE(desktop_.messages.empty());
}

// Ctrl+S and Ctrl+P reach the same commands as their buttons while a document is shown.
TEST_F(ToolbarTest, KeysSaveAndPrintTheDocumentShown) {
  const QString document = Path("factura.pdf");
  WritePdf(document, {QStringLiteral("uno")});
  OpenDocument(document);
  window_->activateWindow();
  // Shortcuts reach the active window only, so the key presses must wait for the activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  int printed = 0;
  // Counts the request and answers as a cancelled dialog, so the test covers the way to the print
  // command without printing.
  window_->PrintDialog = [&](QPrinter&) {
    ++printed;
    return false;
  };
  desktop_.saves = {std::nullopt};
  QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(desktop_.saveRequests.size(), 1u);
  EXPECT_EQ(desktop_.saveRequests[0].title, QStringLiteral("Guardar Archivo"));
  QTest::keyClick(window_.get(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(printed, 1);
}

TEST_F(ToolbarTest, PrintingThePdfPaneGivesTheDocumentsPages) {
  const QString document = Path("factura.pdf");
  WritePdf(document, {QStringLiteral("primera"), QStringLiteral("segunda"), QStringLiteral("tercera")});
  OpenDocument(document);
  ASSERT_TRUE(window_->PDFViewer->isVisible());
  const QString out = Path("impreso.pdf");
  int asked = 0;
  // Plays the user's part in the print dialog: checks the resolution the printer arrives with,
  // sends the output to a PDF file and accepts. Returning false instead means Cancel.
  window_->PrintDialog = [&](QPrinter& printer) {
    ++asked;
    EXPECT_EQ(printer.resolution(), 300);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out);
    return true;
  };
  Click("Print");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Pages(out), 3);

  // Cancelling the print dialog prints nothing.
  std::filesystem::remove(out.toStdString());
  window_->PrintDialog = [](QPrinter&) { return false; };
  Click("Print");
  EXPECT_FALSE(std::filesystem::exists(out.toStdString()));
}

TEST_F(ToolbarTest, PrintingTheHtmlPaneUsesTheBrowserEngine) {
  const QString document = Path("factura.html");
  {
    std::ofstream html(document.toStdString());
    html << "<html><head><title>Factura</title></head><body><h1>Factura 2026/0142</h1><p>Total: 551,26 "
            "EUR</p></body></html>";
  }
  OpenDocument(document);
  // Let the page load before printing it.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return window_->HTMLViewer->title() == QLatin1String("Factura"); }, 60000));
  const QString out = Path("impreso.pdf");
  window_->PrintDialog = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out);
    return true;
  };
  Click("Print");
  EXPECT_EQ(Pages(out), 1);
  // The "-" sends the extracted text to standard output, where RunTool picks it up. Finding the
  // words shows that the page was printed with its content and not as a blank sheet.
  const QString text = RunTool(QStringLiteral("pdftotext"), {out, QStringLiteral("-")});
  EXPECT_TRUE(text.contains(QStringLiteral("Factura 2026/0142"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("551,26 EUR"))) << text.toStdString();
}

TEST_F(ToolbarTest, SettingsShowTheServerDialogLoadedAfreshEachTime) {
  QStringList shownServers;
  // Each time the dialog appears, the watch notes the server it shows and then types new values.
  archivetest::ModalWatch watch([&](QWidget* modal) {
    if (auto* server = qobject_cast<sorvani::ServerDialog*>(modal)) {
      shownServers << server->txtServer()->text();
      server->txtServer()->setText(QStringLiteral("SRV-NUEVO"));
      server->txtDB()->setText(QStringLiteral("Brenk"));
      // The click is queued, so it runs from the event loop after this callback has returned and
      // not from inside it.
      QTimer::singleShot(0, server->cmdAccept(), &QPushButton::click);
    }
  });
  window_->Erp().server = QStringLiteral("SRV1");
  Click("Settings");
  Click("Settings");
  // Only "SRV1" was set by hand. The second dialog can show "SRV-NUEVO" only if accepting the
  // first one stored it and the next one read it again.
  EXPECT_EQ(shownServers, (QStringList{"SRV1", "SRV-NUEVO"}));
  EXPECT_EQ(sorvani::ReadIniValue(QStringLiteral("MAIN"), QStringLiteral("SERVER")),
            QStringLiteral("SRV-NUEVO"));
}

TEST_F(ToolbarTest, ArchiveCommandPath) {
  erptest::TestDatabase db(sorvani::Dialect::Sqlite, dir_.path());
  archivetest::LoadData(db);
  const QString document = Path("factura.pdf");
  WritePdf(document, {QStringLiteral("uno")});
  // The warning text is passed for both verdicts, so the verdict alone decides whether the
  // question is asked.
  auto setRed = [&](bool red) {
    OpenDocument(document, red ? sorvani::Verdict::NotValid : sorvani::Verdict::Valid,
                 QStringLiteral("La firma no ha podido ser verificada."));
  };
  // Rejects each dialog as it appears, since a modal one left open would block the click that
  // raised it.
  archivetest::ModalWatch watch([](QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) QTimer::singleShot(0, dialog, &QDialog::reject);
  });

  // Red warning, No: neither dialog.
  setRed(true);
  Click("Save");
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].text,
            QStringLiteral("La firma no ha podido ser verificada.\r\n¿Desea guardarlo de todos modos?"));
  EXPECT_EQ(desktop_.messages[0].icon, MsgIcon::Question);
  // Gives a dialog opened late the time to appear before its absence is checked.
  QTest::qWait(100);
  EXPECT_TRUE(watch.seen.isEmpty());

  // Yes, without a server: the information and then the server dialog (cancelled: no connection).
  desktop_.messages.clear();
  desktop_.answers = {MsgAnswer::Yes};
  Click("Save");
  ASSERT_EQ(desktop_.messages.size(), 2u);
  EXPECT_EQ(desktop_.messages[1].text,
            QStringLiteral("Para guardar el documento en Brenk ERP debe configurar el "
                           "servidor y la base de datos."));
  EXPECT_EQ(desktop_.messages[1].icon, MsgIcon::Information);
  // The names gathered in watch.seen are not cleared between the steps, so the last step expects
  // this one again, followed by the archive dialog's.
  EXPECT_EQ(watch.seen, QStringList{"frmServer"});

  // Configured and not red: the archive dialog, and the connection closed after it.
  setRed(false);
  desktop_.messages.clear();
  window_->Erp() = db.Configure();
  window_->Erp().server = QStringLiteral("local");  // the embedded database names no server
  Click("Save");
  EXPECT_EQ(watch.seen, (QStringList{"frmServer", "frmSaveERP"}));
  // Neither the question nor the request to configure a server may appear here; a failure prints
  // the texts that did.
  EXPECT_TRUE(desktop_.messages.empty()) << desktop_.Texts().join(u'|').toStdString();
}

}  // namespace
