/*
 * Lets the user pick a VAT register entry in the ERP and attaches the subject's document to it.
 * Construction builds the controls, then restores the remembered choices and loads the companies,
 * which in turn loads the series of the chosen one. A search fills the grid, and the accept
 * button, a double click and a code typed by hand all end in cmdAccept_Click, which confirms
 * through AdjuntaDocumento and stores through Attach. The session's companyId is the company that
 * queries use, and SelectedRegisterId carries a chosen entry, with 0 meaning that the grid's
 * current row decides. Database errors are caught in the routine where they arise and shown under
 * its name.
 */
#include "erp/archive_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>

#include <exception>
#include <filesystem>
#include <memory>

#include "desktop.h"
#include "erp/archive.h"
#include "erp/archive_steps.h"
#include "erp/database.h"
#include "widgets/controls.h"
#include "widgets/fonts.h"
#include "widgets/twips.h"

namespace sorvani {
namespace {

// Containers from this size on show the progress of their storing.
constexpr int64_t kProgressFrom = 1 << 20;

const QString kNotFound = QStringLiteral("El Registro de IVA indicado no existe.");

// One line break for the dialog's own routines, two for the list loaders.
void Report(Desktop& desktop, const QString& routine, const std::exception& e, bool listLoader) {
  // An odbc::Error carries its description as a QString; any other exception has just the bytes of
  // what(), which are read in the local 8-bit encoding.
  const auto* error = dynamic_cast<const odbc::Error*>(&e);
  const QString description = error ? error->description() : QString::fromLocal8Bit(e.what());
  desktop.MessageBox(
      routine + (listLoader ? QStringLiteral("\r\n\r\n") : QStringLiteral("\r\n")) + description,
      MsgButtons::Ok, listLoader ? MsgIcon::Exclamation : MsgIcon::Critical);
}

// Header cells with the shading picture behind their text, aligned as their column.
class ShadedHeader final : public QHeaderView {
 public:
  ShadedHeader(const QPixmap& picture, QWidget* parent)
      : QHeaderView(Qt::Horizontal, parent), picture_(picture) {}

 protected:
  // Each section draws the picture from its own top left corner, then its right and bottom border,
  // then the text. The clip is essential because the picture is far wider than a column and would
  // run over the neighbours. Pen and clip are changed on a painter shared with the other sections,
  // hence the save and restore.
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    if (!rect.isValid()) return;
    painter->save();
    painter->setClipRect(rect);
    painter->drawPixmap(rect.topLeft(), picture_);
    painter->setPen(palette().color(QPalette::Dark));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setPen(palette().color(QPalette::WindowText));
    // The alignment is the one ConfigGrid put on the header item; a section without one falls back
    // to left and vertically centred.
    const auto align = model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole);
    const int flags = align.isValid() ? align.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter);
    painter->drawText(rect.adjusted(3, 0, -3, 0), flags,
                      model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString());
    painter->restore();
  }

 private:
  QPixmap picture_;
};

}  // namespace

QPixmap HeaderShadingPicture() {
  QImage image(2000, 21, QImage::Format_RGB32);
  image.fill(QColor(250, 250, 250));
  QPainter p(&image);
  for (int row = 0; row < 20; ++row) {
    // Evenly from 235 down to 204 over the 20 rows.
    const int level = 235 - (row * (235 - 204) + 19 / 2) / 19;
    p.setPen(QColor(level, level, level));
    p.drawLine(0, row + 1, image.width() - 1, row + 1);
  }
  // Painting has to be finished before the image is converted to a pixmap.
  p.end();
  return QPixmap::fromImage(image);
}

// The controls must exist before Form_Load, which writes into them. Loading happens here and not
// on show, so an error message about the lists can appear before the dialog itself is visible.
ArchiveDialog::ArchiveDialog(ErpSession& session, ArchiveSubject subject, Desktop& desktop, QWidget* parent)
    : QDialog(parent), session_(session), subject_(std::move(subject)), desktop_(desktop) {
  setObjectName(QStringLiteral("frmSaveERP"));
  setWindowTitle(QStringLiteral("Guardar en Brenk ERP"));
  setFixedSize(TwipsToPixels(8790), TwipsToPixels(6300));
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  setFont(FormFont());
  CreateControls();
  Form_Load();
}

void ArchiveDialog::CreateControls() {
  auto label = [this](const char* name, const QString& text, QRect geometry, bool bold = false) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QLatin1String(name));
    if (bold) l->setFont(FormFont(8.25, true));
    l->setGeometry(geometry);
    return l;
  };
  // The light rectangle is created first and the dark one lies on top of it. Both start at the
  // same corner, but the light one is 15 twips wider and taller, so it shows along the right and
  // bottom edges.
  auto frame = [this](const char* dark, const char* light, QRect darkRect, QRect lightRect) {
    auto* l = new ShapeWidget(ShapeWidget::Kind::Rectangle, SystemColour(22), this);
    l->setObjectName(QLatin1String(light));
    l->setGeometry(lightRect);
    auto* d = new ShapeWidget(ShapeWidget::Kind::Rectangle, SystemColour(16), this);
    d->setObjectName(QLatin1String(dark));
    d->setGeometry(darkRect);
  };
  frame("Shape1", "Shape2", TwipsRect(30, 30, 8685, 1665), TwipsRect(30, 30, 8700, 1680));
  frame("Shape3", "Shape4", TwipsRect(30, 1740, 8685, 4065), TwipsRect(30, 1740, 8700, 4080));

  Label6 = label("Label6", QStringLiteral("Datos Empresa"), TwipsRect(210, 150, 1245, 210), true);
  Label1 = label("Label1", QStringLiteral("Empresa"), TwipsRect(210, 585, 630, 210));
  cboEmpresas = new QComboBox(this);
  cboEmpresas->setObjectName(QStringLiteral("cboEmpresas"));
  cboEmpresas->setGeometry(TwipsRect(1950, 540, 5310, 330));
  Label2 = label("Label2", QStringLiteral("Ejercicio"), TwipsRect(210, 960, 600, 210));
  txtEjercicio = new QLineEdit(this);
  txtEjercicio->setObjectName(QStringLiteral("txtEjercicio"));
  // The limit also applies to text set from code: a remembered year of five digits would be cut to
  // its first four when Form_Load fills the box.
  txtEjercicio->setMaxLength(4);
  txtEjercicio->setGeometry(TwipsRect(1950, 900, 1365, 315));
  Label3 = label("Label3", QStringLiteral("Serie"), TwipsRect(4200, 960, 375, 210));
  cboSeries = new QComboBox(this);
  cboSeries->setObjectName(QStringLiteral("cboSeries"));
  cboSeries->setGeometry(TwipsRect(5460, 900, 1800, 330));
  Label4 = label("Label4", QStringLiteral("Documento"), TwipsRect(210, 1320, 810, 210));
  txtDocumento = new QLineEdit(this);
  txtDocumento->setObjectName(QStringLiteral("txtDocumento"));
  txtDocumento->setGeometry(TwipsRect(1950, 1260, 1365, 315));
  Label5 = label("Label5", QStringLiteral("NIF"), TwipsRect(4200, 1320, 225, 210));
  txtNIF = new QLineEdit(this);
  txtNIF->setObjectName(QStringLiteral("txtNIF"));
  txtNIF->setGeometry(TwipsRect(5460, 1260, 1800, 315));
  cmdBuscar = new QPushButton(QStringLiteral("Buscar"), this);
  cmdBuscar->setObjectName(QStringLiteral("cmdBuscar"));
  cmdBuscar->setGeometry(TwipsRect(7290, 1245, 1005, 345));

  // Lies under the grid: seen only while the grid is hidden for a search.
  lblCharge = label("lblCharge", QStringLiteral("Cargando Datos..."), TwipsRect(210, 1920, 2865, 375));
  lblCharge->setFont(FormFont(12, true));

  imgCaption = HeaderShadingPicture();
  FlexGrid = new QTableWidget(this);
  FlexGrid->setObjectName(QStringLiteral("FlexGrid"));
  FlexGrid->setGeometry(TwipsRect(45, 1755, 8655, 4035));
  // The header is replaced before its height and highlighting are set below, since those settings
  // belong to the header object and would be lost with the old one.
  FlexGrid->setHorizontalHeader(new ShadedHeader(imgCaption, FlexGrid));
  FlexGrid->verticalHeader()->hide();
  FlexGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FlexGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FlexGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FlexGrid->verticalHeader()->setDefaultSectionSize(TwipsToPixels(240));
  FlexGrid->horizontalHeader()->setFixedHeight(TwipsToPixels(240) + 1);
  FlexGrid->horizontalHeader()->setHighlightSections(false);

  lblManual =
      label("lblManual",
            QStringLiteral("Si el Registro de IVA no aparece en en listado haga clic aquí para indicarlo "
                           "manualmente."),
            TwipsRect(60, 5850, 4065, 405));
  {
    QFont f = FormFont();
    f.setUnderline(true);
    lblManual->setFont(f);
    lblManual->setWordWrap(true);
    lblManual->setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = lblManual->palette();
    // Takes the palette's highlight colour, which together with the underline and the hand cursor
    // makes the label look like a link.
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Highlight));
    lblManual->setPalette(pal);
    lblManual->setCursor(Qt::PointingHandCursor);
  }
  cmdAccept = new QPushButton(QStringLiteral("Aceptar"), this);
  cmdAccept->setObjectName(QStringLiteral("cmdAccept"));
  cmdAccept->setGeometry(TwipsRect(6450, 5880, 1095, 375));
  cmdCancel = new QPushButton(QStringLiteral("Cancelar"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  cmdCancel->setGeometry(TwipsRect(7620, 5880, 1095, 375));
  // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a text box would
  // then press one of them.
  for (QPushButton* b : {cmdBuscar, cmdAccept, cmdCancel}) b->setAutoDefault(false);

  // The activated signal fires for a choice by the user and not for setCurrentIndex, which is why
  // CargaEmpresas calls the handler itself after selecting an entry.
  connect(cboEmpresas, &QComboBox::activated, this, [this] { cboEmpresas_Click(); });
  connect(cmdBuscar, &QPushButton::clicked, this, &ArchiveDialog::cmdBuscar_Click);
  connect(cmdAccept, &QPushButton::clicked, this, &ArchiveDialog::cmdAccept_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(FlexGrid, &QTableWidget::cellDoubleClicked, this, [this] { FlexGrid_DblClick(); });
  // The dialog sees keys before its controls; the label is clicked like a link; the year box
  // validates when the focus leaves it.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

// Watches the controls on the dialog's behalf. Returning true swallows the event, as for Escape,
// which closes the dialog whichever watched control has the focus; the year check just schedules
// work and lets the event go on.
bool ArchiveDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    reject();
    return true;
  }
  if (watched == lblManual && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    lblManual_Click();
    return true;
  }
  if (watched == txtEjercicio && event->type() == QEvent::FocusOut) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    const QWidget* next = QApplication::focusWidget();
    // Buscar validates on its own; Cancelar and a window change do not validate.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && next != cmdBuscar &&
        next != cmdCancel && isVisible()) {
      // The check waits for the next turn of the event loop, so that the message box and the
      // return of the focus do not happen in the middle of a focus change. By then the dialog may
      // have closed or the text may have changed, so both are tested again.
      QTimer::singleShot(0, this, [this] {
        if (isVisible() && !archive::IsNumber(txtEjercicio->text())) txtEjercicio_Validate();
      });
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Order matters: the company id and series code must be set before CargaEmpresas, which looks for
// them in the lists it loads. CargaEmpresas reports its own errors and returns normally, so the
// year and document boxes are filled even when the lists fail.
void ArchiveDialog::Form_Load() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // Half the screen minus half the dialog: a width of 1920 with a dialog of 600 gives x = 960 -
    // 300 = 660. Without a primary screen the position is left to the window system.
    move(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
  }
  SelectedRegisterId = 0;
  ConfigGrid();
  const archive::Remembered remembered = archive::ReadRemembered();
  session_.companyId = remembered.company;
  SelectedYear = remembered.year;
  SavedSeriesCode = remembered.series;
  txtNIF->setText(subject_.signerNif);
  CargaEmpresas();
  txtEjercicio->setText(QString::number(SelectedYear));
  txtDocumento->clear();
}

// Sets up columns, colours and the blank row. Header items carry the alignment of their column,
// which both the header painting and FillGrid read back, so this table is the one place to change
// it. Widths are in twips.
bool ArchiveDialog::ConfigGrid() {
  try {
    static const struct {
      const char* header;
      int width;
      Qt::Alignment align;
    } kColumns[7] = {
        {"Codigo", 850, Qt::AlignLeft | Qt::AlignVCenter},
        {"Cuenta", 1200, Qt::AlignLeft | Qt::AlignVCenter},
        {"Nombre", 2500, Qt::AlignLeft | Qt::AlignVCenter},
        {"Documento", 1000, Qt::AlignLeft | Qt::AlignVCenter},
        {"Fecha", 1000, Qt::AlignLeft | Qt::AlignVCenter},
        {"Total Fra.", 1000, Qt::AlignRight | Qt::AlignVCenter},
        {"Vinculado", 820, Qt::AlignLeft | Qt::AlignVCenter},
    };
    // This removes the header items along with the cells, so the loop below creates them anew.
    FlexGrid->clear();
    FlexGrid->setColumnCount(7);
    for (int c = 0; c < 7; ++c) {
      auto* header = new QTableWidgetItem(QString::fromUtf8(kColumns[c].header));
      header->setTextAlignment(kColumns[c].align);
      FlexGrid->setHorizontalHeaderItem(c, header);
      FlexGrid->setColumnWidth(c, TwipsToPixels(kColumns[c].width));
    }
    QPalette pal = FlexGrid->palette();
    pal.setColor(QPalette::Highlight, kSelection);
    // Selected text stays black, to suit the selection colour set just above.
    pal.setColor(QPalette::HighlightedText, QColor(0, 0, 0));
    FlexGrid->setPalette(pal);
    ShowRows(0);
    return true;
  } catch (const std::exception& e) {
    Report(desktop_, QStringLiteral("ConfigGrid"), e, false);
    return false;
  }
}

// Keeps at least one row in the grid: a count of 0 gives one blank row, a count of 3 gives three
// rows for the caller to fill. The blank row holds the id 0 in its first cell, the same value that
// stands for no selection.
void ArchiveDialog::ShowRows(int count) {
  FlexGrid->setRowCount(std::max(count, 1));
  if (count == 0) {
    // One blank row that refers to no entry.
    for (int c = 0; c < 7; ++c) FlexGrid->setItem(0, c, new QTableWidgetItem());
    FlexGrid->item(0, 0)->setData(kRowDataRole, 0);
  }
}

// Fills the company list and selects the remembered company, or the first one when it is not
// there. An empty list is treated as an error. The busy state is ended before any message is
// shown, on the failing path too.
void ArchiveDialog::CargaEmpresas() {
  Desktop& d = desktop_;
  d.SetBusy(true);
  try {
    const auto companies = archive::Companies(session_.connection);
    cboEmpresas->clear();
    int remembered = -1;
    for (const auto& company : companies) {
      // The count before adding is the index the new item will get. With ids 3, 5 and 9 and a
      // remembered 5, the result is index 1; the test for a negative value keeps the first match.
      if (company.data == session_.companyId && remembered < 0) remembered = cboEmpresas->count();
      cboEmpresas->addItem(company.text, company.data);
    }
    if (cboEmpresas->count() == 0) throw odbc::Error(QStringLiteral("El valor de la propiedad no es válido"));
    cboEmpresas->setCurrentIndex(remembered < 0 ? 0 : remembered);
    // CargaSeries catches its own errors, so a failure there is reported once, under its own name,
    // and not again here.
    cboEmpresas_Click();
    d.SetBusy(false);
  } catch (const std::exception& e) {
    d.SetBusy(false);
    Report(desktop_, QStringLiteral("CargaEmpresas"), e, true);
  }
}

void ArchiveDialog::cboEmpresas_Click() {
  if (cboEmpresas->currentIndex() < 0) return;
  // The narrowing loses nothing, because Companies leaves out ids beyond 16 bits. The id must be
  // stored before CargaSeries runs, which reads it from the session.
  session_.companyId = static_cast<int16_t>(cboEmpresas->currentData().toInt());
  CargaSeries();
}

// Loads the series of the session's company, with the same selection rule as the companies. An
// empty list leaves the box without a current entry, a state that FillGrid and RegistroManual test
// for before they use it.
void ArchiveDialog::CargaSeries() {
  Desktop& d = desktop_;
  d.SetBusy(true);
  try {
    const auto series = archive::Series(session_.connection, session_.companyId);
    cboSeries->clear();
    int remembered = -1;
    for (const auto& s : series) {
      // The match is on the code and not on the id, since the code is what the settings keep.
      // Changing company therefore selects the series with the same code again if the new company
      // has one.
      if (s.text == SavedSeriesCode && remembered < 0) remembered = cboSeries->count();
      cboSeries->addItem(s.text, s.data);
    }
    if (cboSeries->count() == 0) throw odbc::Error(QStringLiteral("El valor de la propiedad no es válido"));
    cboSeries->setCurrentIndex(remembered < 0 ? 0 : remembered);
    d.SetBusy(false);
  } catch (const std::exception& e) {
    d.SetBusy(false);
    Report(desktop_, QStringLiteral("CargaSeries"), e, true);
  }
}

// On a bad year this shows the message and puts the focus back in the box, so the caller just has
// to stop when it returns false.
bool ArchiveDialog::txtEjercicio_Validate() {
  if (archive::IsNumber(txtEjercicio->text())) return true;
  desktop_.MessageBox(QStringLiteral("El valor de Ejercicio debe ser numérico."), MsgButtons::Ok,
                      MsgIcon::Information);
  txtEjercicio->setFocus(Qt::OtherFocusReason);
  return false;
}

void ArchiveDialog::cmdBuscar_Click() {
  if (txtEjercicio->text().isEmpty() || txtNIF->text().isEmpty()) {
    desktop_.MessageBox(QStringLiteral("Debe indicar el Ejercicio y Nif para realizar la búsqueda."),
                        MsgButtons::Ok, MsgIcon::None);
    return;
  }
  // The event filter skips its check when the focus moves to this button, so the year is validated
  // here instead, and a single message appears.
  if (!txtEjercicio_Validate()) return;
  FillGrid();
}

// Collects the criteria, runs the search and rebuilds the grid. Year and series are passed on as
// they stand; their range checks happen inside the search, and what those throw is reported here.
void ArchiveDialog::FillGrid() {
  try {
    if (cboSeries->currentIndex() < 0)
      throw odbc::Error(QStringLiteral("Índice de matriz de propiedades no válido"));
    archive::SearchCriteria criteria;
    criteria.series = cboSeries->currentData().toInt();
    criteria.company = session_.companyId;
    criteria.nif = txtNIF->text();
    criteria.year = txtEjercicio->text();
    criteria.documento = txtDocumento->text();
    // Hiding the grid uncovers the loading label. Events are processed right after so that it is
    // painted before the query, which blocks the dialog.
    FlexGrid->hide();
    desktop_.DoEvents();
    const auto rows = archive::Search(session_.connection, criteria, ErpDialect());
    // Clears the cells but keeps the headers, whose alignment is needed for the new cells. With no
    // results ShowRows leaves its blank row and the loop does nothing.
    FlexGrid->clearContents();
    ShowRows(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      const archive::GridRow& row = rows[static_cast<size_t>(r)];
      for (int c = 0; c < 7; ++c) {
        auto* item = new QTableWidgetItem(row.cells.value(c));
        if (c < 6) item->setTextAlignment(Qt::Alignment(FlexGrid->horizontalHeaderItem(c)->textAlignment()));
        if (row.linked) item->setBackground(kLinkedRow);
        FlexGrid->setItem(r, c, item);
      }
      // The id goes on the first column only; AdjuntaDocumento reads it from there whichever cell
      // of the row is current.
      FlexGrid->item(r, 0)->setData(kRowDataRole, row.id);
    }
    // The first row is current until the user picks another.
    FlexGrid->setCurrentCell(0, 0);
    FlexGrid->show();
    desktop_.DoEvents();
  } catch (const std::exception& e) {
    Report(desktop_, QStringLiteral("FillGrid"), e, false);
  }
}

// Settles which entry is meant, checks that it exists and asks for confirmation before anything is
// stored. It returns true only when the storing itself succeeded; a missing entry, a No and an
// error all give false.
bool ArchiveDialog::AdjuntaDocumento() {
  try {
    // A nonzero id was set by RegistroManual and takes precedence over the grid. Otherwise the
    // current row counts, with -1 (no current row) raised to row 0; a blank row yields 0, which
    // goes through the same lookup.
    if (SelectedRegisterId == 0) {
      const int row = std::max(FlexGrid->currentRow(), 0);
      const QTableWidgetItem* item = FlexGrid->item(row, 0);
      SelectedRegisterId = item ? item->data(kRowDataRole).toInt() : 0;
    }
    const auto summary = archive::Summary(session_.connection, session_.companyId, SelectedRegisterId);
    if (!summary) {
      desktop_.MessageBox(kNotFound, MsgButtons::Ok, MsgIcon::Exclamation);
      return false;
    }
    if (desktop_.MessageBox(*summary, MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes) return false;
    return Attach(SelectedRegisterId);
  } catch (const std::exception& e) {
    Report(desktop_, QStringLiteral("AdjuntaDocumento"), e, false);
    return false;
  }
}

// Chooses between storing with and without a progress window, by the size of the file. If the size
// cannot be read, the plain call is made, and its result is what the caller sees.
bool ArchiveDialog::Attach(int32_t registerId) {
  std::error_code ec;
  const auto size =
      std::filesystem::file_size(std::filesystem::path(subject_.containerPath.toStdU16String()), ec);
  if (ec || static_cast<int64_t>(size) < kProgressFrom) {
    return dbRegFileAttach(session_, registerId, subject_.containerPath, desktop_);
  }
  // Progress is counted in units of 1024 bytes because the dialog takes int values: a file of 5
  // MiB gives 5120 steps. The null button text leaves out the cancel button, so the storing cannot
  // be interrupted from here.
  QProgressDialog progress(QStringLiteral("Guardando el documento en Brenk ERP..."), QString(), 0,
                           static_cast<int>(size / 1024), this);
  progress.setObjectName(QStringLiteral("dlgProgress"));
  progress.setWindowTitle(kAppTitle);
  progress.setWindowModality(Qt::WindowModal);
  // Shows the window at once instead of after the usual delay.
  progress.setMinimumDuration(0);
  // Reaching the maximum does not close the window, which stays until dbRegFileAttach has
  // returned.
  progress.setAutoClose(false);
  progress.setValue(0);
  const bool stored = dbRegFileAttach(
      session_, registerId, subject_.containerPath, desktop_,
      [&progress](int64_t done, int64_t) { progress.setValue(static_cast<int>(done / 1024)); });
  progress.close();
  return stored;
}

// Common end of the button, the double click and the manual code. The choices are remembered and
// the dialog closed only after a successful attachment; otherwise it stays open for another try.
void ArchiveDialog::cmdAccept_Click() {
  if (AdjuntaDocumento()) {
    archive::WriteRemembered(cboSeries->currentText(), cboEmpresas->currentData().toInt(),
                             txtEjercicio->text());
    desktop_.MessageBox(QStringLiteral("Documento adjuntado con éxito."), MsgButtons::Ok,
                        MsgIcon::Information);
    accept();
  }
  // Reset after success and failure alike. Without this, an entry typed by hand and then declined
  // would still override the grid row at the next attempt.
  SelectedRegisterId = 0;
}

void ArchiveDialog::lblManual_Click() {
  // The id found by RegistroManual is picked up by AdjuntaDocumento, so a typed code gets the same
  // confirmation as a grid row.
  if (RegistroManual()) cmdAccept_Click();
}

void ArchiveDialog::FlexGrid_DblClick() {
  cmdAccept_Click();
}

// Looks the typed code up in the session's company and the series now selected, independently of
// the year, NIF and document boxes. Cancelling or leaving the code empty ends quietly with false.
bool ArchiveDialog::RegistroManual() {
  try {
    const auto code = desktop_.InputBox(QStringLiteral("Indique el codigo del Registro de IVA:"),
                                        QStringLiteral("Adjuntar documento"), QString());
    if (!code || code->isEmpty()) return false;
    if (cboSeries->currentIndex() < 0)
      throw odbc::Error(QStringLiteral("Índice de matriz de propiedades no válido"));
    const auto id =
        archive::FindByCode(session_.connection, session_.companyId, cboSeries->currentData().toInt(), *code);
    if (!id) {
      desktop_.MessageBox(QStringLiteral("No existe ningun Registro de IVA con el codigo '") + *code +
                              QStringLiteral("' en la Empresa indicada."),
                          MsgButtons::Ok, MsgIcon::Information);
      return false;
    }
    // Set only once the entry has been found, so the earlier exits leave the selection as it was.
    SelectedRegisterId = *id;
    return true;
  } catch (const std::exception& e) {
    Report(desktop_, QStringLiteral("RegistroManual"), e, false);
    return false;
  }
}

// Blocks until the dialog closes. The result of exec is not passed on, so the caller does not
// learn from this function whether anything was attached.
void ShowArchiveDialog(ErpSession& session, const ArchiveSubject& subject, Desktop& desktop,
                       QWidget* parent) {
  ArchiveDialog dialog(session, subject, desktop, parent);
  dialog.exec();
}

}  // namespace sorvani
