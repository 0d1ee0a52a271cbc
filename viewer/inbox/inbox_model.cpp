/*
 * Presents the inbox's items as a sortable, filterable table and sums them up in a status line.
 * InboxModel reads straight from a vector it does not own, so whoever changes an item has to call
 * RowChanged for views to notice. InboxProxy sits on top: it filters by looking at the items
 * themselves and sorts by the values that data returns for kSortRole, which can differ from the
 * displayed text.
 */
#include "inbox/inbox_model.h"

#include <QFileInfo>

namespace sorvani::inbox {
namespace {

// Sorting by verdict puts the good news first and what is still running last.
int VerdictRank(Verdict verdict) {
  switch (verdict) {
    case Verdict::Valid:
      return 0;
    case Verdict::NotValid:
      return 1;
    case Verdict::Unverified:
      return 2;
    case Verdict::Failed:
      return 3;
    case Verdict::Unreadable:
      return 4;
    case Verdict::Pending:
      return 5;
  }
  return 6;
}

// With a representative the result reads "Name (Representative)"; without one, just the name. It
// is empty until the record says the signer may be shown.
QString SignerText(const InboxItem& item) {
  const ContainerRecord& r = item.record;
  if (!r.signerShown) return {};
  if (r.signerRepresentative.isEmpty()) return r.signerName;
  return r.signerName + QStringLiteral(" (") + r.signerRepresentative + QLatin1Char(')');
}

QString DuplicateText(const InboxItem& item) {
  QStringList parts;
  if (item.sameBytesAsAnother) parts << QStringLiteral("Mismo archivo");
  if (item.sameInvoiceAsAnother) parts << QStringLiteral("Misma factura");
  return parts.join(QStringLiteral(", "));
}

}  // namespace

InboxModel::InboxModel(QObject* parent) : QAbstractTableModel(parent) {}

// Only the pointer is kept, so the vector must outlive its use here, and adding or removing
// elements calls for another SetItems. Null gives an empty table.
void InboxModel::SetItems(const std::vector<InboxItem>* items) {
  beginResetModel();
  items_ = items;
  endResetModel();
}

// The signal spans all columns because one change to an item can affect several cells. Rows out of
// range are ignored, as is every row while no items are set.
void InboxModel::RowChanged(int row) {
  if (row < 0 || row >= rowCount()) return;
  emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

const InboxItem* InboxModel::Item(int row) const {
  if (!items_ || row < 0 || row >= rowCount()) return nullptr;
  return &(*items_)[static_cast<size_t>(row)];
}

// A valid parent is a cell, and cells have no children in a flat table.
int InboxModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !items_ ? 0 : static_cast<int>(items_->size());
}

int InboxModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant InboxModel::data(const QModelIndex& index, int role) const {
  const InboxItem* item = index.isValid() ? Item(index.row()) : nullptr;
  if (!item) return {};
  const ContainerRecord& r = item->record;
  // Answered before the column is considered, so any cell of a row leads to its item. The pointer
  // is good only while the vector keeps its elements in place.
  if (role == kItemRole) return QVariant::fromValue(static_cast<const void*>(item));
  switch (index.column()) {
    case kVerdict:
      if (role == Qt::DisplayRole) {
        // Checked here while the service could not be asked: said, never as a verdict.
        if (r.verdict == Verdict::Unverified && r.localIntegrity == LocalIntegrity::Matches)
          return VerdictText(r) + QStringLiteral(" (integridad comprobada en este equipo)");
        if (r.verdict == Verdict::Unverified && r.localIntegrity == LocalIntegrity::Mismatch)
          return VerdictText(r) + QStringLiteral(" (la firma no corresponde al documento)");
        return VerdictText(r);
      }
      if (role == kSortRole) return VerdictRank(r.verdict);
      if (role == Qt::ToolTipRole) {
        // The tooltip prefers the banner's text, then the record's warning, and falls back to the
        // verdict.
        if (const auto banner = BannerFor(r)) return banner->text;
        return r.warning.isEmpty() ? VerdictText(r) : r.warning;
      }
      // The colour callback is optional, and a pending row keeps the view's own colour.
      if (role == Qt::ForegroundRole && verdictForeground && r.verdict != Verdict::Pending)
        return verdictForeground(r.verdict);
      break;
    case kSigner:
      if (role == Qt::DisplayRole || role == kSortRole) return SignerText(*item);
      break;
    case kTaxId:
      if (role == Qt::DisplayRole || role == kSortRole) return item->taxId;
      if (role == Qt::ToolTipRole && !item->representativeTaxId.isEmpty())
        return QStringLiteral("Representante: NIF ") + item->representativeTaxId;
      break;
    case kDate:
      if (role == Qt::DisplayRole)
        return item->fileDate.isValid()
                   ? item->fileDate.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"))
                   : QString();
      // The date itself is returned, since sorting "dd/MM/yyyy" text would put 02/01/2025 before
      // 03/01/2024.
      if (role == kSortRole) return item->fileDate;
      break;
    case kFile:
      if (role == Qt::DisplayRole || role == kSortRole) return QFileInfo(r.path).fileName();
      if (role == Qt::ToolTipRole) return r.path;
      break;
    case kDuplicate:
      if (role == Qt::DisplayRole || role == kSortRole) return DuplicateText(*item);
      break;
    default:
      break;
  }
  return {};
}

QVariant InboxModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[kColumnCount] = {"Verificación", "Firmante", "NIF/CIF",
                                                    "Fecha",        "Archivo",  "Duplicado"};
  if (section < 0 || section >= kColumnCount) return {};
  return QString::fromUtf8(kTitles[section]);
}

QString VerdictFilterText(VerdictFilter filter) {
  switch (filter) {
    case VerdictFilter::All:
      return QStringLiteral("Todos");
    case VerdictFilter::Valid:
      return QStringLiteral("Válidos");
    case VerdictFilter::NotValid:
      return QStringLiteral("No válidos");
    case VerdictFilter::Unverified:
      return QStringLiteral("Sin verificar");
    case VerdictFilter::Unreadable:
      return QStringLiteral("Ilegibles");
  }
  return {};
}

bool MatchesVerdict(VerdictFilter filter, Verdict verdict) {
  switch (filter) {
    case VerdictFilter::All:
      return true;
    case VerdictFilter::Valid:
      return verdict == Verdict::Valid;
    case VerdictFilter::NotValid:
      return verdict == Verdict::NotValid;
    case VerdictFilter::Unverified:
      // Nothing was checked: not yet, not reachable, cancelled, or the verification failed.
      return verdict == Verdict::Pending || verdict == Verdict::Unverified || verdict == Verdict::Failed;
    case VerdictFilter::Unreadable:
      return verdict == Verdict::Unreadable;
  }
  return false;
}

QString InboxStatusText(const std::vector<InboxItem>& items) {
  int done = 0, valid = 0, notValid = 0, unverified = 0, unreadable = 0, cancelled = 0;
  // Cancelled rows are set apart before their verdict is looked at, and pending ones count only in
  // the total. Ten items with 1 cancelled, 2 pending, 5 valid, 1 not valid and 1 failed give "7 de
  // 10 verificados · 5 válidos · 1 no válidos · 1 sin verificar · 1 cancelados". Pending rows are
  // thus left out of "sin verificar" here, although the filter of that name includes them.
  for (const InboxItem& item : items) {
    const ContainerRecord& r = item.record;
    if (r.cancelled) {
      ++cancelled;
      continue;
    }
    if (r.verdict == Verdict::Pending) continue;
    ++done;
    switch (r.verdict) {
      case Verdict::Valid:
        ++valid;
        break;
      case Verdict::NotValid:
        ++notValid;
        break;
      case Verdict::Unreadable:
        ++unreadable;
        break;
      // Unverified and Failed both land here.
      default:
        ++unverified;
        break;
    }
  }
  const QString dot = QStringLiteral(" · ");
  QString text = QStringLiteral("%1 de %2 verificados").arg(done).arg(items.size()) + dot +
                 QStringLiteral("%1 válidos").arg(valid) + dot +
                 QStringLiteral("%1 no válidos").arg(notValid) + dot +
                 QStringLiteral("%1 sin verificar").arg(unverified);
  if (unreadable > 0) text += dot + QStringLiteral("%1 ilegibles").arg(unreadable);
  if (cancelled > 0) text += dot + QStringLiteral("%1 cancelados").arg(cancelled);
  return text;
}

InboxProxy::InboxProxy(QObject* parent) : QSortFilterProxyModel(parent) {
  setSortRole(InboxModel::kSortRole);
  // Rows are filtered and sorted again when the model reports a change, so a row can move or
  // vanish as its verdict arrives.
  setDynamicSortFilter(true);
}

void InboxProxy::SetVerdictFilter(VerdictFilter filter) {
  // An unchanged filter returns early and spares a pass over all rows.
  if (filter == verdict_) return;
  verdict_ = filter;
  invalidateFilter();
}

void InboxProxy::SetTaxIdFilter(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed == taxId_) return;
  taxId_ = trimmed;
  invalidateFilter();
}

// The source must be an InboxModel directly; with another model in between, the cast gives null
// and every row is rejected.
bool InboxProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  const auto* model = qobject_cast<const InboxModel*>(sourceModel());
  const InboxItem* item = model ? model->Item(sourceRow) : nullptr;
  if (!item) return false;
  if (!MatchesVerdict(verdict_, item->record.verdict)) return false;
  if (taxId_.isEmpty()) return true;
  // Part of an id is enough: "123" finds "B12345678". Rows with neither id drop out as soon as a
  // text is set.
  return item->taxId.contains(taxId_, Qt::CaseInsensitive) ||
         item->representativeTaxId.contains(taxId_, Qt::CaseInsensitive);
}

bool InboxProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const QVariant a = left.data(InboxModel::kSortRole);
  const QVariant b = right.data(InboxModel::kSortRole);
  // Verdicts compare by rank, so Valid (0) comes before Pending (5).
  if (left.column() == InboxModel::kVerdict) return a.toInt() < b.toInt();
  if (left.column() == InboxModel::kDate) {
    // Rows without a date go last.
    const QDateTime x = a.toDateTime(), y = b.toDateTime();
    // When just one date is valid, that row is the lesser one; two valid dates compare by time.
    if (x.isValid() != y.isValid()) return x.isValid();
    return x < y;
  }
  // The remaining columns follow the locale's collation, which places accented letters as the user
  // expects.
  return QString::localeAwareCompare(a.toString(), b.toString()) < 0;
}

}  // namespace sorvani::inbox
