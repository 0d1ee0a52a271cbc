// One container of the inbox: what the batch verification learnt of it, what the duplicate check
// and the matching add, and where the user's choices for archiving stand. The inbox's list, its
// matching table and its journal all work on these records; none reads back from widgets.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

#include "container_record.h"

namespace sorvani::inbox {

struct InboxItem {
  // Verification: path, embedded name, document, result line, verdict and signer block, filled
  // as for a container opened alone (ApplyResultLine).
  ContainerRecord record;
  QDateTime fileDate;         // the container file's modification time
  QString sha256;             // of the container's bytes, lower-case hex; empty until computed
  QString certificateSha256;  // of the signer certificate the signature carries; empty without one
  QDateTime verifiedAt;       // when the result came in (UTC)

  // The signer's tax ids as the valid result line names them: a person's NIF, or an entity's CIF
  // with its representative's NIF. Empty unless the verdict is Valid.
  QString taxId;
  QString representativeTaxId;

  // Duplicates within the inbox.
  bool sameBytesAsAnother = false;    // another container has the same SHA-256
  bool sameInvoiceAsAnother = false;  // another container has the same tax id and invoice number

  // Matching: the VAT register entry chosen (0 while none), its document number and total as the
  // register shows them, and whether the user confirmed the row for archiving.
  int32_t registerId = 0;
  QString invoiceNumber;
  QString invoiceTotal;
  QString registerNif;
  bool confirmed = false;

  // The last archive attempt of this row: empty while none was made or it succeeded.
  bool archived = false;
  QString archiveError;
};

// Copies what the matching and archiving set on a row (entry, confirmation, archive result),
// leaving what the verification found.
inline void CopyMatching(const InboxItem& from, InboxItem& to) {
  to.registerId = from.registerId;
  to.invoiceNumber = from.invoiceNumber;
  to.invoiceTotal = from.invoiceTotal;
  to.registerNif = from.registerNif;
  to.confirmed = from.confirmed;
  to.archived = from.archived;
  to.archiveError = from.archiveError;
}

}  // namespace sorvani::inbox
