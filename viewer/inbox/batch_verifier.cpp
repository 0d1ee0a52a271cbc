#include "inbox/batch_verifier.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <exception>
#include <utility>

#include "inbox/duplicates.h"
#include "settings.h"
#include "signer_parts.h"
#include "verification_client.h"

namespace sorvani::inbox {
namespace {

// Flags are recomputed over the whole batch at most this often while hashes come in.
constexpr int kFlagDelayMs = 100;

// The file's SHA-256 in lower-case hex, read in blocks; empty when it cannot be read or `stop`
// was set meanwhile.
QString Sha256Of(const QString& path, const std::atomic<bool>& stop) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  QByteArray block(1 << 16, Qt::Uninitialized);
  for (;;) {
    if (stop.load()) return {};
    const qint64 n = file.read(block.data(), block.size());
    if (n < 0) return {};
    if (n == 0) break;
    hash.addData(QByteArrayView(block.constData(), n));
  }
  return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

int InboxJobs() {
  bool ok = false;
  const int jobs = ReadIniValue(QStringLiteral("INBOX"), QStringLiteral("JOBS")).trimmed().toInt(&ok);
  if (ok && jobs > 0) return std::min(jobs, 64);
  return std::max(1, QThread::idealThreadCount());
}

BatchVerifier::BatchVerifier(const QStringList& paths, QString documentFolder, int maxJobs, QObject* parent)
    : QObject(parent), documentFolder_(std::move(documentFolder)), maxJobs_(std::max(1, maxJobs)) {
  items_.resize(static_cast<size_t>(paths.size()));
  for (qsizetype i = 0; i < paths.size(); ++i) {
    InboxItem& item = items_[static_cast<size_t>(i)];
    item.record.path = paths[i];
    item.fileDate = QFileInfo(paths[i]).lastModified();
  }
  pool_.setMaxThreadCount(maxJobs_);
  // Hashing gives way to the windows, as the workers do.
  pool_.setThreadPriority(QThread::LowPriority);
  flagTimer_.setSingleShot(true);
  flagTimer_.setInterval(kFlagDelayMs);
  connect(&flagTimer_, &QTimer::timeout, this, &BatchVerifier::FlagNow);
}

BatchVerifier::~BatchVerifier() {
  stop_->store(true);
  for (const RunningJob& r : std::exchange(jobs_, {})) {
    disconnect(r.job, nullptr, this, nullptr);
    delete r.job;  // kills and reaps its worker
  }
  pool_.waitForDone();
}

void BatchVerifier::Start() {
  if (started_) return;
  started_ = true;
  emit progress(0, Total());
  ScheduleStart();
  FinishIfDone();
}

void BatchVerifier::StartMore() {
  startPending_ = false;
  if (cancelled_ || static_cast<int>(jobs_.size()) >= maxJobs_ || next_ >= Total()) return;
  // One row per pass of the event loop: starting a worker costs the UI thread a process launch,
  // and launches in a row would add up to a stall.
  const int row = next_++;
  if (Prepare(row)) {
    InboxItem& item = items_[static_cast<size_t>(row)];
    auto* job =
        new VerificationJob(VerificationJob::Kind::Verify, item.record.path, item.record.documentPath);
    job->SetBackground(true);
    jobs_.push_back({row, job});
    connect(job, &VerificationJob::finished, this, [this, job] { OnJobFinished(job); });
    job->Start();
  } else {
    items_[static_cast<size_t>(row)].verifiedAt = QDateTime::currentDateTimeUtc();
    ++completed_;
    emit itemChanged(row);
    emit progress(completed_, Total());
    Digest(row);
  }
  ScheduleStart();
}

void BatchVerifier::ScheduleStart() {
  if (startPending_ || cancelled_ || static_cast<int>(jobs_.size()) >= maxJobs_ || next_ >= Total()) return;
  startPending_ = true;
  QTimer::singleShot(0, this, &BatchVerifier::StartMore);
}

bool BatchVerifier::Prepare(int row) {
  ContainerRecord& r = items_[static_cast<size_t>(row)].record;
  const PreparedDocument prepared = PrepareDocument(r.path, documentFolder_, [this](const QString& document) {
    return documents_.contains(document) || (takenElsewhere && takenElsewhere(document));
  });
  r.embeddedName = prepared.embeddedName;
  r.documentPath = prepared.documentPath;
  if (!r.documentPath.isEmpty()) documents_.insert(r.documentPath);
  using Status = PreparedDocument::Status;
  switch (prepared.status) {
    case Status::Ready:
      return true;
    case Status::BadFormat:
    case Status::NoDocument:
      r.verdict = Verdict::Unreadable;
      r.displayText = r.warning =
          prepared.status == Status::BadFormat ? kBadFormatMessage : kNoDocumentMessage;
      return false;
    case Status::Failed:
      // Without a document name the container itself could not be read.
      r.verdict = r.documentPath.isEmpty() ? Verdict::Unreadable : Verdict::Failed;
      r.warning = prepared.error;
      return false;
  }
  return false;
}

void BatchVerifier::OnJobFinished(VerificationJob* job) {
  const auto it =
      std::find_if(jobs_.begin(), jobs_.end(), [job](const RunningJob& r) { return r.job == job; });
  if (it == jobs_.end()) return;
  const int row = it->row;
  jobs_.erase(it);
  job->deleteLater();
  InboxItem& item = items_[static_cast<size_t>(row)];
  ContainerRecord& r = item.record;
  const VerificationJob::Result& result = job->result();
  using Status = VerificationJob::Result::Status;
  switch (result.status) {
    case Status::Done:
      ApplyResultLine(r, result.line);
      if (r.verdict == Verdict::Valid) {
        if (const auto parts = ParseSignerParts(r.resultLine.trimmed())) {
          item.taxId = parts->taxId;
          item.representativeTaxId = parts->representativeNif;
        }
      }
      break;
    case Status::Cancelled:
      ApplyCancel(r);
      break;
    case Status::ComponentFailed:
      r.verdict = Verdict::Failed;
      r.warning = DescribeComponentFailure(result.hresult);
      break;
    case Status::Failed:
      r.verdict = Verdict::Failed;
      r.warning = result.error;
      break;
  }
  item.verifiedAt = QDateTime::currentDateTimeUtc();
  ++completed_;
  emit itemChanged(row);
  emit progress(completed_, Total());
  if (r.cancelled) {
    FinishIfDone();
  } else {
    Digest(row);
  }
  ScheduleStart();
}

void BatchVerifier::Digest(int row) {
  ++digesting_;
  pool_.start(
      [this, row, item = items_[static_cast<size_t>(row)], stop = stop_, inspect = inspect]() mutable {
        // Once stopped, what is known is handed back as it is: the verdict still counts.
        item.sha256 = Sha256Of(item.record.path, *stop);
        if (inspect && !stop->load()) {
          try {
            inspect(item);
          } catch (const std::exception&) {
            // What the inspection would have added stays unknown; the verdict stands.
          }
        }
        QMetaObject::invokeMethod(this, [this, row, item = std::move(item)] { OnDigested(row, item); });
      });
}

void BatchVerifier::OnDigested(int row, const InboxItem& item) {
  --digesting_;
  InboxItem& stored = items_[static_cast<size_t>(row)];
  // The pool's copy brings the hash and what the inspection found; the flags and the matching
  // may have changed here meanwhile, and stay.
  InboxItem merged = item;
  merged.sameBytesAsAnother = stored.sameBytesAsAnother;
  merged.sameInvoiceAsAnother = stored.sameInvoiceAsAnother;
  CopyMatching(stored, merged);
  stored = std::move(merged);
  emit itemChanged(row);
  FlagLater();
  if (!stored.record.cancelled && onVerified) onVerified(stored);
  FinishIfDone();
}

void BatchVerifier::FlagNow() {
  flagTimer_.stop();
  std::vector<std::pair<bool, bool>> before;
  before.reserve(items_.size());
  for (const InboxItem& item : items_)
    before.emplace_back(item.sameBytesAsAnother, item.sameInvoiceAsAnother);
  FlagDuplicates(items_);
  for (size_t i = 0; i < items_.size(); ++i) {
    if (before[i] != std::pair(items_[i].sameBytesAsAnother, items_[i].sameInvoiceAsAnother))
      emit itemChanged(static_cast<int>(i));
  }
}

void BatchVerifier::ItemEdited(int row) {
  if (row < 0 || row >= Total()) return;
  emit itemChanged(row);
  FlagLater();
}

void BatchVerifier::FlagLater() {
  if (!flagTimer_.isActive()) flagTimer_.start();
}

void BatchVerifier::Cancel() {
  if (!started_ || done_ || cancelled_) return;
  cancelled_ = true;
  stop_->store(true);
  for (const RunningJob& r : std::exchange(jobs_, {})) {
    disconnect(r.job, nullptr, this, nullptr);
    r.job->Cancel();
    delete r.job;
    ApplyCancel(items_[static_cast<size_t>(r.row)].record);
    emit itemChanged(r.row);
  }
  for (; next_ < Total(); ++next_) {
    ApplyCancel(items_[static_cast<size_t>(next_)].record);
    emit itemChanged(next_);
  }
  // An inspection begun runs its worker to the end (a few milliseconds): none is left behind.
  pool_.waitForDone();
  emit progress(completed_, Total());
  FinishIfDone();
}

void BatchVerifier::FinishIfDone() {
  if (done_ || !started_ || !jobs_.empty() || digesting_ > 0) return;
  if (!cancelled_ && next_ < Total()) return;
  done_ = true;
  FlagNow();
  emit finished();
}

}  // namespace sorvani::inbox
