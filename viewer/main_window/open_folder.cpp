// The way into the inbox: Abrir carpeta, Ctrl+Shift+O and folders dropped on the window open an
// inbox window over the folder's containers; a row of it comes back here to be shown.
#include <QDir>
#include <QFileInfo>

#include <exception>

#include "inbox/batch_verifier.h"
#include "inbox/folder_scan.h"
#include "inbox/inbox_window.h"
#include "main_window/main_window.h"
#include "verification_client.h"

namespace sorvani {

inbox::InboxWindow* MainWindow::openFolder(const QString& folder) {
  if (closing_) return nullptr;
  const QStringList paths = inbox::ScanFolder(folder);
  if (paths.isEmpty()) {
    desktop_.MessageBox(QStringLiteral("La carpeta %1 no contiene documentos de firma digital (.f64).")
                            .arg(QDir::toNativeSeparators(folder)),
                        MsgButtons::Ok, MsgIcon::Information);
    return nullptr;
  }
  QString documents;
  try {
    documents = DocumentFolder();
  } catch (const std::exception& e) {
    desktop_.MessageBox(
        kClientFailure + QStringLiteral("\r\n") + QString::fromUtf8(e.what()) +
            QStringLiteral("\r\n\r\nCompruebe que puede escribir en su carpeta personal y que "
                           "hay espacio libre en el disco."),
        MsgButtons::Ok, MsgIcon::Critical);
    return nullptr;
  }
  auto* window = new inbox::InboxWindow(QFileInfo(folder).absoluteFilePath(), paths, documents,
                                        inbox::InboxJobs(), this);
  window->setAttribute(Qt::WA_DeleteOnClose);
  // The documents of containers opened here are not to be replaced by the inbox's.
  window->Batch().takenElsewhere = [this](const QString& document) {
    for (const ContainerRecord& r : records_) {
      if (r.documentPath == document) return true;
    }
    return false;
  };
  window->showItem = [this](const inbox::InboxItem& item) { ShowInboxRecord(item.record); };
  ConnectInbox(*window);
  if (InboxOpened) InboxOpened(*window);
  window->RefreshHooks();
  window->show();
  window->Start();
  return window;
}

void MainWindow::OpenFolderCommand() {
  const std::optional<QString> folder = desktop_.FolderName(QStringLiteral("Abrir carpeta"));
  if (folder && !folder->isEmpty()) openFolder(*folder);
}

void MainWindow::ShowInboxRecord(const ContainerRecord& record) {
  if (closing_) return;
  // Not verified, cancelled or not finished: what the inbox has is not worth showing; the open
  // path verifies it (and decodes what cannot be verified) as for any container.
  const bool complete = record.verdict == Verdict::Valid || record.verdict == Verdict::NotValid ||
                        record.verdict == Verdict::Unreadable;
  if (!complete || opening_ || (!record.documentPath.isEmpty() && !QFileInfo(record.documentPath).isFile())) {
    openContainer(record.path);
  } else {
    ShowRecord(record);
    if (QFileInfo(record.path).isFile()) AddRecent(record.path);
    UpdateViewerPanels();
  }
  raise();
  activateWindow();
}

QList<inbox::InboxWindow*> MainWindow::InboxWindows() const {
  return findChildren<inbox::InboxWindow*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace sorvani
