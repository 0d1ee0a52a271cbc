/*
 * Proposes a register entry for each valid item by searching the ERP for its tax id, then for its
 * representative's. MatchItems returns one proposal per item, at the same index, and fills in the
 * item itself only when there is a single candidate; Choose sets or clears that link later. Both
 * end by flagging duplicates over the whole list, since a changed link can affect other rows.
 */
#include "inbox/matching.h"

#include "erp/archive.h"
#include "inbox/duplicates.h"
#include "inbox/tax_id.h"

namespace sorvani::inbox {

QString EntryNif(odbc::Connection& connection, int16_t company, int32_t id) {
  const auto rows =
      connection.Query(QStringLiteral("SELECT NIF FROM tbcRegistrosIVA WHERE IdEmpresa = ? AND IdNumero = ?"),
                       {int32_t{company}, id});
  return rows.empty() ? QString() : rows.front().value(0);
}

namespace {

std::vector<RegisterCandidate> Candidates(odbc::Connection& connection, Dialect dialect,
                                          const MatchScope& scope, const QString& taxId) {
  archive::SearchCriteria criteria;
  criteria.company = scope.company;
  criteria.series = scope.series;
  criteria.year = scope.year;
  criteria.nif = taxId;
  std::vector<RegisterCandidate> candidates;
  // The cell numbers are positions in the search grid's columns, so they depend on that grid's
  // order. The tax id is fetched with a further query for each row found.
  for (const archive::GridRow& row : archive::Search(connection, criteria, dialect)) {
    RegisterCandidate c;
    c.id = row.id;
    c.code = row.cells.value(0);
    c.document = row.cells.value(3);
    c.date = row.cells.value(4);
    c.total = row.cells.value(5);
    c.nif = EntryNif(connection, scope.company, row.id);
    c.linked = row.linked;
    candidates.push_back(std::move(c));
  }
  return candidates;
}

// Without a candidate the link is cleared, and registerId 0 stands for none.
void Apply(InboxItem& item, const RegisterCandidate* candidate) {
  item.registerId = candidate ? candidate->id : 0;
  item.invoiceNumber = candidate ? candidate->document : QString();
  item.invoiceTotal = candidate ? candidate->total : QString();
  item.registerNif = candidate ? candidate->nif : QString();
}

}  // namespace

std::vector<MatchProposal> MatchItems(odbc::Connection& connection, Dialect dialect, const MatchScope& scope,
                                      std::vector<InboxItem>& items) {
  std::vector<MatchProposal> proposals(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    InboxItem& item = items[i];
    MatchProposal& p = proposals[i];
    // Clears the link of an earlier run first, so that items skipped below or whose search fails
    // don't keep it.
    Apply(item, nullptr);
    if (item.record.verdict != Verdict::Valid || item.taxId.trimmed().isEmpty()) continue;
    try {
      p.candidates = Candidates(connection, dialect, scope, NormalizeTaxId(item.taxId));
      const QString representative = NormalizeTaxId(item.representativeTaxId);
      // The representative is tried only when the signer's own tax id finds nothing; one hit there
      // is enough to rule out the second search.
      if (p.candidates.empty() && !representative.isEmpty()) {
        p.candidates = Candidates(connection, dialect, scope, representative);
        p.byRepresentative = !p.candidates.empty();
      }
    } catch (const std::exception& e) {
      const auto* error = dynamic_cast<const odbc::Error*>(&e);
      p.state = MatchState::Failed;
      p.error = error ? error->description() : QString::fromLocal8Bit(e.what());
      continue;
    }
    if (p.candidates.empty()) {
      p.state = MatchState::Unmatched;
    } else if (p.candidates.size() == 1) {
      p.state = MatchState::Proposed;
      Apply(item, &p.candidates.front());
    } else {
      // With two or more candidates the item stays unlinked until Choose is called.
      p.state = MatchState::Several;
    }
  }
  FlagDuplicates(items);
  return proposals;
}

void Choose(std::vector<InboxItem>& items, std::size_t index, const RegisterCandidate* candidate) {
  Apply(items.at(index), candidate);
  FlagDuplicates(items);
}

QString CandidateText(const RegisterCandidate& c) {
  return c.document + QStringLiteral(" \u2014 ") + c.date + QStringLiteral(" \u2014 ") + c.total;
}

SupplierCheck CheckSupplier(const InboxItem& item) {
  const QString entry = NormalizeTaxId(item.registerNif);
  // Tested first because two empty ids would compare equal: an entry without a tax id would pass
  // as a match for an item without one.
  if (entry.isEmpty()) return SupplierCheck::Mismatch;
  if (NormalizeTaxId(item.taxId) == entry) return SupplierCheck::Match;
  if (NormalizeTaxId(item.representativeTaxId) == entry) return SupplierCheck::MatchedByRepresentative;
  return SupplierCheck::Mismatch;
}

}  // namespace sorvani::inbox
