/*
 * Builds the inbox's widgets around a batch verifier and wires them together. A result reaches the
 * screen in steps: the batch signals the row that changed, the source model repaints it, and the
 * proxy decides where and whether the table shows it. Indexes taken from the table belong to the
 * proxy, so they are mapped back to the source before an item is fetched. The progress bar and
 * status line follow the batch's signals, the buttons follow the handlers and the selection, and
 * closing the window cancels the batch.
 */
#include "inbox/inbox_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "inbox/inbox_model.h"
#include "main_window/panels.h"

namespace sorvani::inbox {

InboxWindow::InboxWindow(const QString& folder, const QStringList& paths, const QString& documentFolder,
                         int jobs, QWidget* parent)
    : QWidget(parent, Qt::Window),
      folder_(folder),
      batch_(paths, documentFolder, jobs),
      model_(new InboxModel(this)),
      proxy_(new InboxProxy(this)),
      table_(new QTableView(this)),
      verdict_(new QComboBox(this)),
      taxId_(new QLineEdit(this)),
      progress_(new QProgressBar(this)),
      cancel_(new QPushButton(QStringLiteral("Cancelar"), this)),
      status_(new QLabel(this)),
      match_(new QPushButton(QStringLiteral("Emparejar y archivar…"), this)),
      history_(new QPushButton(QStringLiteral("Historial…"), this)),
      certificate_(new QPushButton(QStringLiteral("Certificado…"), this)) {
  setObjectName(QStringLiteral("frmInbox"));
  setWindowTitle(QStringLiteral("Bandeja de entrada - ") + folder);
  resize(980, 560);

  model_->verdictForeground = [](Verdict v) { return QVariant(VerdictColour(v)); };
  // The model gets the address of the batch's own vector, so a new result needs no copying, only
  // the signal that names its row.
  model_->SetItems(&batch_.Items());
  proxy_->setSourceModel(model_);

  table_->setObjectName(QStringLiteral("tblInbox"));
  table_->setModel(proxy_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(true);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  // Fixed row heights and column widths: nothing is measured again as the rows fill in.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  QHeaderView* header = table_->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setStretchLastSection(true);
  // One width per column, in the order of InboxModel::Column: the verdict gets 100 and the signer
  // 260. A new column needs its width here too. The last one, 110, is only a start, since the last
  // section stretches to fill the table.
  const int widths[InboxModel::kColumnCount] = {100, 260, 95, 120, 220, 110};
  for (int c = 0; c < InboxModel::kColumnCount; ++c) table_->setColumnWidth(c, widths[c]);
  // The indicator is set before sorting is enabled because setSortingEnabled sorts at once by
  // whatever section the indicator names. The table thus opens in ascending order of file.
  header->setSortIndicator(InboxModel::kFile, Qt::AscendingOrder);
  table_->setSortingEnabled(true);
  table_->setAccessibleName(QStringLiteral("Documentos de la carpeta"));
  table_->setToolTip(QStringLiteral("Haga doble clic o pulse Intro para verlo en la ventana principal"));

  verdict_->setObjectName(QStringLiteral("cboVerdict"));
  // Each choice carries its enum value as item data, and the handler below reads that instead of
  // the position in the list. "All" comes first and so becomes the current choice, which agrees
  // with the filter the proxy starts with.
  for (VerdictFilter f : {VerdictFilter::All, VerdictFilter::Valid, VerdictFilter::NotValid,
                          VerdictFilter::Unverified, VerdictFilter::Unreadable})
    verdict_->addItem(VerdictFilterText(f), static_cast<int>(f));
  verdict_->setAccessibleName(QStringLiteral("Verificación"));
  taxId_->setObjectName(QStringLiteral("txtTaxId"));
  taxId_->setPlaceholderText(QStringLiteral("NIF/CIF"));
  taxId_->setClearButtonEnabled(true);
  taxId_->setAccessibleName(QStringLiteral("NIF/CIF"));
  connect(verdict_, &QComboBox::currentIndexChanged, this,
          [this] { proxy_->SetVerdictFilter(static_cast<VerdictFilter>(verdict_->currentData().toInt())); });
  connect(taxId_, &QLineEdit::textChanged, proxy_, &InboxProxy::SetTaxIdFilter);

  progress_->setObjectName(QStringLiteral("barInbox"));
  // An empty folder would give the range 0 to 0, which Qt draws as an endless busy bar. The
  // maximum is therefore at least 1.
  progress_->setRange(0, std::max(1, batch_.Total()));
  progress_->setValue(0);
  cancel_->setObjectName(QStringLiteral("cmdCancel"));
  status_->setObjectName(QStringLiteral("lblStatus"));
  match_->setObjectName(QStringLiteral("cmdMatch"));
  history_->setObjectName(QStringLiteral("cmdHistory"));
  certificate_->setObjectName(QStringLiteral("cmdCertificate"));

  auto* filters = new QHBoxLayout;
  filters->addWidget(new QLabel(QStringLiteral("Verificación:"), this));
  filters->addWidget(verdict_);
  filters->addSpacing(12);
  filters->addWidget(new QLabel(QStringLiteral("NIF/CIF:"), this));
  filters->addWidget(taxId_, 1);
  filters->addStretch(1);
  filters->addWidget(match_);
  filters->addWidget(history_);
  filters->addWidget(certificate_);
  auto* running = new QHBoxLayout;
  running->addWidget(progress_, 1);
  running->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filters);
  layout->addWidget(table_, 1);
  layout->addLayout(running);
  layout->addWidget(status_);

  connect(&batch_, &BatchVerifier::itemChanged, model_, &InboxModel::RowChanged);
  connect(&batch_, &BatchVerifier::progress, this, [this](int done, int) {
    progress_->setValue(done);
    // An active timer is left alone: starting it again would put the update off with every result,
    // and a steady stream could hold it back indefinitely. Twenty results within 100 ms lead to
    // one refresh, at the end of that interval.
    if (!statusTimer_.isActive()) statusTimer_.start();
  });
  connect(&batch_, &BatchVerifier::finished, this, [this] {
    progress_->hide();
    cancel_->hide();
    // Updated directly, so that the final counts don't wait for the timer.
    UpdateStatus();
  });
  connect(cancel_, &QPushButton::clicked, &batch_, &BatchVerifier::Cancel);
  // The status line counts every row: refreshed at a pace, not once per row.
  statusTimer_.setSingleShot(true);
  statusTimer_.setInterval(100);
  connect(&statusTimer_, &QTimer::timeout, this, &InboxWindow::UpdateStatus);

  connect(table_, &QTableView::activated, this, &InboxWindow::Activate);
  // This has to follow setModel, which gives the table a new selection model; a connection made to
  // an earlier one would miss the changes.
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &InboxWindow::RefreshHooks);
  // The handlers are looked up at the moment of the click, so they can be set or replaced after
  // the window is built.
  connect(match_, &QPushButton::clicked, this, [this] {
    if (matchAndArchive) matchAndArchive();
  });
  connect(history_, &QPushButton::clicked, this, [this] {
    if (showHistory) showHistory();
  });
  connect(certificate_, &QPushButton::clicked, this, [this] {
    if (const InboxItem* item = SelectedItem(); item && showCertificate) showCertificate(*item);
  });
  RefreshHooks();
  UpdateStatus();
}

InboxWindow::~InboxWindow() = default;

void InboxWindow::Start() {
  batch_.Start();
  UpdateStatus();
}

// Assigning a std::function emits no signal, so the buttons learn of a new handler only through
// this call. The certificate button also needs a selected row, which is why each change of
// selection comes here too.
void InboxWindow::RefreshHooks() {
  match_->setEnabled(static_cast<bool>(matchAndArchive));
  history_->setEnabled(static_cast<bool>(showHistory));
  certificate_->setEnabled(showCertificate && SelectedItem());
}

// The table's row number changes with sorting and filtering, while the model's follows the batch's
// list. A file shown in row 0 may be item 7 of the batch, and mapToSource makes that step.
const InboxItem* InboxWindow::SelectedItem() const {
  const QModelIndexList rows = table_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return nullptr;
  return model_->Item(proxy_->mapToSource(rows.front()).row());
}

QString InboxWindow::StatusText() const {
  return status_->text();
}

void InboxWindow::UpdateStatus() {
  status_->setText(InboxStatusText(batch_.Items()));
}

void InboxWindow::Activate(const QModelIndex& proxyIndex) {
  const InboxItem* item = model_->Item(proxy_->mapToSource(proxyIndex).row());
  // A row still being verified has nothing to show yet.
  if (!item || item->record.verdict == Verdict::Pending || !showItem) return;
  // Copies: showing may run the event loop, while the batch goes on and the window may close.
  const auto show = showItem;
  show(InboxItem(*item));
}

void InboxWindow::closeEvent(QCloseEvent* event) {
  // What is still running ends with the window: workers killed and reaped now.
  batch_.Cancel();
  QWidget::closeEvent(event);
}

}  // namespace sorvani::inbox
