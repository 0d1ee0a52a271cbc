/*
 * Builds and drives the table in which the user pairs inbox containers with VAT-register entries
 * and archives the confirmed pairs. The constructor opens the ERP session and fills the company
 * and series lists; Search then stores one proposal per item and FillTable turns the valid items
 * into rows. rowItems_ maps a row to its index in items_, and the same index addresses proposals_,
 * so the item list must keep its order and size while the dialog is open. Ticks, choices and
 * results are written straight into the caller's items, and ShowRow repaints a row from them. Code
 * that changes cells raises filling_ first, so that the itemChanged handler acts only on the
 * user's ticks.
 */
#include "inbox/matching_dialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>

#include "erp/archive.h"
#include "erp/archive_steps.h"
#include "inbox/batch_archive.h"
#include "inbox/tax_id.h"

namespace sorvani::inbox {
namespace {

// The same question the archive command asks before replacing an attachment.
const QString kOverwrite = QStringLiteral(
    "Este documento ya contiene un archivo adjunto con el mismo nombre. Si continua se sobreescribirá ¿Está "
    "seguro?");

// An odbc::Error brings its own description, which is preferred; the what() of other exceptions is
// taken as bytes in the local 8-bit encoding.
QString Describe(const std::exception& e) {
  const auto* error = dynamic_cast<const odbc::Error*>(&e);
  return error ? error->description() : QString::fromLocal8Bit(e.what());
}

// A tax id as the table shows it: marked, with the reason, when its control character is wrong.
QTableWidgetItem* TaxIdCell(const InboxItem& item) {
  QString text = item.taxId;
  QStringList problems;
  // The two ids are checked separately, so the tooltip can hold two lines. An empty or
  // unrecognised id gives an empty ControlMessage and adds nothing.
  for (const QString& id : {item.taxId, item.representativeTaxId}) {
    if (const QString message = ControlMessage(CheckTaxId(id)); !message.isEmpty()) {
      problems << NormalizeTaxId(id) + QStringLiteral(": ") + message;
    }
  }
  if (!item.representativeTaxId.isEmpty()) text += QStringLiteral(" / ") + item.representativeTaxId;
  if (!problems.isEmpty()) text = QStringLiteral("\u26a0 ") + text;
  auto* cell = new QTableWidgetItem(text);
  cell->setToolTip(problems.join(u'\n'));
  return cell;
}

// Both flags can be set at once, and the texts are then joined. With neither set the result is
// empty, which ShowRow tests before adding a separator.
QString Warnings(const InboxItem& item) {
  QStringList w;
  if (item.sameBytesAsAnother) w << QStringLiteral("Mismo contenido que otro contenedor");
  if (item.sameInvoiceAsAnother) w << QStringLiteral("Misma factura que otro contenedor");
  return w.join(QStringLiteral("; "));
}

}  // namespace

MatchingDialog::MatchingDialog(Desktop& desktop, ErpLocation& location, std::vector<InboxItem>& items,
                               QWidget* parent)
    : QDialog(parent), desktop_(desktop), location_(location), items_(items) {
  setObjectName(QStringLiteral("frmMatching"));
  setWindowTitle(QStringLiteral("Archivar facturas en Brenk ERP"));
  resize(1000, 520);

  auto* layout = new QVBoxLayout(this);
  auto* criteria = new QHBoxLayout;
  cboEmpresas = new QComboBox(this);
  cboEmpresas->setObjectName(QStringLiteral("cboEmpresas"));
  txtEjercicio = new QLineEdit(this);
  txtEjercicio->setObjectName(QStringLiteral("txtEjercicio"));
  txtEjercicio->setMaxLength(4);
  cboSeries = new QComboBox(this);
  cboSeries->setObjectName(QStringLiteral("cboSeries"));
  cmdBuscar = new QPushButton(QStringLiteral("Buscar"), this);
  cmdBuscar->setObjectName(QStringLiteral("cmdBuscar"));
  criteria->addWidget(new QLabel(QStringLiteral("Empresa"), this));
  criteria->addWidget(cboEmpresas, 1);
  criteria->addWidget(new QLabel(QStringLiteral("Ejercicio"), this));
  criteria->addWidget(txtEjercicio);
  criteria->addWidget(new QLabel(QStringLiteral("Serie"), this));
  criteria->addWidget(cboSeries);
  criteria->addWidget(cmdBuscar);
  layout->addLayout(criteria);

  table = new QTableWidget(this);
  table->setObjectName(QStringLiteral("tblMatching"));
  table->setColumnCount(kColumnCount);
  table->setHorizontalHeaderLabels({QStringLiteral("Archivo"), QStringLiteral("Firmante"),
                                    QStringLiteral("NIF/CIF"), QStringLiteral("Registro de IVA"),
                                    QStringLiteral("Confirmar"), QStringLiteral("Resultado")});
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cmdArchivar = new QPushButton(QStringLiteral("Archivar confirmados"), this);
  cmdArchivar->setObjectName(QStringLiteral("cmdArchivar"));
  cmdCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
  cmdCerrar->setObjectName(QStringLiteral("cmdCerrar"));
  // Push buttons in a QDialog are auto-default, so Enter in the year field would press one of
  // them; with this off, Enter starts neither a search nor an archive run.
  for (QPushButton* b : {cmdBuscar, cmdArchivar, cmdCerrar}) b->setAutoDefault(false);
  buttons->addWidget(cmdArchivar);
  buttons->addWidget(cmdCerrar);
  layout->addLayout(buttons);

  // activated fires for the user's choice only, not for setCurrentIndex, which is why
  // LoadCompanies calls LoadSeries itself.
  connect(cboEmpresas, &QComboBox::activated, this, [this] { LoadSeries(); });
  connect(cmdBuscar, &QPushButton::clicked, this, &MatchingDialog::Search);
  connect(cmdArchivar, &QPushButton::clicked, this, &MatchingDialog::ArchiveConfirmedRows);
  connect(cmdCerrar, &QPushButton::clicked, this, &QDialog::accept);
  connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* cell) {
    if (filling_ || cell->column() != kConfirm) return;
    // The tick is kept in the item, not just in the cell, so it outlives a repaint and
    // ArchiveConfirmedRows can read it from there.
    items_[rowItems_.at(static_cast<std::size_t>(cell->row()))].confirmed = cell->checkState() == Qt::Checked;
  });

  const archive::Remembered remembered = archive::ReadRemembered();
  // Must be set before LoadCompanies, which preselects the company equal to session_.companyId.
  session_.companyId = remembered.company;
  txtEjercicio->setText(QString::number(remembered.year));
  // By now the widgets are built and wired, so a failed connection still leaves a dialog that can
  // be shown and closed, only without searching or archiving.
  if (!Connect(session_, location_, desktop_)) {
    cmdBuscar->setEnabled(false);
    cmdArchivar->setEnabled(false);
    return;
  }
  LoadCompanies();
  Search();
}

void MatchingDialog::LoadCompanies() {
  try {
    cboEmpresas->clear();
    for (const auto& company : archive::Companies(session_.connection)) {
      cboEmpresas->addItem(company.text, company.data);
      // The first item added to an empty combo box becomes current, so the first company stays
      // selected when the remembered one is not listed. LoadSeries then copies the selection back
      // into the session.
      if (company.data == session_.companyId) cboEmpresas->setCurrentIndex(cboEmpresas->count() - 1);
    }
    LoadSeries();
  } catch (const std::exception& e) {
    desktop_.MessageBox(QStringLiteral("CargaEmpresas\r\n\r\n") + Describe(e), MsgButtons::Ok,
                        MsgIcon::Exclamation);
  }
}

void MatchingDialog::LoadSeries() {
  // Without companies there is no current index; the session's company and the series list stay as
  // they are.
  if (cboEmpresas->currentIndex() < 0) return;
  session_.companyId = static_cast<int16_t>(cboEmpresas->currentData().toInt());
  try {
    const QString remembered = archive::ReadRemembered().series;
    cboSeries->clear();
    for (const auto& s : archive::Series(session_.connection, session_.companyId)) {
      cboSeries->addItem(s.text, s.data);
      // Series are matched by their text, the form in which WriteRemembered receives them. If this
      // company has no series of that name, the first one stays selected.
      if (s.text == remembered) cboSeries->setCurrentIndex(cboSeries->count() - 1);
    }
  } catch (const std::exception& e) {
    desktop_.MessageBox(QStringLiteral("CargaSeries\r\n\r\n") + Describe(e), MsgButtons::Ok,
                        MsgIcon::Exclamation);
  }
}

// The reverse of rowItems_, by a linear scan. The batch reports progress by item index, so its
// callback needs this to find the row, and must test for -1 before calling ShowRow.
int MatchingDialog::RowOf(std::size_t item) const {
  for (std::size_t r = 0; r < rowItems_.size(); ++r) {
    if (rowItems_[r] == item) return static_cast<int>(r);
  }
  return -1;
}

void MatchingDialog::Search() {
  if (!archive::IsNumber(txtEjercicio->text())) {
    desktop_.MessageBox(QStringLiteral("El valor de Ejercicio debe ser numérico."), MsgButtons::Ok,
                        MsgIcon::Information);
    return;
  }
  // No series is selected when the list is empty or could not be loaded; the table then keeps what
  // it showed.
  if (cboSeries->currentIndex() < 0) return;
  MatchScope scope{session_.companyId, cboSeries->currentData().toInt(), txtEjercicio->text()};
  desktop_.SetBusy(true);
  try {
    // proposals_ is assigned only when MatchItems returns, so after an exception the previous
    // proposals still belong to the rows on screen.
    proposals_ = MatchItems(session_.connection, ErpDialect(), scope, items_);
  } catch (const std::exception& e) {
    desktop_.SetBusy(false);
    desktop_.MessageBox(QStringLiteral("Buscar\r\n\r\n") + Describe(e), MsgButtons::Ok, MsgIcon::Exclamation);
    return;
  }
  desktop_.SetBusy(false);
  // A tick was given for the entry shown before, and this search may have proposed another one, so
  // the user has to confirm each row again.
  for (InboxItem& item : items_) item.confirmed = false;
  FillTable();
}

void MatchingDialog::FillTable() {
  filling_ = true;
  rowItems_.clear();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // Rows and items are numbered differently from here on: with the verdicts valid, invalid,
    // valid, rowItems_ becomes {0, 2} and row 1 shows item 2.
    if (items_[i].record.verdict == Verdict::Valid) rowItems_.push_back(i);
  }
  table->clearContents();
  table->setRowCount(static_cast<int>(rowItems_.size()));
  for (int row = 0; row < table->rowCount(); ++row) {
    const std::size_t index = rowItems_[static_cast<std::size_t>(row)];
    const InboxItem& item = items_[index];
    // Proposals exist for invalid items too, so they are looked up by item index, not by row.
    const MatchProposal& proposal = proposals_.at(index);
    table->setItem(row, kFile, new QTableWidgetItem(QFileInfo(item.record.path).fileName()));
    table->setItem(row, kSigner, new QTableWidgetItem(item.record.signerName));
    table->setItem(row, kTaxId, TaxIdCell(item));
    table->removeCellWidget(row, kEntry);
    if (proposal.state == MatchState::Several) {
      auto* pick = new QComboBox(table);
      // The data of each line is its position in proposal.candidates; -1 marks the prompt, and
      // going back to it takes the choice away again.
      pick->addItem(QStringLiteral("(elija un registro)"), -1);
      for (std::size_t c = 0; c < proposal.candidates.size(); ++c) {
        pick->addItem(CandidateText(proposal.candidates[c]), static_cast<int>(c));
      }
      // Captures the item index and looks the candidate up on activation. Each search rebuilds the
      // pick lists together with proposals_, so the stored positions fit the candidates they point
      // into.
      connect(pick, &QComboBox::activated, this, [this, index, pick] {
        const int c = pick->currentData().toInt();
        Choose(items_, index,
               c < 0 ? nullptr : &proposals_.at(index).candidates.at(static_cast<std::size_t>(c)));
        // A changed choice changes duplicate flags of other rows as well.
        filling_ = true;
        for (int r = 0; r < table->rowCount(); ++r) ShowRow(r);
        filling_ = false;
      });
      table->setCellWidget(row, kEntry, pick);
      table->setItem(row, kEntry, new QTableWidgetItem);
    } else {
      QString text;
      // Proposed means exactly one candidate, so front() exists. A NotSearched row matches none of
      // these tests and its entry cell stays blank.
      if (proposal.state == MatchState::Proposed) text = CandidateText(proposal.candidates.front());
      if (proposal.state == MatchState::Unmatched) text = QStringLiteral("Sin registro");
      if (proposal.state == MatchState::Failed) text = proposal.error;
      table->setItem(row, kEntry, new QTableWidgetItem(text));
    }
    // ShowRow uses the confirm and result cells without a null test, so both must be in place
    // before it is called.
    table->setItem(row, kConfirm, new QTableWidgetItem);
    table->setItem(row, kResult, new QTableWidgetItem);
    ShowRow(row);
  }
  table->resizeColumnsToContents();
  filling_ = false;
}

// Repaints what can change after filling: the tick, the result text and whether the pick list is
// enabled. Callers set filling_ around it, because changing flags, check state or text can emit
// itemChanged.
void MatchingDialog::ShowRow(int row) {
  const InboxItem& item = items_[rowItems_.at(static_cast<std::size_t>(row))];
  QTableWidgetItem* confirm = table->item(row, kConfirm);
  // A registerId of 0 means no entry is chosen. Such a row, like an archived one, loses
  // ItemIsEnabled, so its box is still drawn but cannot be ticked.
  const bool choosable = item.registerId != 0 && !item.archived;
  confirm->setFlags(choosable ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled : Qt::ItemIsUserCheckable);
  confirm->setCheckState(item.confirmed && item.registerId != 0 ? Qt::Checked : Qt::Unchecked);
  // Once archived, an item shows the success text even if archiveError still holds a message from
  // an earlier attempt.
  QString result = item.archived ? QStringLiteral("Archivado") : item.archiveError;
  const QString warnings = Warnings(item);
  if (!warnings.isEmpty()) result = result.isEmpty() ? warnings : result + QStringLiteral("; ") + warnings;
  table->item(row, kResult)->setText(result);
  // Only rows with several candidates have a cell widget; for the others the cast gives null.
  // After archiving, the choice is locked.
  if (auto* pick = qobject_cast<QComboBox*>(table->cellWidget(row, kEntry))) pick->setEnabled(!item.archived);
}

// Works in two passes: the supplier questions for all confirmed rows come first, then
// ArchiveConfirmed stores what is still confirmed. The overwrite question can still come up during
// the second pass.
void MatchingDialog::ArchiveConfirmedRows() {
  // A row whose entry belongs to another supplier is archived only when the user says so.
  for (const std::size_t index : rowItems_) {
    InboxItem& item = items_[index];
    if (!item.confirmed || item.registerId == 0 || item.archived) continue;
    // The entry as it is now: it may have been edited since the search.
    try {
      item.registerNif = EntryNif(session_.connection, session_.companyId, item.registerId);
    } catch (const std::exception&) {
      // The check then asks; the archive reports the failure itself.
      item.registerNif.clear();
    }
    if (CheckSupplier(item) != SupplierCheck::Mismatch) continue;
    const QString question =
        QStringLiteral(
            "El NIF/CIF del firmante (%1) no coincide con el NIF del Registro de IVA %2 (%3) de "
            "\u201c%4\u201d.\r\n\r\n¿Desea archivarlo de todos modos?")
            .arg(NormalizeTaxId(item.taxId), item.invoiceNumber, item.registerNif,
                 QFileInfo(item.record.path).fileName());
    if (desktop_.MessageBox(question, MsgButtons::YesNo, MsgIcon::Question, {}, MsgAnswer::No) !=
        MsgAnswer::Yes) {
      // Taking the confirmation back is what keeps this row out of the batch below; the reason
      // shows in the result column at the repaint that follows it.
      item.confirmed = false;
      item.archiveError =
          QStringLiteral("No archivado: el NIF/CIF del firmante no coincide con el del registro.");
    }
  }
  desktop_.SetBusy(true);
  const BatchCounts counts = ArchiveConfirmed(
      session_.connection, session_.companyId, items_,
      [this](const InboxItem&) {
        return desktop_.MessageBox(kOverwrite, MsgButtons::YesNo, MsgIcon::Question, {}, MsgAnswer::Yes) ==
               MsgAnswer::Yes;
      },
      [this](std::size_t index, int, int) {
        filling_ = true;
        // The index counts in items_, not in table rows, so it is translated first.
        if (const int row = RowOf(index); row >= 0) ShowRow(row);
        filling_ = false;
        desktop_.DoEvents();
      });
  desktop_.SetBusy(false);
  filling_ = true;
  // Every row is repainted, since rows the user declined above have a new error text although the
  // batch did not archive them.
  for (int r = 0; r < table->rowCount(); ++r) ShowRow(r);
  filling_ = false;
  // A run that archived nothing leaves the remembered series, company and year alone; otherwise
  // the next dialog starts from these.
  if (counts.archived > 0) {
    archive::WriteRemembered(cboSeries->currentText(), cboEmpresas->currentData().toInt(),
                             txtEjercicio->text());
  }
  desktop_.MessageBox(
      QStringLiteral("Archivados: %1. Con error: %2.").arg(counts.archived).arg(counts.failed),
      MsgButtons::Ok, counts.failed > 0 ? MsgIcon::Exclamation : MsgIcon::Information);
}

}  // namespace sorvani::inbox
