/*
 * Shows a PDF one page at a time and keeps the toolbar's page counter and arrow buttons in step
 * with it. Buttons and callers go through GoToPage, ZoomBy and FitWidth, which act on the Qt view
 * and its page navigator. The navigator holds the current page and the document the page count;
 * the pane stores neither. UpdatePageText reads both afresh whenever either one changes.
 */
#include "main_window/pdf_pane.h"

#include <QAction>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvani {
namespace {

// Errors without a case of their own share the general message, so the result is not empty for a
// failed load.
QString LoadErrorText(QPdfDocument::Error e) {
  switch (e) {
    case QPdfDocument::Error::FileNotFound:
      return QStringLiteral("No se encuentra el archivo.");
    case QPdfDocument::Error::InvalidFileFormat:
      return QStringLiteral("El archivo no es un documento PDF válido.");
    case QPdfDocument::Error::IncorrectPassword:
      return QStringLiteral("El documento está protegido con contraseña.");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
      return QStringLiteral("El documento usa una protección no admitida.");
    default:
      return QStringLiteral("No se puede abrir el documento.");
  }
}

}  // namespace

PdfPane::PdfPane(QWidget* parent)
    : QWidget(parent),
      bar_(new QToolBar(this)),
      view_(new QPdfView(this)),
      document_(new QPdfDocument(this)),
      pageText_(new QLabel(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar_);
  layout->addWidget(view_, 1);

  bar_->setObjectName(QStringLiteral("PDFViewerToolbar"));
  bar_->setIconSize({16, 16});
  previous_ = bar_->addAction(style()->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("Página anterior"),
                              [this] { GoToPage(CurrentPage() - 1); });
  next_ = bar_->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Página siguiente"),
                          [this] { GoToPage(CurrentPage() + 1); });
  pageText_->setContentsMargins(6, 0, 6, 0);
  bar_->addWidget(pageText_);
  bar_->addSeparator();
  // 1 / 1.25 is 0.8, so one step out undoes one step in, as long as neither hits the limits in
  // ZoomBy.
  bar_->addAction(QStringLiteral("−"), [this] { ZoomBy(1 / 1.25); })->setToolTip(QStringLiteral("Reducir"));
  bar_->addAction(QStringLiteral("+"), [this] { ZoomBy(1.25); })->setToolTip(QStringLiteral("Ampliar"));
  bar_->addAction(QStringLiteral("Ancho"), [this] { FitWidth(); })
      ->setToolTip(QStringLiteral("Ajustar al ancho"));
  bar_->setVisible(false);

  view_->setDocument(document_);
  view_->setPageMode(QPdfView::PageMode::SinglePage);
  view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  setFocusProxy(view_);
  // Catches page changes made inside the view as well as those from GoToPage. The connections come
  // after the two arrow actions exist, because UpdatePageText uses them.
  connect(view_->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, [this] { UpdatePageText(); });
  connect(document_, &QPdfDocument::pageCountChanged, this, [this] { UpdatePageText(); });
  UpdatePageText();
}

PdfPane::~PdfPane() {
  // The document closes as a child, after the toolbar's labels are gone: stop listening first.
  disconnect(document_, nullptr, this, nullptr);
  // The base class destructor deletes the children while connections to this object still stand.
  // The view is alive here, so its navigator can still be reached.
  disconnect(view_->pageNavigator(), nullptr, this, nullptr);
}

void PdfPane::setShowToolbar(bool show) {
  bar_->setVisible(show);
}

bool PdfPane::ShowsToolbar() const {
  // Asks whether the bar was hidden explicitly; isVisible() would also be false while the pane
  // itself is off screen.
  return !bar_->isHidden();
}

bool PdfPane::LoadFile(const QString& path, QString* error) {
  const QPdfDocument::Error e = document_->load(path);
  if (e != QPdfDocument::Error::None) {
    if (error) *error = LoadErrorText(e);
    return false;
  }
  // Each newly loaded document starts at its first page, fitted to the width, whatever zoom the
  // previous one had.
  view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  GoToPage(0);
  return true;
}

int PdfPane::CurrentPage() const {
  return view_->pageNavigator()->currentPage();
}

// Pages count from 0 and are clamped: in a document of 5 pages, 7 goes to page 4 and -1 to page 0.
// Without pages nothing happens, which also keeps the clamp's upper bound from falling below its
// lower one.
void PdfPane::GoToPage(int page) {
  const int count = document_->pageCount();
  if (count <= 0) return;
  view_->pageNavigator()->jump(std::clamp(page, 0, count - 1), {}, view_->pageNavigator()->currentZoom());
  // A jump to the page already current signals no change, so the counter is refreshed here too.
  UpdatePageText();
}

void PdfPane::ZoomBy(double factor) {
  // Read before the mode is switched below. Coming from fit to width, the step counts from 1.0
  // rather than from the scale on screen: two steps in give 1.25 and then 1.5625. A factor of 7
  // would become 8.75 and is held at 8.
  const double current = view_->zoomMode() == QPdfView::ZoomMode::Custom ? view_->zoomFactor() : 1.0;
  view_->setZoomMode(QPdfView::ZoomMode::Custom);
  view_->setZoomFactor(std::clamp(current * factor, 0.1, 8.0));
}

void PdfPane::FitWidth() {
  view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
}

void PdfPane::UpdatePageText() {
  const int count = document_->pageCount();
  // The navigator counts from 0 and the reader from 1: index 2 of 5 pages shows "3 / 5" with both
  // arrows enabled. An empty document shows "0 / 0" with both disabled.
  const int page = count > 0 ? CurrentPage() + 1 : 0;
  pageText_->setText(QStringLiteral("%1 / %2").arg(page).arg(count));
  previous_->setEnabled(page > 1);
  next_->setEnabled(page < count);
}

}  // namespace sorvani
