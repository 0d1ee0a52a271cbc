/*
 * Counts items by SHA-256 and by tax id plus invoice number, then flags those whose key occurs
 * more than once.
 */
#include "inbox/duplicates.h"

#include <QHash>

namespace sorvani::inbox {

void FlagDuplicates(std::vector<InboxItem>& items) {
  QHash<QString, int> byBytes;
  QHash<QString, int> byInvoice;
  auto invoiceKey = [](const InboxItem& item) {
    if (item.taxId.isEmpty() || item.invoiceNumber.trimmed().isEmpty()) return QString();
    // Tax ids and invoice numbers are compared as a person would: case and blanks aside.
    return item.taxId.trimmed().toUpper() + QLatin1Char('\n') + item.invoiceNumber.trimmed().toUpper();
  };
  // Counting finishes before any flag is set: in a single pass, the first of two equal items would
  // see a count of 1 and stay unflagged.
  for (const InboxItem& item : items) {
    if (!item.sha256.isEmpty()) ++byBytes[item.sha256.toLower()];
    if (const QString key = invoiceKey(item); !key.isEmpty()) ++byInvoice[key];
  }
  for (InboxItem& item : items) {
    item.sameBytesAsAnother = !item.sha256.isEmpty() && byBytes.value(item.sha256.toLower()) > 1;
    const QString key = invoiceKey(item);
    item.sameInvoiceAsAnother = !key.isEmpty() && byInvoice.value(key) > 1;
  }
}

}  // namespace sorvani::inbox
