// Archiving every confirmed row of the matching table: each container stored as an attachment of
// its VAT-register entry in a transaction of its own, as the archive command stores one. A row
// that fails is reported on the row and the batch goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "erp/odbc.h"
#include "inbox/inbox_item.h"

namespace sorvani::inbox {

struct BatchCounts {
  int archived = 0;
  int failed = 0;
};

// Whether the row's container may replace the entry's attachment of the same name. Asked before
// the row's transaction begins, so no lock waits for the user.
using ConfirmReplace = std::function<bool(const InboxItem& item)>;
// After each row: its index in the items, how many rows are done and how many there are.
using BatchProgress = std::function<void(std::size_t index, int done, int total)>;

// Archives every item that is confirmed, has an entry and is not archived yet, in the company.
// Sets archived or archiveError on each of them.
BatchCounts ArchiveConfirmed(odbc::Connection& connection, int16_t company, std::vector<InboxItem>& items,
                             const ConfirmReplace& confirmReplace, const BatchProgress& progress = {});

}  // namespace sorvani::inbox
