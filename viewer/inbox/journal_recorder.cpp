/*
 * Hands journal entries to a pool of one thread, which opens the journal at the first write and
 * keeps it open. Entries that need a certificate fingerprint pass through a second pool first and
 * then join the same queue, so they may be written later than entries recorded after them.
 */
#include "inbox/journal_recorder.h"

#include <exception>

#include "inbox/signature_inspection.h"

namespace sorvani::inbox {

JournalRecorder::JournalRecorder(PasswordSource password, QObject* parent)
    : QObject(parent), password_(std::move(password)) {
  writer_.setMaxThreadCount(1);
  // Inspections are worker processes: two at a time leave the cores to the rest.
  inspectors_.setMaxThreadCount(2);
}

JournalRecorder::~JournalRecorder() {
  // The flag comes first so that queued inspections skip their slow part. The inspectors are
  // drained before the writer because each ends by queuing a write; the other way round, an entry
  // could arrive after the wait.
  stopping_ = true;
  inspectors_.waitForDone();
  writer_.waitForDone();
}

void JournalRecorder::Record(const JournalEntry& entry) {
  writer_.start([this, entry] { Write(entry); });
}

void JournalRecorder::RecordInspecting(const JournalEntry& entry) {
  inspectors_.start([this, entry] {
    JournalEntry inspected = entry;
    if (!stopping_) {
      if (const auto inspection = InspectContainer(entry.containerPath, 30000, /*background=*/true);
          inspection && inspection->certificate)
        inspected.certificateSha256 = inspection->certificate->sha256;
    }
    // Reached also when the inspection fails or finds no certificate: the entry is written
    // regardless.
    Record(inspected);
  });
}

void JournalRecorder::WaitForWrites() {
  inspectors_.waitForDone();
  writer_.waitForDone();
}

void JournalRecorder::Write(const JournalEntry& entry) {
  if (openFailed_) return;
  try {
    if (!journal_.IsOpen()) journal_.Open(ReadJournalLocation(), password_);
  } catch (const std::exception& e) {
    openFailed_ = true;
    emit failed(QStringLiteral("No se ha podido abrir el historial de verificaciones: ") +
                QString::fromUtf8(e.what()));
    return;
  }
  try {
    emit recorded(journal_.Record(entry));
  } catch (const std::exception& e) {
    // Unlike a failed opening, a failed insert doesn't set openFailed_, so the next entry is
    // tried.
    emit failed(QStringLiteral("No se ha podido anotar la verificación en el historial: ") +
                QString::fromUtf8(e.what()));
  }
}

JournalEntry EntryFor(const ContainerRecord& record, const QString& containerSha256, const QDateTime& at) {
  JournalEntry e;
  e.containerSha256 = containerSha256;
  e.containerPath = record.path;
  e.resultLine = record.resultLine;
  e.code = record.ResultCode();
  e.verdict = VerdictText(record);
  e.verifiedAt = at.isValid() ? at : QDateTime::currentDateTimeUtc();
  return e;
}

}  // namespace sorvani::inbox
