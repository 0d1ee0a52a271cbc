#include "inbox/duplicates.h"

#include <gtest/gtest.h>

namespace sorvani::inbox {
namespace {

InboxItem Item(const char* sha, const char* taxId, const char* number) {
  InboxItem item;
  item.sha256 = QString::fromLatin1(sha);
  item.taxId = QString::fromLatin1(taxId);
  item.invoiceNumber = QString::fromLatin1(number);
  return item;
}

TEST(Duplicates, FlagsSameBytesAndSameSupplierInvoiceOnly) {
  std::vector<InboxItem> items = {
      Item("aa", "B00000000", "FAC-1"),   // same bytes as the next (case of the hex aside)
      Item("AA", "", ""),                 //
      Item("bb", "B00000000", " fac-1"),  // same supplier and number as the first
      Item("cc", "A00000000", "FAC-1"),   // same number, another supplier
      Item("", "", ""),                   // not yet hashed: never a duplicate
      Item("", "", ""),
  };
  FlagDuplicates(items);
  const bool bytes[] = {true, true, false, false, false, false};
  const bool invoice[] = {true, false, true, false, false, false};
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].sameBytesAsAnother, bytes[i]) << i;
    EXPECT_EQ(items[i].sameInvoiceAsAnother, invoice[i]) << i;
  }
  // Flags are recomputed, not accumulated.
  items[1].sha256 = QStringLiteral("dd");
  FlagDuplicates(items);
  EXPECT_FALSE(items[0].sameBytesAsAnother);
}

}  // namespace
}  // namespace sorvani::inbox
