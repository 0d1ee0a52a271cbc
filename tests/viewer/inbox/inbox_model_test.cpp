/*
 * Checks the inbox table model and the proxy that sorts and filters it, on seven fixed items
 * covering six verdicts. The model works on a pointer to the fixture's vector and the proxy reads
 * the model, so a test can change an item in place and announce it with RowChanged. Sorting and
 * filtering are judged by the file names that the proxy shows from top to bottom. The last test
 * also covers cell texts, the status line and the signals sent for a single changed row.
 */
#include "inbox/inbox_model.h"

#include <gtest/gtest.h>

#include <vector>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in QString's own
// namespace. The macros open that namespace when Qt is built with one and do nothing otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace sorvani::inbox {
namespace {

// An empty date text parses to an invalid QDateTime, which is how e.f64 comes to have no date.
InboxItem Item(const char* file, Verdict verdict, const char* taxId, const char* date, const char* rep = "") {
  InboxItem item;
  item.record.path = QStringLiteral("/in/") + QString::fromUtf8(file);
  item.record.verdict = verdict;
  item.taxId = QString::fromUtf8(taxId);
  item.representativeTaxId = QString::fromUtf8(rep);
  item.fileDate = QDateTime::fromString(QString::fromLatin1(date), Qt::ISODate);
  return item;
}

// The file names of the proxy's rows, top to bottom.
QStringList Files(const QSortFilterProxyModel& proxy) {
  QStringList files;
  for (int row = 0; row < proxy.rowCount(); ++row)
    files << proxy.index(row, InboxModel::kFile).data().toString();
  return files;
}

class InboxModelTest : public ::testing::Test {
 protected:
  InboxModelTest() {
    model_.SetItems(&items_);
    proxy_.setSourceModel(&model_);
  }
  // Declared before model_ and proxy_, so it is filled before the model gets its address and is
  // destroyed after both.
  std::vector<InboxItem> items_ = {
      // Dates chosen so that their texts sort otherwise than their values (day first).
      Item("c.f64", Verdict::Valid, "B12345678", "2024-01-02T10:00:00", "00000000T"),
      Item("a.f64", Verdict::NotValid, "", "2023-12-31T09:00:00"),
      Item("b.f64", Verdict::Unreadable, "", "2024-02-01T08:00:00"),
      Item("d.f64", Verdict::Unverified, "", "2024-01-15T12:00:00"),
      Item("e.f64", Verdict::Valid, "00000000T", ""),
      Item("f.f64", Verdict::Failed, "", "2022-06-30T00:00:00"),
      Item("g.f64", Verdict::Pending, "", "2024-03-01T00:00:00"),
  };
  InboxModel model_;
  InboxProxy proxy_;
};

TEST_F(InboxModelTest, SortsDatesAndVerdictsByValue) {
  // As text, 01/02/2024 (b.f64) would sort before 02/01/2024 (c.f64); by value January comes
  // first. The undated e.f64 ends up last in ascending order. Verdicts follow their own ranking,
  // with Valid first and Pending last, not the alphabet.
  const struct {
    int column;
    Qt::SortOrder order;
    QStringList files;
  } cases[] = {
      // Ties keep the order they had (here the folder's).
      {InboxModel::kTaxId,
       Qt::DescendingOrder,
       {"c.f64", "e.f64", "a.f64", "b.f64", "d.f64", "f.f64", "g.f64"}},
      {InboxModel::kDate,
       Qt::AscendingOrder,
       {"f.f64", "a.f64", "c.f64", "d.f64", "b.f64", "g.f64", "e.f64"}},
      {InboxModel::kVerdict,
       Qt::AscendingOrder,
       {"c.f64", "e.f64", "a.f64", "d.f64", "f.f64", "b.f64", "g.f64"}},
      {InboxModel::kFile,
       Qt::AscendingOrder,
       {"a.f64", "b.f64", "c.f64", "d.f64", "e.f64", "f.f64", "g.f64"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    proxy_.sort(c.column, c.order);
    EXPECT_EQ(Files(proxy_), c.files);
  }
}

TEST_F(InboxModelTest, FiltersByVerdictAndTaxId) {
  // The two filters combine, so a row must pass both. The tax id text is trimmed, ignores case and
  // matches a part: "b123" finds B12345678. "0000" with NotValid finds nothing, because a.f64 has
  // no tax id at all.
  const struct {
    VerdictFilter verdict;
    const char* taxId;
    QStringList files;
  } cases[] = {
      {VerdictFilter::All, "", {"a.f64", "b.f64", "c.f64", "d.f64", "e.f64", "f.f64", "g.f64"}},
      {VerdictFilter::Valid, "", {"c.f64", "e.f64"}},
      {VerdictFilter::NotValid, "", {"a.f64"}},
      // Nothing checked: cancelled or unreachable, failed, still waiting.
      {VerdictFilter::Unverified, "", {"d.f64", "f.f64", "g.f64"}},
      {VerdictFilter::Unreadable, "", {"b.f64"}},
      {VerdictFilter::All, "b123", {"c.f64"}},
      // The representative's NIF finds the company they signed for, as well as their own.
      {VerdictFilter::All, " 00000000t ", {"c.f64", "e.f64"}},
      {VerdictFilter::Valid, "X9", {}},
      {VerdictFilter::NotValid, "0000", {}},
  };
  // Sorted once by file name, so the expected lists can be written alphabetically whatever the
  // filter.
  proxy_.sort(InboxModel::kFile);
  for (const auto& c : cases) {
    SCOPED_TRACE(VerdictFilterText(c.verdict).toStdString() + " / " + c.taxId);
    // Both filters stay set in the proxy, so each case sets the two of them, even when one is
    // empty.
    proxy_.SetVerdictFilter(c.verdict);
    proxy_.SetTaxIdFilter(QString::fromUtf8(c.taxId));
    EXPECT_EQ(Files(proxy_), c.files);
  }
}

TEST_F(InboxModelTest, ShowsColumnsAndUpdatesOneRowWithoutReset) {
  items_[0].sameBytesAsAnother = true;
  items_[0].sameInvoiceAsAnother = true;
  // Plain numbers instead of colours show which verdict reached the callback. It would give 2 for
  // a pending row, yet the check on row 6 expects no value, so the model must not use it there.
  model_.verdictForeground = [](Verdict v) { return QVariant(v == Verdict::Valid ? 1 : 2); };
  // An index of the model, not of the proxy, so row 0 is c.f64 however the proxy sorts.
  const QModelIndex row0 = model_.index(0, 0);
  EXPECT_EQ(model_.headerData(InboxModel::kVerdict, Qt::Horizontal).toString(),
            QStringLiteral("Verificación"));
  EXPECT_EQ(model_.headerData(InboxModel::kTaxId, Qt::Horizontal).toString(), QStringLiteral("NIF/CIF"));
  EXPECT_EQ(row0.siblingAtColumn(InboxModel::kVerdict).data().toString(), QStringLiteral("Válido"));
  EXPECT_EQ(row0.siblingAtColumn(InboxModel::kVerdict).data(Qt::ForegroundRole).toInt(), 1);
  EXPECT_EQ(model_.index(6, InboxModel::kVerdict).data(Qt::ForegroundRole), QVariant());  // still running
  EXPECT_EQ(row0.siblingAtColumn(InboxModel::kDuplicate).data().toString(),
            QStringLiteral("Mismo archivo, Misma factura"));
  EXPECT_EQ(row0.siblingAtColumn(InboxModel::kFile).data(Qt::ToolTipRole).toString(),
            QStringLiteral("/in/c.f64"));
  EXPECT_EQ(row0.siblingAtColumn(InboxModel::kDate).data().toString(),
            items_[0].fileDate.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")));

  // Six of seven, as g.f64 is pending. Failed counts as not verified, so d.f64 and f.f64 make 2.
  EXPECT_EQ(InboxStatusText(items_),
            QStringLiteral("6 de 7 verificados · 2 válidos · 1 no válidos · 2 sin verificar · 1 ilegibles"));
  items_[3].record.cancelled = true;  // the unverified one was cancelled, not answered
  // The cancelled d.f64 leaves both the verified and the unverified count (6 to 5, 2 to 1) and
  // gets a part of its own at the end.
  EXPECT_EQ(InboxStatusText(items_),
            QStringLiteral("5 de 7 verificados · 2 válidos · 1 no válidos · 1 sin verificar · 1 ilegibles · "
                           "1 cancelados"));

  // A verdict that comes in moves the row through the filter; one row's signal, no reset.
  proxy_.SetVerdictFilter(VerdictFilter::Valid);
  ASSERT_EQ(proxy_.rowCount(), 2);
  int changed = 0, reset = 0;
  QObject::connect(&model_, &QAbstractItemModel::dataChanged, [&] { ++changed; });
  QObject::connect(&model_, &QAbstractItemModel::modelReset, [&] { ++reset; });
  // Written straight into the vector, which the model cannot notice; RowChanged must follow for
  // views and proxy to learn of it.
  items_[6].record.verdict = Verdict::Valid;
  model_.RowChanged(6);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(reset, 0);
  // The proxy filters the row again on dataChanged, so g.f64 joins c.f64 and e.f64 without the
  // filter being set anew.
  EXPECT_EQ(proxy_.rowCount(), 3);
}

}  // namespace
}  // namespace sorvani::inbox
