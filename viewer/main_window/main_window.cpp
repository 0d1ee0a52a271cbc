#include "main_window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <stdexcept>

#include "app.h"
#include "desktop.h"
#include "main_window/file_icons.h"
#include "main_window/html_pane.h"
#include "main_window/pdf_pane.h"
#include "widgets/fonts.h"
#include "widgets/twips.h"

// Resources of a static library register only when asked (outside any namespace).
static void InitPictures() {
  static const bool once = [] {
    Q_INIT_RESOURCE(pictures);
    return true;
  }();
  (void)once;
}

namespace sorvani {
namespace {

QRect ToPixels(const TwipRect& r) {
  return TwipsRect(r.left, r.top, r.width, r.height);
}

void Place(QWidget* w, int left, int top, int width, int height) {
  w->setGeometry(ToPixels({left, top, width, height}));
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, bool bold) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QLatin1String(name));
  l->setFont(FormFont(8.25, bold));
  return l;
}

ShapeWidget* MakeShape(QWidget* parent, const char* name, ShapeWidget::Kind kind, int colourIndex) {
  auto* s = new ShapeWidget(kind, SystemColour(colourIndex), parent);
  s->setObjectName(QLatin1String(name));
  return s;
}

// The toolbar paints only its background (the tiled shading) and its buttons.
class ShadedToolBar final : public QToolBar {
 public:
  using QToolBar::QToolBar;

 protected:
  void paintEvent(QPaintEvent*) override {}
};

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  InitPictures();
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Sorvani"));
  setWindowIcon(QIcon(QStringLiteral(":/sorvani/window_icon.png")));
  setFont(FormFont());
  QPalette pal = palette();
  pal.setColor(QPalette::Window, SystemColour(5));
  setPalette(pal);
  setAutoFillBackground(true);
  banner_ = QPixmap(QStringLiteral(":/sorvani/banner.png"));
  layout_ = DesignLayout();
  resize(12990 / kTwipsPerPixel, 9300 / kTwipsPerPixel);
  CommandLineSource = CommandLine;
  CreateControls();
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) { TrackFocusWindow(w); });
  Form_Load();
  loaded_ = true;
}

MainWindow::~MainWindow() = default;

void MainWindow::CreateControls() {
  // Created from the bottommost to the topmost, so that later ones lie above; the windowed
  // controls (list, viewer panel, status bar) come after every drawn one.
  shpVShadow = MakeShape(this, "shpVShadow", ShapeWidget::Kind::Rectangle, 22);
  shpShadow = MakeShape(this, "shpShadow", ShapeWidget::Kind::Rectangle, 22);
  Shape2 = MakeShape(this, "Shape2", ShapeWidget::Kind::Rectangle, 22);
  Place(Shape2, 45, 735, 6645, 945);
  Line2 = MakeShape(this, "Line2", ShapeWidget::Kind::Line, 22);
  Place(Line2, 0, 675, 11880 + kTwipsPerPixel, kTwipsPerPixel);
  Shape1 = MakeShape(this, "Shape1", ShapeWidget::Kind::Rectangle, 16);
  Place(Shape1, 30, 720, 6645, 945);
  Label1 = MakeLabel(this, "Label1", QStringLiteral("Firmado por:"), true);
  Place(Label1, 120, 810, 1155, 225);
  lblNombre = MakeLabel(this, "lblNombre", {}, false);
  Place(lblNombre, 1290, 810, 5085, 225);
  Label2 = MakeLabel(this, "Label2", QStringLiteral("CIF/NIF:"), true);
  Place(Label2, 120, 1080, 1155, 225);
  lblCIFNIF = MakeLabel(this, "lblCIFNIF", {}, false);
  Place(lblCIFNIF, 1290, 1080, 5085, 225);
  shpFiles = MakeShape(this, "shpFiles", ShapeWidget::Kind::Rectangle, 16);
  lblWarning = MakeLabel(this, "lblWarning", {}, true);
  Place(lblWarning, 120, 1350, 6435, 225);
  {
    QPalette pal = lblWarning->palette();
    pal.setColor(QPalette::WindowText, QColor(192, 0, 0));
    lblWarning->setPalette(pal);
  }
  shpViewer = MakeShape(this, "shpViewer", ShapeWidget::Kind::Rectangle, 16);

  imgQORA = new QLabel(this);
  imgQORA->setObjectName(QStringLiteral("imgQORA"));
  imgQORA->setPixmap(QPixmap(QStringLiteral(":/sorvani/agency_logo.png")));
  Place(imgQORA, 6570, 4260, 4215, 1740);
  imgQORA->hide();

  imgFiles = ImageList({16, 16});
  imgFiles.Add(QPixmap(QStringLiteral(":/sorvani/blank_page.png")));

  lstFiles = new QTreeWidget(this);
  lstFiles->setObjectName(QStringLiteral("lstFiles"));
  lstFiles->setFont(FormFont());
  lstFiles->setColumnCount(1);
  lstFiles->setHeaderLabels({QStringLiteral("Archivo adjunto")});
  lstFiles->setRootIsDecorated(false);
  lstFiles->setIconSize({16, 16});
  lstFiles->header()->setStretchLastSection(true);
  {
    QPalette pal = lstFiles->palette();
    pal.setColor(QPalette::Base, SystemColour(5));
    pal.setColor(QPalette::Text, SystemColour(8));
    lstFiles->setPalette(pal);
  }
  connect(lstFiles, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { lstFiles_ItemClick(item); });

  pctViewer = new PictureBox(this);
  pctViewer->setObjectName(QStringLiteral("pctViewer"));
  {
    QPalette pal = pctViewer->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 255));
    pctViewer->setPalette(pal);
  }
  HTMLViewer = new HtmlPane(pctViewer);
  HTMLViewer->setObjectName(QStringLiteral("HTMLViewer"));
  HTMLViewer->hide();
  PDFViewer = new PdfPane(pctViewer);
  PDFViewer->setObjectName(QStringLiteral("PDFViewer"));
  PDFViewer->hide();
  CreateToolbar();

  stBar = new QStatusBar(this);
  stBar->setObjectName(QStringLiteral("stBar"));
  stBar->setFixedHeight(285 / kTwipsPerPixel);
  stBarPanel1 = new QLabel(stBar);
  stBarPanel1->setObjectName(QStringLiteral("stBarPanel1"));
  stBar->addWidget(stBarPanel1, 1);

  imlButtons = ImageList({16, 16});
  imlButtons.Add(QPixmap(QStringLiteral(":/sorvani/button_printer.png")));
  imlButtons.Add(QPixmap(QStringLiteral(":/sorvani/button_floppy.png")));
  imlButtons.Add(QPixmap(QStringLiteral(":/sorvani/button_settings.png")));
  imlButtons.Add(QPixmap(QStringLiteral(":/sorvani/button_archive.png")));
  for (QAction* entry : entries_) {
    const int picture = entry->property("picture").toInt();
    if (picture > 0) entry->setIcon(QIcon(imlButtons.Picture(picture)));
  }

  pctTerminal = new QLabel(this);
  pctTerminal->setObjectName(QStringLiteral("pctTerminal"));
  pctTerminal->setPixmap(QPixmap(QStringLiteral(":/sorvani/toolbar_shading.png")));
  Place(pctTerminal, 0, 2940, 15780, 345);
  pctTerminal->hide();
}

void MainWindow::CreateToolbar() {
  tlbButtons = new ShadedToolBar(pctViewer);
  tlbButtons->setObjectName(QStringLiteral("tlbButtons"));
  tlbButtons->setMovable(false);
  tlbButtons->setFloatable(false);
  tlbButtons->setIconSize({16, 16});
  tlbButtons->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tlbButtons->setGeometry(ToPixels(layout_.tlbButtons));
  tlbButtons->hide();

  struct Entry {
    const char* key;
    const char* tooltip;
    int picture;
    bool separator;
  };
  static constexpr Entry kEntries[7] = {
      {"Save", "Archivar en Brenk ERP", 4, false},
      {"SaveAs", "Guardar como...", 2, false},
      {nullptr, nullptr, 0, true},
      {"Print", "Imprimir Documento", 1, false},
      {nullptr, nullptr, 0, true},
      {nullptr, nullptr, 0, false},  // the inert entry: no key, picture or tooltip; starts hidden
      {"Settings", "Configurar Servidor y Base de Datos Brenk ERP", 3, false},
  };
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = kEntries[i];
    QAction* a = e.separator ? tlbButtons->addSeparator() : tlbButtons->addAction(QString());
    if (e.key) {
      a->setData(QString::fromUtf8(e.key));
      a->setObjectName(QString::fromUtf8(e.key));
      a->setToolTip(QString::fromUtf8(e.tooltip));
      a->setProperty("picture", e.picture);
    } else if (!e.separator) {
      a->setVisible(false);
      a->setEnabled(false);
    }
    entries_[i] = a;
  }
  connect(tlbButtons, &QToolBar::actionTriggered, this,
          [this](QAction* a) { emit ButtonClick(EntryKey(a)); });
  connect(this, &MainWindow::ButtonClick, this, &MainWindow::tlbButtons_ButtonClick);
}

QAction* MainWindow::ToolbarEntry(int index) const {
  if (index < 1 || index > static_cast<int>(entries_.size())) return nullptr;
  return entries_[static_cast<size_t>(index) - 1];
}

QString MainWindow::EntryKey(const QAction* entry) {
  return entry ? entry->data().toString() : QString();
}

void MainWindow::SetStatusText(const QString& text) {
  stBarPanel1->setText(text);
}

QString MainWindow::StatusText() const {
  return stBarPanel1->text();
}

void MainWindow::Form_Load() {
  Form_Resize();
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (s) {
    const QRect area = s->geometry();
    const QSize outer = frameGeometry().size();
    const double top = area.height() / 2.0 - outer.height() / 2.0;
    const double left = area.width() / 2.0 - outer.width() / 2.0;
    move(area.left() + static_cast<int>(left), area.top() + static_cast<int>(top));
  }
  ApplyToolbarBackground(tlbButtons);
}

void MainWindow::ApplyToolbarBackground(QWidget* control) {
  if (!control) return;
  QPalette pal = control->palette();
  pal.setBrush(QPalette::Window, QBrush(pctTerminal->pixmap()));
  control->setPalette(pal);
  control->setBackgroundRole(QPalette::Window);
  control->setAutoFillBackground(true);
}

void MainWindow::Form_Resize() {
  // The status bar is docked: full client width along the bottom edge.
  stBar->setGeometry(0, height() - stBar->height(), width(), stBar->height());
  LayoutPass(layout_, width() * kTwipsPerPixel, height() * kTwipsPerPixel, stBar->height() * kTwipsPerPixel,
             tlbButtons->height() * kTwipsPerPixel);
  ApplyLayout();
  desktop().DoEvents();
}

void MainWindow::ApplyLayout() {
  shpFiles->setGeometry(ToPixels(layout_.shpFiles));
  shpShadow->setGeometry(ToPixels(layout_.shpShadow));
  lstFiles->setGeometry(ToPixels(layout_.lstFiles));
  shpViewer->setGeometry(ToPixels(layout_.shpViewer));
  shpVShadow->setGeometry(ToPixels(layout_.shpVShadow));
  pctViewer->setGeometry(ToPixels(layout_.pctViewer));
  tlbButtons->setGeometry(ToPixels(layout_.tlbButtons));
  HTMLViewer->setGeometry(ToPixels(layout_.HTMLViewer));
  PDFViewer->setGeometry(ToPixels(layout_.PDFViewer));
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (loaded_) Form_Resize();
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    const bool activate = !activatedBefore_ || previous_ == Previous::Form;
    activatedBefore_ = true;
    previous_ = Previous::Nothing;
    // Queued, so that the handler may show modal dialogs outside the event that activated us.
    if (activate) {
      QMetaObject::invokeMethod(
          this, [this] { Form_Activate(); }, Qt::QueuedConnection);
    }
  }
}

void MainWindow::TrackFocusWindow(QWindow* window) {
  if (!window || window == windowHandle()) return;
  if (window->type() == Qt::Popup || window->type() == Qt::ToolTip || window->type() == Qt::SplashScreen) {
    return;
  }
  QWidget* widget = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->windowHandle() == window) widget = top;
  }
  if (!widget) return;
  // Message, input and file boxes and the other stock dialogs are not windows of the viewer.
  static constexpr const char* kPrompts[] = {
      "QMessageBox",  "QFileDialog", "QInputDialog",         "QErrorMessage",    "QProgressDialog",
      "QColorDialog", "QFontDialog", "QAbstractPrintDialog", "QPageSetupDialog", "QPrintPreviewDialog"};
  previous_ = Previous::Form;
  for (const char* prompt : kPrompts) {
    if (widget->inherits(prompt)) previous_ = Previous::Prompt;
  }
}

void MainWindow::paintEvent(QPaintEvent*) {
  // The banner is drawn once at the top left corner, neither stretched nor tiled.
  QPainter p(this);
  p.drawPixmap(0, 0, banner_);
}

bool MainWindow::AddFile(const QString& path) {
  try {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    const QString name = path.mid(cut + 1);
    const int icon = GetFileIcon(*this, path);
    for (int i = 0; i < lstFiles->topLevelItemCount(); ++i) {
      if (lstFiles->topLevelItem(i)->data(0, kKeyRole).toString() == QLatin1String("FILE")) {
        throw std::runtime_error("La clave ya está asociada a un elemento de la colección.");
      }
    }
    auto* item = new QTreeWidgetItem(QStringList{name});
    item->setData(0, kKeyRole, QStringLiteral("FILE"));
    item->setData(0, kIconRole, icon);
    if (icon > 0) item->setIcon(0, QIcon(imgFiles.Picture(icon)));
    item->setData(0, kTagRole, path);
    lstFiles->addTopLevelItem(item);
    return true;
  } catch (const std::exception& e) {
    desktop().MessageBox(QStringLiteral("AddFileERROR\r\n") + QString::fromUtf8(e.what()), MsgButtons::Ok,
                         MsgIcon::Critical);
    return false;
  }
}

void MainWindow::lstFiles_ItemClick(QTreeWidgetItem* item) {
  if (!item) return;
  const QString text = item->text(0);
  const QString tag = item->data(0, kTagRole).toString();
  try {
    PDFViewer->setShowToolbar(true);
    if (pctViewer->Tag == text) return;
    if (!QFileInfo::exists(tag)) {
      PDFViewer->hide();
      HTMLViewer->hide();
      tlbButtons->hide();
      return;
    }
    SetStatusText(QStringLiteral("Cargando ") + text + QStringLiteral("..."));
    desktop().SetBusy(true);
    setEnabled(false);
    desktop().DoEvents();

    const qsizetype dot = tag.lastIndexOf(QLatin1Char('.'));
    const QString type = (dot < 0 ? tag : tag.mid(dot + 1)).toUpper();
    QWidget* pane = nullptr;
    if (type == QLatin1String("HTM") || type == QLatin1String("HTML")) {
      PDFViewer->hide();
      desktop().DoEvents();
      HTMLViewer->Navigate(tag);
      HTMLViewer->show();
      tlbButtons->show();
      pane = HTMLViewer;
    } else if (type == QLatin1String("PDF")) {
      HTMLViewer->hide();
      tlbButtons->show();
      desktop().DoEvents();
      QString error;
      if (!PDFViewer->LoadFile(tag, &error)) throw std::runtime_error(error.toStdString());
      PDFViewer->show();
      pane = PDFViewer;
    }
    pctViewer->Tag = text;
    setEnabled(true);
    desktop().SetBusy(false);
    SetStatusText(QStringLiteral("Listo."));
    if (pane) pane->setFocus();
    desktop().DoEvents();
  } catch (const std::exception& e) {
    // The pointer and the window come back before the message, so that the box takes input.
    setEnabled(true);
    desktop().SetBusy(false);
    desktop().MessageBox(QStringLiteral("OpenFile\r\n") + QString::fromUtf8(e.what()), MsgButtons::Ok,
                         MsgIcon::Critical);
    SetStatusText(QStringLiteral("Listo."));
  }
}

}  // namespace sorvani
