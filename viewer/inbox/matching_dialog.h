// The inbox's matching table: each valid container with the VAT-register entry proposed for it,
// a pick list where several entries fit, and a "Confirmar" mark; "Archivar confirmados" stores
// every confirmed row in the ERP and shows each row's outcome. The logic is inbox/matching.h and
// inbox/batch_archive.h; every question goes through the Desktop.
#pragma once

#include <QDialog>

#include <vector>

#include "app.h"
#include "desktop.h"
#include "erp/database.h"
#include "inbox/inbox_item.h"
#include "inbox/matching.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace sorvani::inbox {

class MatchingDialog : public QDialog {
  Q_OBJECT

 public:
  // Connects to the ERP at `location` (a failure is reported through the desktop and leaves the
  // dialog without rows). `items` are updated in place: choices, confirmations, archive results.
  MatchingDialog(Desktop& desktop, ErpLocation& location, std::vector<InboxItem>& items,
                 QWidget* parent = nullptr);

  enum Column { kFile, kSigner, kTaxId, kEntry, kConfirm, kResult, kColumnCount };

  QComboBox* cboEmpresas = nullptr;
  QLineEdit* txtEjercicio = nullptr;
  QComboBox* cboSeries = nullptr;
  QPushButton* cmdBuscar = nullptr;
  QTableWidget* table = nullptr;
  QPushButton* cmdArchivar = nullptr;
  QPushButton* cmdCerrar = nullptr;

  // Searches entries for every valid container and fills the table.
  void Search();
  // Asks about signer–supplier mismatches, then archives the confirmed rows.
  void ArchiveConfirmedRows();

  const std::vector<MatchProposal>& proposals() const { return proposals_; }
  // The table row of each item shown (valid containers only), -1 for the others.
  int RowOf(std::size_t item) const;

 private:
  void LoadCompanies();
  void LoadSeries();
  void FillTable();
  void ShowRow(int row);

  Desktop& desktop_;
  ErpLocation& location_;
  std::vector<InboxItem>& items_;
  ErpSession session_;
  std::vector<MatchProposal> proposals_;
  std::vector<std::size_t> rowItems_;  // the item shown on each row
  bool filling_ = false;
};

}  // namespace sorvani::inbox
