// Duplicates within the inbox: two containers with the same bytes, and two invoices of the same
// supplier with the same number (the number known once a row is matched to its VAT entry).
#pragma once

#include <vector>

#include "inbox/inbox_item.h"

namespace sorvani::inbox {

// Sets sameBytesAsAnother and sameInvoiceAsAnother on every item, afresh. Items without a SHA-256
// or without both a tax id and an invoice number take part in neither comparison.
void FlagDuplicates(std::vector<InboxItem>& items);

}  // namespace sorvani::inbox
