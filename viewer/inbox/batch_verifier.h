// The inbox's verification of many containers: at most N worker processes at a time, each
// container's document decoded into the document folder and its result turned into an InboxItem;
// the container's SHA-256 (and whatever `inspect` adds) computed in a pool thread. Runs on the UI
// thread's event loop without blocking it; no widgets.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "inbox/inbox_item.h"

namespace sorvani {
class VerificationJob;
}

namespace sorvani::inbox {

// How many verifications run at once: Sorvex.INI, section INBOX, key JOBS; the number of cores
// when missing or not a positive number.
int InboxJobs();

class BatchVerifier final : public QObject {
  Q_OBJECT
 public:
  // One item per path, in that order, all Pending until Start.
  BatchVerifier(const QStringList& paths, QString documentFolder, int maxJobs, QObject* parent = nullptr);
  // Ends what is still running: workers reaped, pool work abandoned and waited for.
  ~BatchVerifier() override;

  // Called on the UI thread once an item is complete (verified, hashed, inspected), for every
  // item not cancelled.
  std::function<void(const InboxItem&)> onVerified;
  // Runs in a pool thread on a copy of each finished item, beside the SHA-256; what it sets on the
  // copy is kept. Must not touch anything but the item.
  std::function<void(InboxItem&)> inspect;
  // Document paths used outside the batch (the main window's opened containers): never reused.
  std::function<bool(const QString&)> takenElsewhere;

  void Start();
  // Ends the running workers at once (reaped before this returns) and marks every item not yet
  // verified as not verified, cancelled.
  void Cancel();
  bool Running() const { return started_ && !done_; }
  bool Cancelled() const { return cancelled_; }

  const std::vector<InboxItem>& Items() const { return items_; }
  // For the matching and archiving of a row on the UI thread: its register entry, invoice number,
  // confirmation and archive state are the caller's to change (the batch never overwrites them);
  // call ItemEdited afterwards.
  InboxItem& Item(int row) { return items_[static_cast<size_t>(row)]; }
  // The row changed outside the batch: its duplicate flags are computed again and it is shown.
  void ItemEdited(int row);
  int Total() const { return static_cast<int>(items_.size()); }
  int Done() const { return completed_; }
  // The worker processes running now.
  int RunningJobs() const { return static_cast<int>(jobs_.size()); }

 signals:
  void itemChanged(int row);
  void progress(int done, int total);
  void finished();

 private:
  struct RunningJob {
    int row;
    VerificationJob* job;
  };
  void StartMore();
  void ScheduleStart();
  // Prepares the row's document; false when the row is finished without a worker.
  bool Prepare(int row);
  void OnJobFinished(VerificationJob* job);
  // Hands the row to the pool for its SHA-256 and `inspect`.
  void Digest(int row);
  void OnDigested(int row, const InboxItem& item);
  void Complete(int row);
  void FinishIfDone();
  void FlagLater();
  void FlagNow();

  std::vector<InboxItem> items_;
  QString documentFolder_;
  int maxJobs_;
  int next_ = 0;       // the next row to verify
  int completed_ = 0;  // rows whose verification (or cancel) is over
  int digesting_ = 0;  // rows in the pool
  bool started_ = false;
  bool done_ = false;
  bool cancelled_ = false;
  bool startPending_ = false;
  std::vector<RunningJob> jobs_;
  QSet<QString> documents_;  // document paths claimed by this batch
  QTimer flagTimer_;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  QThreadPool pool_;
};

}  // namespace sorvani::inbox
