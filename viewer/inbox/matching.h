// Matching the inbox's valid containers to their VAT-register entries in the ERP: the archive
// dialog's register search by the signer's tax id (an entity's CIF), and the signer–supplier check
// before archiving.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "erp/dialect.h"
#include "erp/odbc.h"
#include "inbox/inbox_item.h"

namespace sorvani::inbox {

// Where entries are searched: the company, series and year the archive dialog offers.
struct MatchScope {
  int16_t company = 0;
  int32_t series = 0;
  QString year;
};

// One register entry a container may belong to, as the search grid shows it.
struct RegisterCandidate {
  int32_t id = 0;
  QString code;         // RegIVA
  QString document;     // Documento
  QString date;         // dd/mm/yyyy
  QString total;        // "1.210,00"
  QString nif;          // the entry's NIF
  bool linked = false;  // already has an attachment
};

enum class MatchState {
  NotSearched,  // not a valid container, or no tax id to search by
  Unmatched,    // no entry
  Proposed,     // exactly one entry, chosen
  Several,      // several entries: the user picks
  Failed,       // the search itself failed (error says why)
};

struct MatchProposal {
  MatchState state = MatchState::NotSearched;
  std::vector<RegisterCandidate> candidates;
  bool byRepresentative = false;  // found by the representative's NIF, the entity's CIF found none
  QString error;
};

// Searches an entry for every valid item (by its tax id, then for an entity by its
// representative's NIF), chooses the only one where there is one, and flags duplicates. Returns
// one proposal per item, in the items' order. A failed search is reported on its proposal.
std::vector<MatchProposal> MatchItems(odbc::Connection& connection, Dialect dialect, const MatchScope& scope,
                                      std::vector<InboxItem>& items);

// The NIF the entry holds now, as written there; empty when the entry is gone.
QString EntryNif(odbc::Connection& connection, int16_t company, int32_t id);

// Makes `candidate` the item's entry (or none for a null candidate) and flags duplicates afresh.
void Choose(std::vector<InboxItem>& items, std::size_t index, const RegisterCandidate* candidate);

// The text a candidate shows in the pick list: document number, date and total.
QString CandidateText(const RegisterCandidate& candidate);

enum class SupplierCheck { Match, MatchedByRepresentative, Mismatch };

// The signer's tax id (an entity's CIF, then its representative's NIF as second chance) against
// the chosen entry's NIF, both normalised.
SupplierCheck CheckSupplier(const InboxItem& item);

}  // namespace sorvani::inbox
