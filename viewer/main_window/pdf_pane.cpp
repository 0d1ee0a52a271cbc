#include "main_window/pdf_pane.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace sorvani {
namespace {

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
      pageText_(new QLabel(this)),
      zoomText_(new QLabel(this)) {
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
  pageText_->setObjectName(QStringLiteral("lblPage"));
  pageText_->setContentsMargins(6, 0, 6, 0);
  bar_->addWidget(pageText_);
  bar_->addSeparator();
  bar_->addAction(QStringLiteral("−"), [this] { ZoomBy(1 / 1.25); })
      ->setToolTip(QStringLiteral("Reducir (Ctrl+−)"));
  zoomText_->setObjectName(QStringLiteral("lblZoom"));
  zoomText_->setContentsMargins(6, 0, 6, 0);
  zoomText_->setToolTip(QStringLiteral("Tamaño de la página"));
  bar_->addWidget(zoomText_);
  bar_->addAction(QStringLiteral("+"), [this] { ZoomBy(1.25); })
      ->setToolTip(QStringLiteral("Ampliar (Ctrl++)"));
  bar_->addAction(QStringLiteral("Ancho"), [this] { FitWidth(); })
      ->setToolTip(QStringLiteral("Ajustar al ancho"));
  bar_->setVisible(false);

  view_->setDocument(document_);
  // Pages follow one another: the wheel and Page Down go on into the next page.
  view_->setPageMode(QPdfView::PageMode::MultiPage);
  view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  view_->installEventFilter(this);
  view_->viewport()->installEventFilter(this);
  setFocusProxy(view_);
  connect(view_->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, [this] { UpdatePageText(); });
  connect(document_, &QPdfDocument::pageCountChanged, this, [this] { UpdatePageText(); });
  UpdatePageText();
}

PdfPane::~PdfPane() {
  // The document closes as a child, after the toolbar's labels are gone: stop listening first.
  disconnect(document_, nullptr, this, nullptr);
  disconnect(view_->pageNavigator(), nullptr, this, nullptr);
}

void PdfPane::setShowToolbar(bool show) {
  bar_->setVisible(show);
}

bool PdfPane::ShowsToolbar() const {
  return !bar_->isHidden();
}

bool PdfPane::LoadFile(const QString& path, QString* error) {
  // Each document gets a document object of its own: the continuous view keeps the pages it
  // rendered of an earlier one in the same object.
  auto* document = new QPdfDocument(this);
  const QPdfDocument::Error e = document->load(path);
  if (e != QPdfDocument::Error::None) {
    delete document;
    if (error) *error = LoadErrorText(e);
    return false;
  }
  QPdfDocument* old = document_;
  disconnect(old, nullptr, this, nullptr);
  document_ = document;
  connect(document_, &QPdfDocument::pageCountChanged, this, [this] { UpdatePageText(); });
  view_->setDocument(document_);
  delete old;
  view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  GoToPage(0);
  return true;
}

int PdfPane::CurrentPage() const {
  return view_->pageNavigator()->currentPage();
}

void PdfPane::GoToPage(int page) {
  const int count = document_->pageCount();
  if (count <= 0) return;
  view_->pageNavigator()->jump(std::clamp(page, 0, count - 1), {}, view_->pageNavigator()->currentZoom());
  UpdatePageText();
}

void PdfPane::ZoomBy(double factor) {
  const double current = Zoom();
  view_->setZoomMode(QPdfView::ZoomMode::Custom);
  view_->setZoomFactor(std::clamp(current * factor, 0.1, 8.0));
  UpdatePageText();
}

void PdfPane::FitWidth() {
  view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  UpdatePageText();
}

double PdfPane::Zoom() const {
  if (view_->zoomMode() == QPdfView::ZoomMode::Custom) return view_->zoomFactor();
  // Fitted: the view's width over the widest page's at its printed size (points at the screen's
  // logical dpi), as the view itself fits it.
  double widest = 0;
  for (int page = 0; page < document_->pageCount(); ++page)
    widest = std::max(widest, document_->pagePointSize(page).width());
  if (widest <= 0) return 1.0;
  const QMargins margins = view_->documentMargins();
  const double room = view_->viewport()->width() - margins.left() - margins.right();
  return std::max(room, 1.0) / (widest * view_->logicalDpiX() / 72.0);
}

QString PdfPane::ZoomText() const {
  return QStringLiteral("%1 %").arg(qRound(Zoom() * 100));
}

bool PdfPane::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (wheel->modifiers() & Qt::ControlModifier) {
      const int steps = wheel->angleDelta().y();
      if (steps != 0) ZoomBy(steps > 0 ? 1.25 : 1 / 1.25);
      return true;
    }
  } else if (event->type() == QEvent::KeyPress && watched == view_) {
    auto* key = static_cast<QKeyEvent*>(event);
    QScrollBar* bar = view_->verticalScrollBar();
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    switch (key->key()) {
      case Qt::Key_Home:
        bar->setValue(bar->minimum());
        return true;
      case Qt::Key_End:
        bar->setValue(bar->maximum());
        return true;
      case Qt::Key_Plus:
      case Qt::Key_Equal:
        if (!ctrl) break;
        ZoomBy(1.25);
        return true;
      case Qt::Key_Minus:
        if (!ctrl) break;
        ZoomBy(1 / 1.25);
        return true;
      case Qt::Key_0:
        if (!ctrl) break;
        FitWidth();
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void PdfPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdatePageText();
}

void PdfPane::UpdatePageText() {
  const int count = document_->pageCount();
  const int page = count > 0 ? CurrentPage() + 1 : 0;
  pageText_->setText(QStringLiteral("%1 / %2").arg(page).arg(count));
  zoomText_->setText(ZoomText());
  previous_->setEnabled(page > 1);
  next_->setEnabled(page < count);
}

}  // namespace sorvani
