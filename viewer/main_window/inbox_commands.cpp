// What the inbox window offers beyond its list, and the journal behind every verification: the
// matching table and batch archiving, a container's history and its certificate. The dialogs are
// shown without blocking, so that the batch goes on behind them.
#include <QDialog>

#include <exception>
#include <memory>
#include <vector>

#include "erp/password.h"
#include "inbox/certificate_dialog.h"
#include "inbox/history_dialog.h"
#include "inbox/inbox_window.h"
#include "inbox/journal_recorder.h"
#include "inbox/matching_dialog.h"
#include "inbox/signature_inspection.h"
#include "main_window/main_window.h"

namespace sorvani {

inbox::JournalRecorder& MainWindow::VerificationJournal() {
  if (!journal_) {
    // The journal's thread asks no one: a server journal's password comes from the keyring (or
    // what was typed for it earlier in this run).
    journal_ = new inbox::JournalRecorder([](const QString& user, const QString& server,
                                             bool* typed) { return LoginPassword(user, server, {}, typed); },
                                          this);
    // Said once: the verifications themselves go on without their journal.
    connect(journal_, &inbox::JournalRecorder::failed, this, [this](const QString& reason) {
      if (journalFailureShown_ || closing_) return;
      journalFailureShown_ = true;
      desktop_.MessageBox(reason + QStringLiteral("\r\n\r\nCompruebe la sección JOURNAL del archivo de "
                                                  "configuración y que la base de datos esté accesible."),
                          MsgButtons::Ok, MsgIcon::Exclamation);
    });
  }
  return *journal_;
}

void MainWindow::ShowHistory(const QString& containerSha256, const QString& containerPath, QWidget* parent) {
  const QString sha = containerSha256.isEmpty() ? FileSha256(containerPath) : containerSha256;
  if (sha.isEmpty()) {
    desktop_.MessageBox(QStringLiteral("No se ha podido leer ") + containerPath +
                            QStringLiteral(": no hay historial que mostrar."),
                        MsgButtons::Ok, MsgIcon::Exclamation);
    return;
  }
  // What was handed to the journal is in it before it is read; read on a connection of its own.
  if (journal_) journal_->WaitForWrites();
  inbox::Journal journal;
  try {
    journal.Open(
        inbox::ReadJournalLocation(), [this](const QString& user, const QString& server, bool* typed) {
          return LoginPassword(
              user, server, [this](const QString& prompt) { return desktop_.PasswordBox(prompt, kAppTitle); },
              typed);
        });
  } catch (const std::exception& e) {
    desktop_.MessageBox(QStringLiteral("No se ha podido abrir el historial de verificaciones: ") +
                            QString::fromUtf8(e.what()),
                        MsgButtons::Ok, MsgIcon::Exclamation);
    return;
  }
  auto* dialog = new inbox::HistoryDialog(journal, sha, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
}

void MainWindow::ShowSelectedHistory() {
  const ContainerRecord* r = SelectedRecord();
  if (!r || Verifying() || opening_) return;
  ShowHistory(r->containerSha256, r->path, this);
}

void MainWindow::ConnectInbox(inbox::InboxWindow& window) {
  inbox::BatchVerifier& batch = window.Batch();
  // Beside each row's SHA-256, in the batch's pool: the certificate's fingerprint for the journal,
  // and the signature checked here for a row the service could not be asked about.
  batch.inspect = [](inbox::InboxItem& item) {
    const Verdict v = item.record.verdict;
    if (v != Verdict::Valid && v != Verdict::NotValid && v != Verdict::Unverified) return;
    const auto inspection = InspectContainer(item.record.path, 30000, /*background=*/true);
    if (inspection && inspection->certificate) item.certificateSha256 = inspection->certificate->sha256;
    if (v == Verdict::Unverified) item.record.localIntegrity = LocalIntegrityOf(inspection);
  };
  batch.onVerified = [this](const inbox::InboxItem& item) {
    // A verification the service answered, or could not be asked for: both are kept.
    if (item.record.resultLine.isEmpty() || item.sha256.isEmpty()) return;
    inbox::JournalEntry entry = inbox::EntryFor(item.record, item.sha256, item.verifiedAt);
    entry.certificateSha256 = item.certificateSha256;
    VerificationJournal().Record(entry);
  };
  window.showCertificate = [this, w = &window](const inbox::InboxItem& item) {
    ShowCertificate(desktop_, item.record.path, w);
  };
  window.showHistory = [this, w = &window] {
    if (const inbox::InboxItem* item = w->SelectedItem()) ShowHistory(item->sha256, item->record.path, w);
  };
  window.matchAndArchive = [this, w = &window] {
    // The dialog works on a copy; what it matched, confirmed and archived comes back row by row
    // when it closes (the batch may have verified more rows meanwhile: those are left as they are).
    auto items = std::make_shared<std::vector<inbox::InboxItem>>(w->Batch().Items());
    auto* dialog = new inbox::MatchingDialog(desktop_, erp_, *items, w);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::finished, w, [w, items] {
      inbox::BatchVerifier& batch = w->Batch();
      for (int row = 0; row < batch.Total() && row < static_cast<int>(items->size()); ++row) {
        inbox::CopyMatching((*items)[static_cast<size_t>(row)], batch.Item(row));
        batch.ItemEdited(row);
      }
    });
    dialog->show();
  };
}

}  // namespace sorvani
