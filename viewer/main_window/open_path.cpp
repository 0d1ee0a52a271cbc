// The one way in for a container: the command line, Abrir, drops, the recent list and Reintentar
// all end in openContainer. The verification runs in the worker process while the window keeps
// painting; Cancelar, Escape and closing the window end it at once.
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include <utility>

#include "inbox/journal_recorder.h"
#include "inbox/signature_inspection.h"
#include "main_window/input_guard.h"
#include "main_window/main_window.h"
#include "main_window/panels.h"
#include "verification_client.h"

namespace sorvani {

void MainWindow::OpenChecked(const QStringList& paths) {
  QStringList containers;
  for (const QString& path : paths) {
    if (HasF64Extension(path)) {
      containers << path;
    } else {
      desktop_.MessageBox(kBadExtensionMessage, MsgButtons::Ok, MsgIcon::Information);
    }
  }
  openContainers(containers);
}

void MainWindow::openContainers(const QStringList& paths) {
  for (const QString& path : paths) {
    if (closing_) return;
    openContainer(path);
  }
}

Verdict MainWindow::openContainer(const QString& path) {
  if (closing_) return Verdict::Unverified;
  if (opening_) {
    // Asked while another one is being opened (a drop, a queued call): it follows.
    pending_ << path;
    return Verdict::Pending;
  }
  opening_ = true;
  ContainerRecord* record = FindRecord(path);
  if (!record) {
    records_.emplace_back();
    record = &records_.back();
  }
  *record = ContainerRecord{};
  record->path = path;
  AnalyzeContainer(*record);
  const Verdict verdict = record->verdict;
  opening_ = false;
  if (!pending_.isEmpty() && !closing_) {
    QTimer::singleShot(0, this, [this, paths = std::exchange(pending_, {})] { openContainers(paths); });
  }
  return verdict;
}

void MainWindow::AnalyzeContainer(ContainerRecord& r) {
  desktop_.SetBusy(true);
  HidePanes();
  selected_ = r.path;
  selecting_ = true;
  lstFiles->setCurrentItem(ListRecord(r));
  selecting_ = false;
  ShowSignerBlock(&r);
  SetStatusText(QStringLiteral("Analizando ") + r.path + QStringLiteral("..."));
  desktop_.DoEvents();
  pctViewer->SetPicture(imgQORA->pixmap());
  GetEncriptedFile(r);
  pctViewer->SetPicture(QPixmap());

  if (!r.documentPath.isEmpty()) documentNamed_ = true;
  if (QFileInfo(r.path).isFile()) AddRecent(r.path);
  QTreeWidgetItem* item = ListRecord(r);
  ShowSignerBlock(&r);
  if (!closing_) {
    // The service could not be reached: say which one, when it is on this machine.
    if (r.ResultCode() == u"17") r.report = ConnectionFailureText(VerificationServiceUrl());
    if (!r.report.isEmpty()) desktop_.MessageBox(r.report, MsgButtons::Ok, MsgIcon::Exclamation);
    // Not verified, yet readable: the document is decoded here, under the banner's mark.
    if (r.verdict == Verdict::Unverified && !r.documentPath.isEmpty()) {
      DecodeUnverified(r);
      if (!closing_) CheckIntegrityHere(r);
    }
    selecting_ = true;
    lstFiles->setCurrentItem(item);
    selecting_ = false;
    lstFiles_ItemClick(item);
  }
  UpdateViewerPanels();
  // Kept in the journal once the document is up: the certificate's fingerprint is read meanwhile
  // by a worker of the journal's own.
  if (!r.resultLine.isEmpty() && !r.containerSha256.isEmpty())
    VerificationJournal().RecordInspecting(inbox::EntryFor(r, r.containerSha256, r.verifiedAt));
  SetStatusText(QStringLiteral("Listo."));
  desktop_.SetBusy(false);
  desktop_.DoEvents();
}

QString MainWindow::GetEncriptedFile(ContainerRecord& r) {
  // The box's first line and the platform's description, then which container and what to do.
  const auto fail = [&](const QString& description, Verdict verdict, const QString& advice) {
    r.verdict = verdict;
    if (!closing_)
      desktop_.MessageBox(kClientFailure + QStringLiteral("\r\n") + description + QStringLiteral("\r\n\r\n") +
                              QStringLiteral("Documento: ") + r.path + QStringLiteral("\r\n\r\n") + advice,
                          MsgButtons::Ok, MsgIcon::Critical);
    return QString();
  };
  const QString damaged = QStringLiteral(
      "Compruebe que el archivo existe y está completo: si se cortó al descargarlo o copiarlo, pida al "
      "remitente que se lo envíe de nuevo y ábralo otra vez.");
  const QString noComponent = QStringLiteral(
      "El componente de firma KALDOVEN no está instalado o no responde. Instálelo y regístrelo "
      "(kaldoven register) y pulse Reintentar.");
  // The worker begun with the window verifies this container already: its document is placed.
  std::unique_ptr<VerificationHeadStart> start = std::exchange(headStart_, nullptr);
  if (start && start->container != r.path) start.reset();
  QString folder;
  try {
    folder = DocumentFolder();
  } catch (const std::exception& e) {
    return fail(
        QString::fromUtf8(e.what()), Verdict::Failed,
        QStringLiteral(
            "Compruebe que puede escribir en su carpeta personal y que hay espacio libre en el disco."));
  }
  if (start && start->folder != folder) start.reset();
  const PreparedDocument prepared =
      start ? start->prepared : PrepareDocument(r.path, folder, [this, &r](const QString& document) {
        for (const ContainerRecord& other : records_) {
          if (&other != &r && other.documentPath == document) return true;
        }
        return false;
      });
  r.embeddedName = prepared.embeddedName;
  r.documentPath = prepared.documentPath;
  using Status = PreparedDocument::Status;
  switch (prepared.status) {
    case Status::BadFormat:
    case Status::NoDocument:
      r.verdict = Verdict::Unreadable;
      r.displayText = r.warning =
          prepared.status == Status::BadFormat ? kBadFormatMessage : kNoDocumentMessage;
      return r.displayText;
    case Status::Failed:
      return fail(prepared.error, r.documentPath.isEmpty() ? Verdict::Unreadable : Verdict::Failed,
                  r.documentPath.isEmpty()
                      ? damaged
                      : QStringLiteral("Cierre el programa que tenga abierto el documento "
                                       "anterior de ese nombre y pulse Reintentar."));
    case Status::Ready:
      break;
  }

  const std::unique_ptr<VerificationJob> job =
      start ? std::move(start->job)
            : std::make_unique<VerificationJob>(VerificationJob::Kind::Verify, r.path, r.documentPath);
  RunJob(*job, QStringLiteral("Verificando la firma de %1 con el servicio de verificación...")
                   .arg(QFileInfo(r.path).fileName()));
  const VerificationJob::Result& result = job->result();
  r.verifiedAt = QDateTime::currentDateTimeUtc();
  switch (result.status) {
    case VerificationJob::Result::Status::Done:
      ApplyResultLine(r, result.line);
      r.containerSha256 = FileSha256(r.path);
      return r.displayText;
    case VerificationJob::Result::Status::Cancelled:
      ApplyCancel(r);
      return {};
    case VerificationJob::Result::Status::ComponentFailed:
      return fail(DescribeComponentFailure(result.hresult), Verdict::Failed, noComponent);
    case VerificationJob::Result::Status::Failed:
      break;
  }
  return fail(result.error, Verdict::Failed, noComponent);
}

void MainWindow::DecodeUnverified(ContainerRecord& r) {
  VerificationJob job(VerificationJob::Kind::Decode, r.path, r.documentPath);
  RunJob(job,
         QStringLiteral("Leyendo el documento de %1 sin verificar...").arg(QFileInfo(r.path).fileName()));
  r.decodedLocally = job.result().status == VerificationJob::Result::Status::Done;
}

void MainWindow::RunJob(VerificationJob& job, const QString& what) {
  job_ = &job;
  pctProgress->Start(what);
  UpdateViewerPanels();
  {
    InputGuard guard(pctProgress->CancelButton(), this, [this] { CancelVerification(); });
    QEventLoop loop;
    connect(&job, &VerificationJob::finished, &loop, &QEventLoop::quit);
    // An adopted job may have ended already; its outcome is kept.
    if (!job.Running() && !job.Done()) job.Start();
    if (job.Running()) loop.exec();
  }
  job_ = nullptr;
  pctProgress->hide();
  UpdateViewerPanels();
}

void MainWindow::AdoptHeadStart(std::unique_ptr<VerificationHeadStart> start) {
  if (start && documentFolder_.isEmpty()) documentFolder_ = start->folder;
  headStart_ = std::move(start);
}

void MainWindow::CancelVerification() {
  if (job_) job_->Cancel();
}

}  // namespace sorvani
