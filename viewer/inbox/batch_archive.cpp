/*
 * Walks the batch in order and stores each pending container as an attachment of its register
 * entry, one row at a time. Every outcome is written back to the row itself, where an empty error
 * text means success. Rows already archived are skipped, so running it again retries only the
 * failed ones and any newly confirmed.
 */
#include "inbox/batch_archive.h"

#include <exception>

#include "erp/database.h"

namespace sorvani::inbox {
namespace {

bool Pending(const InboxItem& item) {
  return item.confirmed && item.registerId != 0 && !item.archived;
}

// Stores one row; the reason it was not stored otherwise.
QString ArchiveOne(odbc::Connection& connection, int16_t company, const InboxItem& item,
                   const ConfirmReplace& confirmReplace) {
  const QString& path = item.record.path;
  const AttachmentCheck check = CheckAttachment(path);
  if (check.status == AttachmentCheck::Status::Empty) return QStringLiteral("El archivo está vacío.");
  if (check.status == AttachmentCheck::Status::NameTooLong) return kNameTooLongMessage;
  QStringList existing;
  ReadAttachmentNames(connection, company, item.registerId, existing);
  const QStringList replaced = ReplacedAttachments(existing, check.name);
  // Without a callback a name clash counts as a refusal, so nothing is replaced unasked.
  if (!replaced.isEmpty() && !(confirmReplace && confirmReplace(item))) {
    return QStringLiteral("No se ha archivado: el registro ya tiene un adjunto con el mismo nombre.");
  }
  StoreAttachment(connection, company, item.registerId, path, check.name, replaced);
  return {};
}

}  // namespace

BatchCounts ArchiveConfirmed(odbc::Connection& connection, int16_t company, std::vector<InboxItem>& items,
                             const ConfirmReplace& confirmReplace, const BatchProgress& progress) {
  int total = 0;
  // Counted beforehand, because archiving a row makes it no longer pending.
  for (const InboxItem& item : items) total += Pending(item) ? 1 : 0;
  BatchCounts counts;
  int done = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    InboxItem& item = items[i];
    if (!Pending(item)) continue;
    item.archiveError.clear();
    try {
      item.archiveError = ArchiveOne(connection, company, item, confirmReplace);
    } catch (const std::exception& e) {
      const auto* error = dynamic_cast<const odbc::Error*>(&e);
      item.archiveError = error ? error->description() : QString::fromLocal8Bit(e.what());
      // An empty text would be taken for success below, so a failure without a description gets
      // one.
      if (item.archiveError.isEmpty()) item.archiveError = QStringLiteral("Error desconocido.");
    }
    item.archived = item.archiveError.isEmpty();
    ++(item.archived ? counts.archived : counts.failed);
    // The index is the position in items, while done counts pending rows only: with rows 0 and 3
    // pending, the calls are (0, 1, 2) and (3, 2, 2).
    if (progress) progress(i, ++done, total);
  }
  return counts;
}

}  // namespace sorvani::inbox
