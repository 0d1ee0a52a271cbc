// Keeps every verification in the journal without holding up the window: the journal is opened
// and written by a thread of its own (one at a time, in order), and a container's certificate
// fingerprint, when wanted, is read by the worker in another. When the journal cannot be opened,
// the verifications go on and the reason is told once.
#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>

#include "container_record.h"
#include "erp/database.h"
#include "inbox/journal.h"

namespace sorvani::inbox {

class JournalRecorder final : public QObject {
  Q_OBJECT
 public:
  // `password` is asked for a journal on a server (the keyring, else a box); it is called on the
  // journal's thread.
  explicit JournalRecorder(PasswordSource password = {}, QObject* parent = nullptr);
  // Waits for what is queued: every entry handed over is written (without its fingerprint when
  // its inspection had not begun).
  ~JournalRecorder() override;

  // Writes the entry (its certificate fingerprint known already, or none).
  void Record(const JournalEntry& entry);
  // Reads the container's certificate fingerprint first, then writes the entry.
  void RecordInspecting(const JournalEntry& entry);
  // Returns once everything handed over so far is written (for a history read just after).
  void WaitForWrites();

 signals:
  void recorded(qint64 id);
  // The journal could not be opened or written; emitted from the journal's thread.
  void failed(const QString& reason);

 private:
  void Write(const JournalEntry& entry);  // on the journal's thread

  PasswordSource password_;
  Journal journal_;          // used by the journal's thread only
  bool openFailed_ = false;  // not tried again in this run
  QThreadPool writer_;       // one thread: the journal's
  QThreadPool inspectors_;   // the workers reading fingerprints
  std::atomic<bool> stopping_ = false;
};

// The journal's entry for a record of the main window or the inbox.
JournalEntry EntryFor(const ContainerRecord& record, const QString& containerSha256, const QDateTime& at);

}  // namespace sorvani::inbox
