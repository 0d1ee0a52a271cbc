// The inbox's list as a table model over the batch's items, and the proxy that sorts it by value
// and filters it by verdict and by tax id. The model reads the items where they live; an update
// repaints one row.
#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>

#include <functional>
#include <vector>

#include "inbox/inbox_item.h"

namespace sorvani::inbox {

class InboxModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { kVerdict, kSigner, kTaxId, kDate, kFile, kDuplicate, kColumnCount };
  // The value a column sorts by (a verdict's rank, a date), beside the text it shows.
  static constexpr int kSortRole = Qt::UserRole;
  // The row's item, as a pointer (const InboxItem*).
  static constexpr int kItemRole = Qt::UserRole + 1;

  explicit InboxModel(QObject* parent = nullptr);

  // The verdict column's Qt::ForegroundRole (a colour): the window's to give, so that this model
  // needs no more than QtCore.
  std::function<QVariant(Verdict)> verdictForeground;

  // The items shown; they must outlive the model or be replaced before they go. nullptr: none.
  void SetItems(const std::vector<InboxItem>* items);
  // The item of `row` changed.
  void RowChanged(int row);
  const InboxItem* Item(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  const std::vector<InboxItem>* items_ = nullptr;
};

// The verdict filter's choices, in the order the filter bar offers them.
enum class VerdictFilter { All, Valid, NotValid, Unverified, Unreadable };
QString VerdictFilterText(VerdictFilter filter);
bool MatchesVerdict(VerdictFilter filter, Verdict verdict);

// The inbox's status line: "312 de 500 verificados · 280 válidos · 20 no válidos · 12 sin
// verificar", with the unreadable and the cancelled ones named when there are any.
QString InboxStatusText(const std::vector<InboxItem>& items);

class InboxProxy final : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit InboxProxy(QObject* parent = nullptr);
  void SetVerdictFilter(VerdictFilter filter);
  // Rows whose tax id (or their representative's) holds `text`, case aside; all when empty.
  void SetTaxIdFilter(const QString& text);

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  VerdictFilter verdict_ = VerdictFilter::All;
  QString taxId_;
};

}  // namespace sorvani::inbox
