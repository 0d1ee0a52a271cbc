/*
 * Builds the main window, keeps one record per opened container in step with the rows of a list,
 * and shows the selected container's signer, verdict and document. A result enters through
 * ShowRecord, which stores the record, updates its row and hands the row to lstFiles_ItemClick,
 * where mouse clicks and key movement arrive too. The container's path ties the parts together: it
 * identifies the record, is stored in the row and is held in selected_. Geometry is worked out in
 * twips by LayoutPass and applied in pixels by ApplyLayout, which needs the controls to exist
 * first.
 */
#include "main_window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyleOptionComplex>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <stdexcept>

#include "desktop.h"
#include "document_folder.h"
#include "inbox/inbox_window.h"
#include "main_window/file_icons.h"
#include "main_window/html_pane.h"
#include "main_window/panels.h"
#include "main_window/pdf_pane.h"
#include "user_settings.h"
#include "widgets/fonts.h"
#include "widgets/twips.h"

// Resources of a static library register only when asked (outside any namespace).
static void InitPictures() {
  // The initialiser of a local static runs on the first call alone, so a second window does not
  // register the pictures again.
  static const bool once = [] {
    Q_INIT_RESOURCE(pictures);
    return true;
  }();
  (void)once;
}

namespace sorvani {
namespace {

// Turns layout twips into widget pixels at 15 twips to the pixel: the designed corner of shpFiles,
// 6720 by 720, becomes 448 by 48.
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

// The style draws no focus on a toolbar's buttons; this one frames the button that has it.
class FocusFrameStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    // The base style has already painted the button, so the frame lies on top of it; other complex
    // controls and buttons without the focus are left as the base style drew them.
    if (control != CC_ToolButton || !(option->state & State_HasFocus)) return;
    painter->save();
    painter->setPen(QPen(option->palette.color(QPalette::Highlight), 1));
    painter->setBrush(Qt::NoBrush);
    // A one-pixel pen draws a rectangle one pixel wider and taller than its size. Taking one off
    // each keeps the right and bottom edges inside the button: a 24-pixel width is passed as 23
    // and covers 24.
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }
};

// The toolbar paints only its background (the tiled shading) and its buttons.
class ShadedToolBar final : public QToolBar {
 public:
  using QToolBar::QToolBar;

 protected:
  // Left empty so that the style draws no toolbar panel of its own. Qt fills the background brush
  // before this event and the buttons paint themselves, so both still appear.
  void paintEvent(QPaintEvent*) override {}
};

}  // namespace

MainWindow::MainWindow(Desktop& desktop, QWidget* parent) : QWidget(parent), desktop_(desktop) {
  InitPictures();
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Sorvani"));
  setWindowIcon(QIcon(QStringLiteral(":/sorvani/window_icon.png")));
  setFont(FormFont());
  QPalette pal = palette();
  pal.setColor(QPalette::Window, SystemColour(5));
  setPalette(pal);
  setAutoFillBackground(true);
  setAcceptDrops(true);
  banner_ = QPixmap(QStringLiteral(":/sorvani/banner.png"));
  layout_ = DesignLayout();
  // In pixels this is 866 by 620, the size that PlaceWindow starts from when no earlier placement
  // can be used.
  resize(12990 / kTwipsPerPixel, 9300 / kTwipsPerPixel);
  CommandLineSource = CommandLineArguments;
  // Read before CreateControls, which hands the list to the start panel; layout_ is set earlier
  // for the same reason, since the toolbar takes its first geometry from it.
  recent_ = ReadRecentFiles();
  CreateControls();
  CreateKeys();
  CreateRecordMenu();
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) { TrackFocusWindow(w); });
  Form_Load();
  // Until this is set, resizeEvent does no layout, so a resize that arrives during construction
  // cannot reach controls that do not exist yet. Form_Load runs the first layout itself.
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
  lblRepresentante = MakeLabel(this, "lblRepresentante", {}, false);
  // Starts on the same spot as lblNombre; ShowSignerBlock moves it to the right of the name when
  // there is a representative to show and the name fits.
  Place(lblRepresentante, 1290, 810, 5085, 225);
  Label2 = MakeLabel(this, "Label2", QStringLiteral("CIF/NIF:"), true);
  Place(Label2, 120, 1080, 1155, 225);
  lblCIFNIF = MakeLabel(this, "lblCIFNIF", {}, false);
  Place(lblCIFNIF, 1290, 1080, 5085, 225);
  for (QLabel* l : {Label1, lblNombre, lblRepresentante, Label2, lblCIFNIF}) FitToText(l);
  shpFiles = MakeShape(this, "shpFiles", ShapeWidget::Kind::Rectangle, 16);
  lblWarning = MakeLabel(this, "lblWarning", {}, true);
  Place(lblWarning, 120, 1350, 6435, 225);
  FitToText(lblWarning);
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
  // Even while hidden its picture counts: ApplyLayout takes the pixmap's height to decide where
  // the progress panel begins.
  imgQORA->hide();

  imgFiles = ImageList({16, 16});
  imgFiles.Add(QPixmap(QStringLiteral(":/sorvani/blank_page.png")));

  // One row per opened container: its document and its verdict.
  lstFiles = new QTreeWidget(this);
  lstFiles->setObjectName(QStringLiteral("lstFiles"));
  lstFiles->setAccessibleName(QStringLiteral("Documentos abiertos"));
  lstFiles->setFont(FormFont());
  lstFiles->setColumnCount(2);
  lstFiles->setHeaderLabels({QStringLiteral("Archivo adjunto"), QStringLiteral("Verificación")});
  lstFiles->setRootIsDecorated(false);
  lstFiles->setIconSize({16, 16});
  // Switched off because the last column would otherwise take the spare width; here the file name
  // stretches and the verdict stays as wide as its text.
  lstFiles->header()->setStretchLastSection(false);
  lstFiles->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  lstFiles->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  {
    QPalette pal = lstFiles->palette();
    pal.setColor(QPalette::Base, SystemColour(5));
    pal.setColor(QPalette::Text, SystemColour(8));
    lstFiles->setPalette(pal);
  }
  connect(lstFiles, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { lstFiles_ItemClick(item); });
  // Moving through the list with the keys shows each container in turn.
  connect(lstFiles, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // Selections made by the code set selecting_ and show the row themselves, so they are passed
    // over here. A mouse click can arrive both here and through itemClicked; once the document is
    // loaded, the second arrival finds it in loadedPath_ and does not load it again.
    if (!selecting_ && item && lstFiles->hasFocus()) lstFiles_ItemClick(item);
  });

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
  pctStart = new StartPanel(pctViewer);
  pctStart->setObjectName(QStringLiteral("pctStart"));
  pctStart->SetRecent(recent_);
  connect(pctStart, &StartPanel::openClicked, this, &MainWindow::OpenCommand);
  connect(pctStart, &StartPanel::openFolderClicked, this, &MainWindow::OpenFolderCommand);
  connect(pctStart, &StartPanel::recentChosen, this, [this](const QString& path) { OpenChecked({path}); });
  // Created after the two panes, and so stacked above them. LayoutPass relies on this: it starts
  // the HTML pane 30 twips, two pixels, higher than the free area, and the banner or the toolbar
  // has to cover that strip.
  pctBanner = new VerdictBanner(pctViewer);
  pctBanner->setObjectName(QStringLiteral("pctBanner"));
  pctBanner->hide();
  connect(pctBanner, &VerdictBanner::retryClicked, this, [this] {
    // Copied now, because selected_ may name another container by the time the queued call runs.
    const QString path = selected_;
    // After the click has been handled: the banner goes away while the container is verified.
    QTimer::singleShot(0, this, [this, path] { openContainer(path); });
  });
  pctProgress = new ProgressPanel(pctViewer);
  pctProgress->setObjectName(QStringLiteral("pctProgress"));
  pctProgress->hide();
  connect(pctProgress, &ProgressPanel::cancelClicked, this, &MainWindow::CancelVerification);
  CreateToolbar();

  stBar = new QStatusBar(this);
  stBar->setObjectName(QStringLiteral("stBar"));
  stBar->setFixedHeight(285 / kTwipsPerPixel);
  stBarPanel1 = new QLabel(stBar);
  stBarPanel1->setObjectName(QStringLiteral("stBarPanel1"));
  stBar->addWidget(stBarPanel1, 1);

  imlButtons = ImageList({16, 16});
  // The order of these calls gives the picture numbers used in kEntries, counted from 1: printer
  // 1, floppy 2, settings 3, archive 4, open 5. A picture added in the middle would shift the
  // icons after it.
  imlButtons.Add(QPixmap(QStringLiteral(":/sorvani/button_printer.png")));
  imlButtons.Add(QPixmap(QStringLiteral(":/sorvani/button_floppy.png")));
  imlButtons.Add(QPixmap(QStringLiteral(":/sorvani/button_settings.png")));
  imlButtons.Add(QPixmap(QStringLiteral(":/sorvani/button_archive.png")));
  imlButtons.Add(QPixmap(QStringLiteral(":/sorvani/button_open.png")));
  // CreateToolbar has filled entries_ by now but had no pictures to give. Separators and the inert
  // entry carry no picture property, which reads as 0, so they are passed over.
  for (QAction* entry : entries_) {
    const int picture = entry->property("picture").toInt();
    if (picture > 0) entry->setIcon(QIcon(imlButtons.Picture(picture)));
  }

  pctTerminal = new QLabel(this);
  pctTerminal->setObjectName(QStringLiteral("pctTerminal"));
  pctTerminal->setPixmap(QPixmap(QStringLiteral(":/sorvani/toolbar_shading.png")));
  Place(pctTerminal, 0, 2940, 15780, 345);
  // Hidden, as it serves as the holder of the shading that ApplyToolbarBackground tiles behind the
  // toolbar; it must therefore exist before Form_Load.
  pctTerminal->hide();
  UpdateViewerPanels();
}

void MainWindow::CreateToolbar() {
  // Built from the style's name so that the proxy gets a base style of its own; given the
  // application's style object, it would take ownership of it. Setting a style on a button does
  // not transfer ownership either, so the window is made the parent.
  focusStyle_ = new FocusFrameStyle(QApplication::style()->name());
  focusStyle_->setParent(this);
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
  // Positions matter here. ToolbarEntry counts them from 1, and the code below takes the last
  // entry as Open when it attaches the recent menu, so a new entry must go before Open and moves
  // the numbers after it.
  static constexpr Entry kEntries[kEntryCount] = {
      {"Save", "Archivar en Brenk ERP", 4, false},
      {"SaveAs", "Guardar como...", 2, false},
      {nullptr, nullptr, 0, true},
      {"Print", "Imprimir Documento", 1, false},
      {nullptr, nullptr, 0, true},
      {nullptr, nullptr, 0, false},  // the inert entry: no key, picture or tooltip; starts hidden
      {"Settings", "Configurar Servidor y Base de Datos Brenk ERP", 3, false},
      {"Open", "Abrir documento de firma digital", 5, false},
  };
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = kEntries[i];
    QAction* a = e.separator ? tlbButtons->addSeparator() : tlbButtons->addAction(QString());
    if (e.key) {
      a->setData(QString::fromUtf8(e.key));
      a->setObjectName(QString::fromUtf8(e.key));
      a->setToolTip(QString::fromUtf8(e.tooltip));
      a->setProperty("picture", e.picture);
      // Reached with Tab, framed while it has the focus, named for screen readers.
      QWidget* button = tlbButtons->widgetForAction(a);
      button->setAccessibleName(a->toolTip());
      button->setFocusPolicy(Qt::TabFocus);
      button->setStyle(focusStyle_);
    } else if (!e.separator) {
      // Invisible and disabled, yet still an action in entries_, so the entries after it keep
      // their numbers.
      a->setVisible(false);
      a->setEnabled(false);
    }
    entries_[i] = a;
  }
  // The Open entry lists the recent containers under its arrow, and Abrir carpeta.
  auto* recentMenu = new QMenu(this);
  recentMenu->setObjectName(QStringLiteral("mnuRecent"));
  // Refilled at each opening, so the menu shows recent_ as it stands at that moment; clear() also
  // deletes the previous actions, which belong to the menu. Each action holds its own copy of the
  // path, because opening a container may change recent_.
  connect(recentMenu, &QMenu::aboutToShow, this, [this, recentMenu] {
    recentMenu->clear();
    for (const QString& path : recent_) {
      recentMenu->addAction(path, this, [this, path] { OpenChecked({path}); });
    }
    // Below the recent containers, which keep their places.
    if (!recent_.isEmpty()) recentMenu->addSeparator();
    QAction* folder =
        recentMenu->addAction(QStringLiteral("Abrir carpeta..."), this, [this] { OpenFolderCommand(); });
    folder->setObjectName(QStringLiteral("mnuOpenFolder"));
    folder->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  });
  QAction* open = entries_[kEntryCount - 1];
  open->setMenu(recentMenu);
  if (auto* button = qobject_cast<QToolButton*>(tlbButtons->widgetForAction(open))) {
    // Splits the button in two: its face still triggers Open, and just the arrow drops the menu.
    button->setPopupMode(QToolButton::MenuButtonPopup);
  }
  // A click leaves as the window's own ButtonClick signal, carrying the key stored in the action,
  // such as Print, and comes back to the handler through the connection below. The keys in
  // CreateKeys call that handler directly, so they emit no ButtonClick.
  connect(tlbButtons, &QToolBar::actionTriggered, this,
          [this](QAction* a) { emit ButtonClick(EntryKey(a)); });
  connect(this, &MainWindow::ButtonClick, this, &MainWindow::tlbButtons_ButtonClick);
}

void MainWindow::CreateKeys() {
  // Keys of the window, with no menu to show them: the user guide lists them.
  const struct {
    const char* name;
    QKeySequence keys;
    std::function<void()> run;
  } keys[] = {
      {"keyOpen", QKeySequence(Qt::CTRL | Qt::Key_O), [this] { OpenCommand(); }},
      {"keyOpenFolder", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), [this] { OpenFolderCommand(); }},
      {"keySave", QKeySequence(Qt::CTRL | Qt::Key_S),
       [this] {
         // A visible toolbar stands for a document on show: lstFiles_ItemClick shows it for HTML
         // and PDF, and HidePanes takes it away. Without it this key and Ctrl+P do nothing. Note
         // that Ctrl+S runs Guardar como, not the ERP archiving that has the key Save.
         if (tlbButtons->isVisible()) tlbButtons_ButtonClick(QStringLiteral("SaveAs"));
       }},
      {"keyPrint", QKeySequence(Qt::CTRL | Qt::Key_P),
       [this] {
         if (tlbButtons->isVisible()) tlbButtons_ButtonClick(QStringLiteral("Print"));
       }},
      {"keyClose", QKeySequence(Qt::CTRL | Qt::Key_W), [this] { CloseSelectedContainer(); }},
      {"keyHelp", QKeySequence(Qt::Key_F1), [this] { ShowUserGuide(); }},
  };
  for (const auto& k : keys) {
    auto* shortcut = new QShortcut(k.keys, this);
    shortcut->setObjectName(QLatin1String(k.name));
    shortcut->setContext(Qt::WindowShortcut);
    // The connection keeps its own copy of the function, so the local table may go when this
    // method returns.
    connect(shortcut, &QShortcut::activated, this, k.run);
  }
}

QAction* MainWindow::ToolbarEntry(int index) const {
  // Counts from 1: with the eight entries, 1 is Save, 6 the inert one and 8 Open, while 0 and 9
  // give null.
  if (index < 1 || index > static_cast<int>(entries_.size())) return nullptr;
  return entries_[static_cast<size_t>(index) - 1];
}

QString MainWindow::EntryKey(const QAction* entry) {
  // Separators and the inert entry have no data, so they give an empty key, as a null action does.
  return entry ? entry->data().toString() : QString();
}

void MainWindow::SetStatusText(const QString& text) {
  stBarPanel1->setText(text);
}

QString MainWindow::StatusText() const {
  return stBarPanel1->text();
}

void MainWindow::Form_Load() {
  // Called directly because resizeEvent still ignores resizes at this point.
  Form_Resize();
  PlaceWindow();
  ApplyToolbarBackground(tlbButtons);
}

void MainWindow::PlaceWindow() {
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  // With no screen at all the window keeps the size set in the constructor.
  if (!s) return;
  const QRect available = s->availableGeometry();
  // Small enough for any screen, large enough for the signer block and a readable document.
  setMinimumSize(std::min(640, available.width()), std::min(400, available.height()));
  if (const auto placed = ReadWindowPlacement()) {
    // Where the user left it, as long as some screen still shows a good part of it.
    for (const QScreen* other : QGuiApplication::screens()) {
      const QRect seen = other->availableGeometry().intersected(placed->geometry);
      // At least 100 by 50 pixels must fall within one screen's available area. A window saved
      // with its left edge at 1900 on a single 1920-pixel screen shows 20 pixels there, so it is
      // treated as a first start instead of opening out of reach.
      if (seen.width() >= 100 && seen.height() >= 50) {
        // Set before maximizing, so that leaving the maximized state returns to this rectangle.
        setGeometry(placed->geometry);
        if (placed->maximized) setWindowState(windowState() | Qt::WindowMaximized);
        return;
      }
    }
  }
  // The first start: the design size, made to fit the screen, centred on it.
  const QSize frame = frameGeometry().size() - size();
  const QRect placed = FirstPlacement(frameGeometry().size(), s->geometry(), available);
  resize(placed.size() - frame);
  move(placed.topLeft());
}

void MainWindow::ApplyToolbarBackground(QWidget* control) {
  if (!control) return;
  QPalette pal = control->palette();
  // A brush made from a pixmap repeats it, so the shading fills a toolbar of any width.
  pal.setBrush(QPalette::Window, QBrush(pctTerminal->pixmap()));
  control->setPalette(pal);
  control->setBackgroundRole(QPalette::Window);
  control->setAutoFillBackground(true);
}

void MainWindow::Form_Resize() {
  ApplyLayout();
  desktop_.DoEvents();
}

void MainWindow::ApplyLayout() {
  // The status bar is docked: full client width along the bottom edge.
  stBar->setGeometry(0, height() - stBar->height(), width(), stBar->height());
  // The banner's reason wraps rather than being cut: its height follows the pane's width.
  const int bannerWidth = pctViewer->width();
  // Asks for the banner's own hidden flag. isVisible() would also be false while the window itself
  // is not on screen, and the panes would then start under the banner.
  const int banner = pctBanner->isHidden() ? 0
                     : pctBanner->hasHeightForWidth()
                         ? pctBanner->heightForWidth(bannerWidth) * kTwipsPerPixel
                         : pctBanner->sizeHint().height() * kTwipsPerPixel;
  // Traced for 866 by 620 pixels, a 19-pixel status bar and the design geometry: 12990 by 9300
  // twips go in, the file frame ends at 1665, and pctViewer comes out at 45, 1725 with 12870 by
  // 7245, which is 858 by 483 pixels. layout_ is kept between passes because each pass starts from
  // the previous one's rectangles.
  LayoutPass(layout_, width() * kTwipsPerPixel, height() * kTwipsPerPixel, stBar->height() * kTwipsPerPixel,
             tlbButtons->height() * kTwipsPerPixel, banner);
  shpFiles->setGeometry(ToPixels(layout_.shpFiles));
  shpShadow->setGeometry(ToPixels(layout_.shpShadow));
  lstFiles->setGeometry(ToPixels(layout_.lstFiles));
  shpViewer->setGeometry(ToPixels(layout_.shpViewer));
  shpVShadow->setGeometry(ToPixels(layout_.shpVShadow));
  pctViewer->setGeometry(ToPixels(layout_.pctViewer));
  tlbButtons->setGeometry(ToPixels(layout_.tlbButtons));
  pctBanner->setGeometry(ToPixels(layout_.pctBanner));
  HTMLViewer->setGeometry(ToPixels(layout_.HTMLViewer));
  PDFViewer->setGeometry(ToPixels(layout_.PDFViewer));
  // The progress sits under the agency's logo; the start panel fills the empty viewer area.
  const QSize panel = pctViewer->size();
  const int logo = imgQORA->pixmap().height();
  // Eight pixels are left free on each side, up to a width of 440: a viewer 858 wide gives 440,
  // one 300 wide gives 284, and one narrower than 16 gives 0 rather than a negative width.
  pctProgress->setGeometry(8, logo + 8, std::max(0, std::min(440, panel.width() - 16)),
                           pctProgress->sizeHint().height());
  pctStart->setGeometry(0, 0, panel.width(), panel.height());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (loaded_) Form_Resize();
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    // Form_Activate is due on the first activation and on a return from another of the viewer's
    // windows. Coming back from a message or file box does not count, and previous_ is cleared
    // below so that a later return from another program does not count either.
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
  // No window means that the focus left the application. Neither that, nor this window, nor the
  // popups and tooltips below change what is remembered for changeEvent.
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
    // The inheritance test catches derived classes as well, so a QPrintDialog is recognised
    // through QAbstractPrintDialog. A window that matches none of the names stays a Form.
    if (widget->inherits(prompt)) previous_ = Previous::Prompt;
  }
}

void MainWindow::paintEvent(QPaintEvent*) {
  // The banner is drawn once at the top left corner, neither stretched nor tiled.
  QPainter p(this);
  p.drawPixmap(0, 0, banner_);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A verification under way ends with the window: its worker is killed and reaped now.
  closing_ = true;
  // closing_ is already set, so a journal failure reported while things are being wound up opens
  // no message box.
  CancelVerification();
  // The inbox windows go with it, their workers reaped.
  for (inbox::InboxWindow* inbox : InboxWindows()) inbox->close();
  WindowPlacement placement;
  placement.maximized = isMaximized();
  // For a maximized window the rectangle to remember is the one it returns to, since PlaceWindow
  // restores that first and maximizes afterwards. An invalid rectangle is not written, and the
  // placement saved earlier stays.
  placement.geometry = placement.maximized ? normalGeometry() : geometry();
  if (placement.geometry.isValid()) WriteWindowPlacement(placement);
  event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  if (!data->hasUrls()) return;
  for (const QUrl& url : data->urls()) {
    // One local file among the URLs is enough to accept the drag; dropEvent leaves out the others.
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      return;
    }
  }
}

void MainWindow::dropEvent(QDropEvent* event) {
  QStringList paths;
  QStringList folders;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    // A folder goes to the inbox; anything else to the open path, as it always did.
    (QFileInfo(path).isDir() ? folders : paths) << path;
  }
  if (paths.isEmpty() && folders.isEmpty()) return;
  event->acceptProposedAction();
  // Opened once the drop is over, so that the dragging program is not kept waiting.
  QTimer::singleShot(0, this, [this, paths, folders] {
    for (const QString& folder : folders) openFolder(folder);
    if (!paths.isEmpty()) OpenChecked(paths);
  });
}

void MainWindow::SetWarning(const QString& text, const QColor& colour) {
  SetElidedText(lblWarning, text);
  QPalette pal = lblWarning->palette();
  pal.setColor(QPalette::WindowText, colour);
  lblWarning->setPalette(pal);
}

// --- Records and the list ----------------------------------------------------------------------

ContainerRecord* MainWindow::FindRecord(const QString& containerPath) {
  // Paths are compared as exact text, so two spellings of one path count as two containers. The
  // pointer leads into records_ itself: use it before a record is added or removed, not after.
  for (ContainerRecord& r : records_) {
    if (r.path == containerPath) return &r;
  }
  return nullptr;
}

const ContainerRecord* MainWindow::Record(const QString& containerPath) const {
  for (const ContainerRecord& r : records_) {
    if (r.path == containerPath) return &r;
  }
  return nullptr;
}

const ContainerRecord* MainWindow::SelectedRecord() const {
  return selected_.isEmpty() ? nullptr : Record(selected_);
}

QTreeWidgetItem* MainWindow::ItemFor(const QString& key) const {
  for (int i = 0; i < lstFiles->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lstFiles->topLevelItem(i);
    // Rows are found by the container's path in kKeyRole. kTagRole holds the path of the document
    // inside it, which may be empty or change later, and kIconRole the number of the icon shown.
    if (item->data(0, kKeyRole).toString() == key) return item;
  }
  return nullptr;
}

QString MainWindow::DocumentFolder() {
  // Asked for on first use and then kept; the qualified name reaches the free function, which this
  // method hides.
  if (documentFolder_.isEmpty()) documentFolder_ = sorvani::DocumentFolder();
  return documentFolder_;
}

bool MainWindow::AddFile(const QString& path, const QString& key) {
  try {
    // Thrown to the handler below, so a duplicate key ends like any other failure here: a message
    // box, false, and no new row.
    if (ItemFor(key)) throw std::runtime_error("La clave ya está asociada a un elemento de la colección.");
    // Takes whichever separator comes last, so both kinds of path work: in C:\docs\a.pdf it is at
    // 7 and the name starts at 8. With no separator the result is -1 and the whole text is the
    // name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    const QString name = path.mid(cut + 1);
    const int icon = GetFileIcon(*this, path);
    auto* item = new QTreeWidgetItem(QStringList{name});
    item->setData(0, kKeyRole, key);
    item->setData(0, kIconRole, icon);
    if (icon > 0) item->setIcon(0, QIcon(imgFiles.Picture(icon)));
    item->setData(0, kTagRole, path);
    lstFiles->addTopLevelItem(item);
    return true;
  } catch (const std::exception& e) {
    desktop_.MessageBox(QStringLiteral("AddFileERROR\r\n") + QString::fromUtf8(e.what()), MsgButtons::Ok,
                        MsgIcon::Critical);
    return false;
  }
}

QTreeWidgetItem* MainWindow::ListRecord(const ContainerRecord& r) {
  QTreeWidgetItem* item = ItemFor(r.path);
  // A failed AddFile leaves item null, and the container then gets a row under its own name below,
  // so this method always returns a row.
  if (!item && !r.documentPath.isEmpty()) {
    if (AddFile(r.documentPath, r.path)) item = ItemFor(r.path);
  }
  if (!item) {
    // A container that named no document is listed under its own name.
    item = new QTreeWidgetItem(QStringList{QFileInfo(r.path).fileName()});
    item->setData(0, kKeyRole, r.path);
    lstFiles->addTopLevelItem(item);
  }
  // Brings a row up to date when its container names a document later, or a different one. A row
  // just made by AddFile already carries this path and is passed over.
  if (!r.documentPath.isEmpty() && item->data(0, kTagRole).toString() != r.documentPath) {
    item->setText(0, QFileInfo(r.documentPath).fileName());
    const int icon = GetFileIcon(*this, r.documentPath);
    item->setData(0, kIconRole, icon);
    item->setIcon(0, icon > 0 ? QIcon(imgFiles.Picture(icon)) : QIcon());
  }
  item->setData(0, kTagRole, r.documentPath);
  item->setText(1, VerdictText(r));
  item->setForeground(
      1, r.verdict == Verdict::Pending ? palette().color(QPalette::Text) : VerdictColour(r.verdict));
  const QString detail = r.warning.isEmpty() ? VerdictText(r) : r.warning;
  item->setToolTip(0, r.path);
  item->setToolTip(1, detail);
  return item;
}

void MainWindow::ShowRecord(const ContainerRecord& record) {
  // A container verified again replaces its record in place, and ListRecord finds the same row, so
  // it is not listed twice.
  if (ContainerRecord* existing = FindRecord(record.path)) {
    *existing = record;
  } else {
    records_.push_back(record);
  }
  if (!record.documentPath.isEmpty()) documentNamed_ = true;
  QTreeWidgetItem* item = ListRecord(record);
  // Keeps the currentItemChanged handler from showing the row as well; the direct call below does
  // it, whether or not the list has the focus.
  selecting_ = true;
  lstFiles->setCurrentItem(item);
  selecting_ = false;
  lstFiles_ItemClick(item);
}

void MainWindow::ShowSignerBlock(const ContainerRecord* r) {
  const QString representative = r && !r->signerRepresentative.isEmpty()
                                     ? QStringLiteral("en representación: ") + r->signerRepresentative
                                     : QString();
  SetElidedText(lblNombre, r ? r->signerName : QString(), representative);
  // The label's text equals the full name when it was not shortened. A shortened name has used up
  // the line, so there is no room beside it for the representative.
  if (!representative.isEmpty() && lblNombre->text() == r->signerName) {
    // Beside the name, in the room the name leaves on its line.
    const int left = lblNombre->x() + lblNombre->fontMetrics().horizontalAdvance(lblNombre->text()) + 8;
    // right() is the last pixel inside the label, hence the added 1. For a label from 86 to 424
    // and a name 100 pixels wide, left is 194 and the width 231.
    lblRepresentante->setGeometry(left, lblNombre->y(), lblNombre->geometry().right() + 1 - left,
                                  lblNombre->height());
    SetElidedText(lblRepresentante, representative);
    lblRepresentante->show();
  } else {
    lblRepresentante->clear();
    lblRepresentante->hide();
  }
  SetElidedText(lblCIFNIF, r ? r->signerTaxId : QString());
  if (r)
    SetWarning(r->warning, VerdictColour(r->verdict));
  else
    lblWarning->clear();
  setWindowTitle(r ? QStringLiteral("Sorvani - ") + r->path : QStringLiteral("Sorvani"));
  const auto banner = r ? BannerFor(*r) : std::nullopt;
  // The banner's state is noted before it changes, so that the layout pass at the end runs just
  // when the banner appeared, went away or has a new text.
  const bool shown = !pctBanner->isHidden();
  const QString said = pctBanner->Text();
  if (banner) {
    pctBanner->Show(banner->text, VerdictColour(r->verdict), banner->retry);
  } else {
    pctBanner->hide();
  }
  // A longer reason may take another line: the panes below move down.
  if (shown != !pctBanner->isHidden() || (banner && said != banner->text)) ApplyLayout();
}

void MainWindow::HidePanes() {
  PDFViewer->hide();
  HTMLViewer->hide();
  tlbButtons->hide();
  // Forgotten along with the panes; otherwise choosing the same document again would count as
  // already loaded and the viewer would stay empty.
  loadedPath_.clear();
}

void MainWindow::UpdateViewerPanels() {
  // Asks whether a pane would show if pctViewer did, which gives the right answer even before the
  // window is on screen, as when CreateControls calls this.
  const bool pane = PDFViewer->isVisibleTo(pctViewer) || HTMLViewer->isVisibleTo(pctViewer);
  pctStart->setVisible(!pane && !Verifying());
}

void MainWindow::AddRecent(const QString& path) {
  // Stored as an absolute path, so that the entry still leads to the container when the program is
  // started from another folder.
  recent_ = AddRecentFile(QFileInfo(path).absoluteFilePath());
  pctStart->SetRecent(recent_);
}

void MainWindow::CloseSelectedContainer() {
  if (opening_ || selected_.isEmpty()) return;
  QTreeWidgetItem* item = ItemFor(selected_);
  const int row = item ? lstFiles->indexOfTopLevelItem(item) : -1;
  for (auto it = records_.begin(); it != records_.end(); ++it) {
    if (it->path == selected_) {
      records_.erase(it);
      // The erase has invalidated the iterator, so the loop must not go on.
      break;
    }
  }
  delete item;
  selected_.clear();
  HidePanes();
  pctViewer->Tag.clear();
  // The row after the closed one has moved up into its place, so the same number selects it.
  // Closing the last of three rows gives min(2, 1), the new last row; closing a lone row gives -1,
  // no item, and the signer block is emptied.
  if (QTreeWidgetItem* next = lstFiles->topLevelItem(std::min(row, lstFiles->topLevelItemCount() - 1))) {
    selecting_ = true;
    lstFiles->setCurrentItem(next);
    selecting_ = false;
    lstFiles_ItemClick(next);
  } else {
    ShowSignerBlock(nullptr);
  }
  UpdateViewerPanels();
}

void MainWindow::lstFiles_ItemClick(QTreeWidgetItem* item) {
  if (!item) return;
  // The list's selection is the container shown, however it was chosen.
  if (lstFiles->currentItem() != item) {
    selecting_ = true;
    lstFiles->setCurrentItem(item);
    selecting_ = false;
  }
  const QString key = item->data(0, kKeyRole).toString();
  // A row without a record leaves selected_ and the signer block as they were, though its document
  // is still handled below.
  if (const ContainerRecord* r = Record(key)) {
    selected_ = key;
    ShowSignerBlock(r);
  }
  const QString text = item->text(0);
  const QString tag = item->data(0, kTagRole).toString();
  try {
    PDFViewer->setShowToolbar(true);
    // Returns after the signer block has been refreshed, so a new verdict for the document on show
    // appears without loading it again.
    if (!tag.isEmpty() && loadedPath_ == tag) return;
    if (tag.isEmpty() || !QFileInfo::exists(tag)) {
      HidePanes();
      UpdateViewerPanels();
      return;
    }
    SetStatusText(QStringLiteral("Cargando ") + text + QStringLiteral("..."));
    desktop_.SetBusy(true);
    // Disabled for the length of the load, so that a click or key handled meanwhile cannot choose
    // another row or start a command halfway through. The normal end and the handler below both
    // enable it again; a new way out from here must do so too.
    setEnabled(false);
    desktop_.DoEvents();

    const qsizetype dot = tag.lastIndexOf(QLatin1Char('.'));
    // Compared in capitals, so acta.pdf and acta.PDF both give PDF. A path with no dot is taken
    // whole and matches neither type.
    const QString type = (dot < 0 ? tag : tag.mid(dot + 1)).toUpper();
    QWidget* pane = nullptr;
    if (type == QLatin1String("HTM") || type == QLatin1String("HTML")) {
      PDFViewer->hide();
      desktop_.DoEvents();
      // Throws when the engine cannot be loaded; that comes before the pane is shown, and the
      // handler below reports it.
      HTMLViewer->Navigate(tag);
      HTMLViewer->show();
      tlbButtons->show();
      pane = HTMLViewer;
    } else if (type == QLatin1String("PDF")) {
      HTMLViewer->hide();
      tlbButtons->show();
      desktop_.DoEvents();
      QString error;
      // Turns the pane's error text into an exception, so that both kinds of document share one
      // way back from a failure.
      if (!PDFViewer->LoadFile(tag, &error)) throw std::runtime_error(error.toStdString());
      PDFViewer->show();
      pane = PDFViewer;
    }
    pctViewer->Tag = text;
    // Not reached when loading throws, so choosing the failed document again makes a new attempt.
    loadedPath_ = tag;
    UpdateViewerPanels();
    setEnabled(true);
    desktop_.SetBusy(false);
    SetStatusText(QStringLiteral("Listo."));
    // Comes after the window is enabled again, because a disabled widget cannot take the focus.
    if (pane) pane->setFocus();
    desktop_.DoEvents();
  } catch (const std::exception& e) {
    // The pointer and the window come back before the message, so that the box takes input.
    setEnabled(true);
    desktop_.SetBusy(false);
    UpdateViewerPanels();
    desktop_.MessageBox(QStringLiteral("OpenFile\r\n") + QString::fromUtf8(e.what()), MsgButtons::Ok,
                        MsgIcon::Critical);
    SetStatusText(QStringLiteral("Listo."));
  }
}

}  // namespace sorvani
