// What the main window offers for one opened container beyond showing it: the signature checked
// on this machine when the service could not answer, the signer's certificate ("Certificado"),
// and the proof of its verification, saved or printed after the document.
#include <QFileInfo>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QShortcut>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "inbox/certificate_dialog.h"
#include "inbox/signature_inspection.h"
#include "inbox/verification_proof.h"
#include "main_window/html_pane.h"
#include "main_window/main_window.h"
#include "main_window/pdf_pane.h"
#include "print_spool.h"
#include "verification_client.h"

namespace sorvani {
namespace {

const QString kProofFilter = QStringLiteral("Documento PDF (*.pdf)|*.pdf");

// "factura.f64" gives "factura-justificante.pdf".
QString ProofFileName(const QString& containerPath) {
  return QFileInfo(containerPath).completeBaseName() + QStringLiteral("-justificante.pdf");
}

// The document's pages and then the proof's, as one PDF at `target` (written beside, then
// renamed); false when pdfunite (poppler-utils) is missing or failed.
bool JoinPdfs(const QString& document, const QString& proof, const QString& target) {
  const QString unite = QStandardPaths::findExecutable(QStringLiteral("pdfunite"));
  if (unite.isEmpty()) return false;
  // Kept in the target's folder so that the final rename stays within one file system. A
  // half-written file never bears the target's name.
  const QString partial = target + QStringLiteral(".part");
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(unite, {document, proof, partial});
  // Allows 60 seconds. A program that fails to start, runs out of time, crashes or exits with a
  // code other than 0 counts as failed.
  const bool done = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
                    process.exitCode() == 0;
  if (!done) {
    // After a timeout the program may still be running; it is killed and waited for before the
    // partial file is removed, so that it does not go on writing it.
    process.kill();
    process.waitForFinished();
    QFile::remove(partial);
    return false;
  }
  // QFile::rename does not replace an existing file, so an older target has to go first.
  QFile::remove(target);
  return QFile::rename(partial, target);
}

}  // namespace

// Sets up two ways to the same actions: a context menu built afresh for each right click, and
// shortcuts that live as long as the window. Each call adds another set of both, so it should run
// once, after lstFiles exists.
void MainWindow::CreateRecordMenu() {
  lstFiles->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lstFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QTreeWidgetItem* item = lstFiles->itemAt(at);
    // No menu on the empty part of the list, nor while a verification or an opening is under way.
    if (!item || Verifying() || opening_) return;
    // The row under the pointer goes through the click handler first, so that SelectedRecord below
    // is asked after the selection has been dealt with.
    lstFiles_ItemClick(item);
    const bool container = SelectedRecord() != nullptr;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("mnuRecord"));
    QAction* certificate =
        menu.addAction(QStringLiteral("Certificado…"), this, [this] { ShowSelectedCertificate(); });
    // Shows the key in the menu. The menu lives only while it is open, so the key itself works
    // through the QShortcut further down; change both together.
    certificate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    QAction* proof = menu.addAction(QStringLiteral("Justificante de verificación…"), this,
                                    [this] { SaveVerificationProof(); });
    QAction* print =
        menu.addAction(QStringLiteral("Imprimir con justificante"), this, [this] { PrintWithProof(); });
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    QAction* history = menu.addAction(QStringLiteral("Historial…"), this, [this] { ShowSelectedHistory(); });
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    history->setEnabled(container);
    certificate->setEnabled(container);
    proof->setEnabled(container);
    // Printing also needs the button bar to be visible. PrintWithProof tests this again, because
    // its shortcut does not pass through the menu.
    print->setEnabled(container && tlbButtons->isVisible());
    menu.exec(lstFiles->viewport()->mapToGlobal(at));
  });
  const struct {
    const char* name;
    QKeySequence keys;
    void (MainWindow::*run)();
  } keys[] = {
      {"keyCertificate", QKeySequence(Qt::CTRL | Qt::Key_I), &MainWindow::ShowSelectedCertificate},
      {"keyPrintProof", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), &MainWindow::PrintWithProof},
      {"keyHistory", QKeySequence(Qt::CTRL | Qt::Key_H), &MainWindow::ShowSelectedHistory},
  };
  // The shortcuts are always active, whatever is selected, so the methods they run check the
  // selection and the running work themselves.
  for (const auto& k : keys) {
    auto* shortcut = new QShortcut(k.keys, this);
    shortcut->setObjectName(QLatin1String(k.name));
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, k.run);
  }
}

// Runs an inspection job and parses the line it returns. A cancelled job and a failed one both
// give nullopt; a caller that must tell them apart passes `cancelled`, which may be null.
std::optional<SignatureInspection> MainWindow::InspectHere(const QString& containerPath, bool* cancelled) {
  VerificationJob job(VerificationJob::Kind::Inspect, containerPath, QString());
  RunJob(job, QStringLiteral("Comprobando la firma de %1 en este equipo...")
                  .arg(QFileInfo(containerPath).fileName()));
  if (cancelled) *cancelled = job.result().status == VerificationJob::Result::Status::Cancelled;
  if (job.result().status != VerificationJob::Result::Status::Done) return std::nullopt;
  return ParseInspection(job.result().line.toUtf8());
}

void MainWindow::CheckIntegrityHere(ContainerRecord& r) {
  // Copied before the job runs, because `r` may refer to a record that no longer exists
  // afterwards. From here on the record is looked up by this path.
  const QString path = r.path;
  bool cancelled = false;
  const auto inspection = InspectHere(path, &cancelled);
  // The record may have gone while the worker ran (the window closed); cancelled, nothing was
  // checked.
  ContainerRecord* record = FindRecord(path);
  if (!record || closing_ || cancelled) return;
  // A check that failed without being cancelled arrives here as an empty inspection and is
  // recorded too. The record is updated before the list and the signer block are redrawn from it.
  record->localIntegrity = LocalIntegrityOf(inspection);
  ListRecord(*record);
  ShowSignerBlock(record);
}

void MainWindow::ShowSelectedCertificate() {
  const ContainerRecord* r = SelectedRecord();
  if (!r || Verifying() || opening_) return;
  // Only the path is kept across the inspection, since the pointer may not outlive it. No cancel
  // flag is passed, so a cancelled or failed check reaches ShowCertificate as an empty inspection.
  const QString path = r->path;
  const auto inspection = InspectHere(path);
  ShowCertificate(desktop_, inspection, path, this);
}

void MainWindow::SaveVerificationProof() {
  const ContainerRecord* shown = SelectedRecord();
  if (!shown || Verifying() || opening_) return;
  // A full copy, so the proof describes the record as it stood when the command was given, even if
  // the list changes during the inspection or the dialog.
  const ContainerRecord record = *shown;
  const auto inspection = InspectHere(record.path);
  FileDialogRequest request;
  request.title = QStringLiteral("Guardar justificante de verificación");
  request.filter = kProofFilter;
  // Proposes a name next to the container: "/docs/factura.f64" suggests
  // "/docs/factura-justificante.pdf".
  request.fileName = QFileInfo(record.path).absolutePath() + QLatin1Char('/') + ProofFileName(record.path);
  request.confirmOverwrite = true;
  const auto chosen = desktop_.SaveFileName(request);
  // Covers both a cancelled dialog and one accepted without a file.
  if (!chosen || chosen->isEmpty()) return;
  QString error;
  if (!WriteVerificationProof(ProofFor(record, inspection), *chosen, &error))
    ReportSaveFailure(*chosen, error);
}

// Prints the displayed document together with its proof. A PDF is joined with the proof into one
// job where possible; otherwise the document is printed first and the proof follows separately, as
// a file beside a PDF output or as a job to the same printer.
void MainWindow::PrintWithProof() {
  const ContainerRecord* shown = SelectedRecord();
  if (!shown || Verifying() || opening_ || !tlbButtons->isVisible() || loadedPath_.isEmpty()) return;
  const ContainerRecord record = *shown;
  // Anything but a valid verdict needs an explicit yes, with No as the default button. It is asked
  // before the inspection, so declining costs no wait. The record's warning gives the reason, or
  // the verdict's text when there is none.
  if (record.verdict != Verdict::Valid &&
      desktop_.MessageBox(QStringLiteral("La firma de este documento no se ha podido confirmar (") +
                              (record.warning.isEmpty() ? VerdictText(record) : record.warning) +
                              QStringLiteral(").\r\n¿Desea imprimirlo de todos modos?"),
                          MsgButtons::YesNo, MsgIcon::Question, {}, MsgAnswer::No) != MsgAnswer::Yes)
    return;
  const auto inspection = InspectHere(record.path);
  // The proof (and the document joined with it) go into a folder of their own inside the private
  // folder of decoded documents, so that no decoded document of that name is replaced; it goes
  // once printed (the print system has its own copy by then).
  QTemporaryDir work(QFileInfo(loadedPath_).absolutePath() + QStringLiteral("/justificante-XXXXXX"));
  // Each return from here on removes the folder and its contents, as `work` goes out of scope.
  if (!work.isValid()) {
    ReportSaveFailure(work.path(), work.errorString());
    return;
  }
  const QString folder = work.path();
  const QString proofPath = folder + QLatin1Char('/') + ProofFileName(record.path);
  const VerificationProof proof = ProofFor(record, inspection);
  QString error;
  // Written before the printer is chosen, so that a failure here stops the command before anything
  // is printed.
  if (!WriteVerificationProof(proof, proofPath, &error)) {
    ReportSaveFailure(proofPath, error);
    return;
  }

  QPrinter printer(QPrinter::HighResolution);
  printer.setResolution(300);
  // Which pane is visible decides how the document is printed: PDFViewer for a PDF, HTMLViewer
  // otherwise.
  const bool pdf = PDFViewer->isVisible();
  // When set, this function takes the place of Qt's dialog; returning false cancels the printing
  // just as rejecting the dialog does.
  if (PrintDialog) {
    if (!PrintDialog(printer)) return;
  } else {
    QPrintDialog dialog(&printer, this);
    // The range choice is switched off in Qt's dialog, so it offers no selection of pages.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  if (pdf) {
    // One job: the document's pages, then the proof's.
    const QString joined = folder + QLatin1Char('/') + QFileInfo(loadedPath_).completeBaseName() +
                           QStringLiteral("-con-justificante.pdf");
    if (JoinPdfs(loadedPath_, proofPath, joined)) {
      PrintPdf(printer, joined);
      return;
    }
    // Joining failed, so the document goes out alone and control falls through to the separate
    // proof below.
    PrintPdf(printer);
  } else {
    HTMLViewer->Print(printer);
  }
  // The document is printed; the proof follows on its own.
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
    // Output to a PDF file: the proof is written next to it, so "/tmp/salida.pdf" is joined by
    // "/tmp/salida-justificante.pdf".
    const QFileInfo out(printer.outputFileName());
    const QString beside =
        out.absolutePath() + QLatin1Char('/') + out.completeBaseName() + QStringLiteral("-justificante.pdf");
    if (!WriteVerificationProof(proof, beside, &error)) ReportSaveFailure(beside, error);
    return;
  }
  // A real printer gets the finished proof file as a second job, addressed by the name chosen in
  // the dialog.
  if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty()) {
    SpoolRequest job;
    job.printer = printer.printerName();
    job.file = proofPath;
    job.title = kProofTitle;
    if (SpoolPdf(job, nullptr)) return;
  }
  // Reached when no printer name or output file is known, or when the spooler refused the job. By
  // then the document has already been sent, so the message concerns the proof alone and names the
  // menu entry that saves it.
  desktop_.MessageBox(QStringLiteral("No se ha podido imprimir el justificante de verificación. Guárdelo con "
                                     "«Justificante de verificación…» e imprímalo aparte."),
                      MsgButtons::Ok, MsgIcon::Exclamation);
}

}  // namespace sorvani
