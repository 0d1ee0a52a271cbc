// The main window: its controls, toolbar, look, layout on resize, and the start-up routine.
#include <QAction>
#include <QFontInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>

#include "gui_test_main.h"
#include "main_window/html_pane.h"
#include "main_window/main_window.h"
#include "main_window/pdf_pane.h"
#include "main_window/qt_desktop.h"
#include "scripted_desktop.h"
#include "user_settings.h"

// GoogleTest finds PrintTo through the namespace of the argument's type. These macros open the one
// QRect lives in, also when Qt is built inside its own, so a failed comparison prints x, y, width
// and height instead of raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << '{' << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << '}';
}
QT_END_NAMESPACE

namespace sorvani {
namespace {

using testing::ScriptedDesktop;

// The layout is kept in twips, 15 to a pixel at 96 dpi: 12990 x 9300 becomes 866 x 620. Position
// and size are divided separately, and integer division drops any remainder.
QRect Px(const TwipRect& r) {
  return {r.left / 15, r.top / 15, r.width / 15, r.height / 15};
}

// Holds only the desktop. Each test builds its own windows, which keep a reference to it and are
// gone before the fixture is.
class WindowTest : public ::testing::Test {
 protected:
  ScriptedDesktop desk;
};

TEST_F(WindowTest, ControlsCarryTheirNamesTextsAndLook) {
  MainWindow w(desk);
  w.CommandLineSource = {};  // opens nothing by itself
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Sorvani"));
  EXPECT_EQ(w.size(), QSize(866, 620));  // 12990 x 9300 twips
  EXPECT_FALSE(w.windowIcon().isNull());
  EXPECT_DOUBLE_EQ(w.font().pointSizeF(), 8.25);
  EXPECT_EQ(w.font().family(), QStringLiteral("Arial"));

  // Geometry is in pixels at the design size. The two fields for the signer and the warning start
  // empty, and the warning is bold like the captions.
  const struct {
    const char* name;
    QString text;
    bool bold;
    QRect geometry;
  } labels[] = {
      {"Label1", QStringLiteral("Firmado por:"), true, {8, 54, 77, 15}},
      {"Label2", QStringLiteral("CIF/NIF:"), true, {8, 72, 77, 15}},
      {"lblNombre", {}, false, {86, 54, 339, 15}},
      {"lblCIFNIF", {}, false, {86, 72, 339, 15}},
      {"lblWarning", {}, true, {8, 90, 429, 15}},
  };
  for (const auto& l : labels) {
    // Looks each label up by its object name, so that name has to match the table; other tests and
    // tools can find the controls the same way.
    auto* label = w.findChild<QLabel*>(QLatin1String(l.name));
    ASSERT_NE(label, nullptr) << l.name;
    EXPECT_EQ(label->text(), l.text) << l.name;
    EXPECT_EQ(label->font().bold(), l.bold) << l.name;
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), 8.25) << l.name;
    EXPECT_EQ(label->geometry(), l.geometry) << l.name;
  }
  EXPECT_EQ(w.lblWarning->palette().color(QPalette::WindowText), QColor(192, 0, 0));

  for (const char* name :
       {"pctTerminal", "stBar", "pctViewer", "tlbButtons", "PDFViewer", "HTMLViewer", "lstFiles", "imgQORA",
        "shpViewer", "shpFiles", "Shape1", "Line2", "Shape2", "shpShadow", "shpVShadow"}) {
    EXPECT_NE(w.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
  }
  // Hidden at start.
  for (QWidget* hidden :
       std::initializer_list<QWidget*>{w.pctTerminal, w.tlbButtons, w.PDFViewer, w.HTMLViewer, w.imgQORA}) {
    EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
  }
  // The toolbar and the panes live inside the viewer panel.
  EXPECT_EQ(w.tlbButtons->parentWidget(), w.pctViewer);
  EXPECT_EQ(w.PDFViewer->parentWidget(), w.pctViewer);
  EXPECT_EQ(w.HTMLViewer->parentWidget(), w.pctViewer);

  EXPECT_EQ(w.imgQORA->pixmap().size(), QSize(281, 116));
  EXPECT_EQ(w.pctTerminal->pixmap().size(), QSize(2000, 23));
  EXPECT_EQ(w.pctViewer->palette().color(QPalette::Window), QColor(255, 255, 255));
  EXPECT_EQ(w.Shape1->Colour(), SystemColour(16));
  EXPECT_EQ(w.Shape2->Colour(), SystemColour(22));
  EXPECT_EQ(w.Shape2->geometry(), QRect(3, 49, 443, 63));
  EXPECT_EQ(w.Line2->geometry().top(), 45);

  // One row per opened container: its document, and its verdict.
  EXPECT_EQ(w.lstFiles->headerItem()->text(0), QStringLiteral("Archivo adjunto"));
  EXPECT_EQ(w.lstFiles->headerItem()->text(1), QStringLiteral("Verificación"));
  EXPECT_EQ(w.lstFiles->columnCount(), 2);
  EXPECT_EQ(w.lstFiles->topLevelItemCount(), 0);
  EXPECT_EQ(w.imgFiles.Count(), 1);  // the blank page
  EXPECT_EQ(w.imgFiles.Picture(1).size(), QSize(16, 16));
  EXPECT_EQ(w.StatusText(), QString());
}

TEST_F(WindowTest, WindowedControlsLieAboveTheDrawnOnes) {
  MainWindow w(desk);
  w.CommandLineSource = {};  // opens nothing by itself
  // Qt stacks sibling widgets in the order of their parent's child list, the last one on top, so
  // comparing indexes compares what covers what.
  const QObjectList& kids = w.children();
  const auto at = [&](QWidget* c) { return kids.indexOf(c); };
  for (QWidget* drawn : std::initializer_list<QWidget*>{
           w.imgQORA, w.shpViewer, w.lblWarning, w.shpFiles, w.lblCIFNIF, w.Label2, w.lblNombre, w.Label1,
           w.Shape1, w.Line2, w.Shape2, w.shpShadow, w.shpVShadow}) {
    // The frames and labels must come earlier in the list, or they would be painted over the file
    // list, the panel or the status bar.
    for (QWidget* windowed : std::initializer_list<QWidget*>{w.lstFiles, w.pctViewer, w.stBar}) {
      EXPECT_LT(at(drawn), at(windowed)) << drawn->objectName().toStdString();
    }
  }
  // Frames lie above their light companions; inside the panel the toolbar is above both panes.
  EXPECT_LT(at(w.Shape2), at(w.Shape1));
  EXPECT_LT(at(w.shpShadow), at(w.shpFiles));
  EXPECT_LT(at(w.shpVShadow), at(w.shpViewer));
  // The panes and the toolbar have the panel as parent, so their order is found in its child list
  // and not in the window's.
  const QObjectList& inner = w.pctViewer->children();
  EXPECT_GT(inner.indexOf(w.tlbButtons), inner.indexOf(w.PDFViewer));
  EXPECT_GT(inner.indexOf(w.tlbButtons), inner.indexOf(w.HTMLViewer));
}

TEST_F(WindowTest, ToolbarFollowsTheButtonTable) {
  MainWindow w(desk);
  w.CommandLineSource = {};  // opens nothing by itself
  // A picture of 0 marks an entry without one. The sixth row is neither a separator nor a button
  // with a picture, and is checked again after the loop.
  const struct {
    const char* key;
    const char* tooltip;
    int picture;
    bool separator;
  } table[MainWindow::kEntryCount] = {
      {"Save", "Archivar en Brenk ERP", 4, false},
      {"SaveAs", "Guardar como...", 2, false},
      {"", "", 0, true},
      {"Print", "Imprimir Documento", 1, false},
      {"", "", 0, true},
      {"", "", 0, false},
      {"Settings", "Configurar Servidor y Base de Datos Brenk ERP", 3, false},
      {"Open", "Abrir documento de firma digital", 5, false},
  };
  ASSERT_EQ(w.tlbButtons->actions().size(), 8);
  // Entries count from 1 but the table from 0, so entry 4 is compared with table[3], the print
  // button.
  for (int i = 1; i <= 8; ++i) {
    const auto& row = table[i - 1];
    QAction* a = w.ToolbarEntry(i);
    ASSERT_EQ(a, w.tlbButtons->actions().at(i - 1)) << i;
    EXPECT_EQ(MainWindow::EntryKey(a), QString::fromUtf8(row.key)) << i;
    EXPECT_EQ(a->isSeparator(), row.separator) << i;
    EXPECT_TRUE(a->text().isEmpty()) << i;  // no captions
    if (row.picture) {
      EXPECT_EQ(a->toolTip(), QString::fromUtf8(row.tooltip)) << i;
      // Named for a screen reader, and reached with Tab.
      QWidget* button = w.tlbButtons->widgetForAction(a);
      EXPECT_EQ(button->accessibleName(), a->toolTip()) << i;
      EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << i;
      // Compared as images, so that equal pixels count even if the icon hands out its own copy of
      // the pixmap.
      EXPECT_EQ(a->icon().pixmap(16, 16).toImage(), w.imlButtons.Picture(row.picture).toImage()) << i;
    } else {
      EXPECT_TRUE(a->icon().isNull()) << i;
    }
  }
  EXPECT_FALSE(w.ToolbarEntry(6)->isVisible());  // the inert entry
  // Positions outside 1 to 8 give null instead of reading past the ends.
  EXPECT_EQ(w.ToolbarEntry(0), nullptr);
  EXPECT_EQ(w.ToolbarEntry(9), nullptr);
  EXPECT_EQ(w.imlButtons.Count(), 5);

  // A click reports the entry's key. (The commands it runs have their own tests: here they would
  // open their dialogs.)
  QObject::disconnect(&w, &MainWindow::ButtonClick, &w, &MainWindow::tlbButtons_ButtonClick);
  QStringList clicked;
  // Collects the keys in the order of the clicks; entries 4 and 7 must report Print and Settings.
  QObject::connect(&w, &MainWindow::ButtonClick, [&](const QString& key) { clicked << key; });
  w.ToolbarEntry(4)->trigger();
  w.ToolbarEntry(7)->trigger();
  EXPECT_EQ(clicked, (QStringList{QStringLiteral("Print"), QStringLiteral("Settings")}));

  // The shading tiles the toolbar's background.
  EXPECT_TRUE(w.tlbButtons->autoFillBackground());
  const QBrush brush = w.tlbButtons->palette().brush(QPalette::Window);
  // The texture has 23 rows but the toolbar is 22 pixels high, so its last row, 22, is never seen
  // and the bottom row on screen is row 21.
  EXPECT_EQ(brush.texture().size(), QSize(2000, 23));
  EXPECT_EQ(brush.texture().toImage().pixelColor(0, 0), QColor(250, 250, 250));
  EXPECT_EQ(brush.texture().toImage().pixelColor(0, 1), QColor(235, 235, 235));
  EXPECT_EQ(brush.texture().toImage().pixelColor(0, 22), QColor(204, 204, 204));
  EXPECT_EQ(w.tlbButtons->height(), 22);

  // What shows: the shading's rows, from near white at the top to grey at the bottom.
  w.show();
  // The toolbar starts hidden, so it is shown by hand before its picture is taken.
  w.tlbButtons->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QImage shot = w.tlbButtons->grab().toImage();
  // Close to the right edge, past the buttons, so that only the background is sampled.
  const int x = shot.width() - 3;
  EXPECT_EQ(shot.pixelColor(x, 0), QColor(250, 250, 250));
  EXPECT_EQ(shot.pixelColor(x, 1), QColor(235, 235, 235));
  EXPECT_EQ(shot.pixelColor(x, 21), QColor(205, 205, 205));
}

TEST_F(WindowTest, LayoutAtDesignSizeInPixels) {
  MainWindow w(desk);
  w.CommandLineSource = {};  // opens nothing by itself
  MainLayout expected = DesignLayout();
  // Runs the same pass on the design values and expects the window to have done likewise. 285 and
  // 330 twips are 19 and 22 pixels, the heights the status bar and the toolbar have below.
  LayoutPass(expected, 12990, 9300, 285, 330);
  EXPECT_EQ(w.Layout(), expected);
  EXPECT_EQ(w.shpFiles->geometry(), QRect(448, 48, 414, 63));
  EXPECT_EQ(w.shpShadow->geometry(), QRect(449, 49, 414, 63));
  EXPECT_EQ(w.lstFiles->geometry(), QRect(452, 56, 408, 51));
  EXPECT_EQ(w.shpViewer->geometry(), QRect(2, 114, 860, 485));
  EXPECT_EQ(w.pctViewer->geometry(), QRect(3, 115, 858, 483));
  EXPECT_EQ(w.tlbButtons->geometry(), QRect(0, 0, 859, 22));
  // The pane is larger than its panel and is clipped by it: it starts at -2 and ends at 860 in a
  // panel 858 wide. Its top, at 20, lies under the toolbar, which ends at 22.
  EXPECT_EQ(w.HTMLViewer->geometry(), QRect(-2, 20, 862, 465));
  // The PDF pane starts where the toolbar ends and fills the rest exactly: 22 + 461 = 483, the
  // panel's height.
  EXPECT_EQ(w.PDFViewer->geometry(), QRect(0, 22, 858, 461));
  EXPECT_EQ(w.stBar->geometry(), QRect(0, 601, 866, 19));
}

TEST_F(WindowTest, ResizeFollowsTheLayoutPass) {
  MainWindow w(desk);
  w.CommandLineSource = {};  // opens nothing by itself
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QRect signer = w.Label1->geometry();

  w.resize(1200, 800);
  // A resize of a visible window may take effect only after the window system answers, so the test
  // waits. The comparison that follows repeats the check to print the actual rectangle on failure.
  // The panel grows with the window: 334 wider gives 858 + 334 = 1192, 180 higher gives 483 + 180
  // = 663.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.pctViewer->geometry() == QRect(3, 115, 1192, 663); }));
  EXPECT_EQ(w.pctViewer->geometry(), QRect(3, 115, 1192, 663));
  // QRect's right() is the last pixel inside, so 1 is added to get the edge. The margin of 4 is
  // the one at design size: 866 - (448 + 414).
  EXPECT_EQ(w.shpFiles->geometry().right() + 1, 1200 - 4);
  // The status bar stays on the bottom edge with its height unchanged: 800 - 19 = 781.
  EXPECT_EQ(w.stBar->geometry(), QRect(0, 781, 1200, 19));
  EXPECT_EQ(w.Label1->geometry(), signer);

  // Narrow: the list keeps its width, the viewer area follows. (Below the window's own minimum
  // size, which is lifted here to reach the layout pass's limits.)
  w.setMinimumSize(0, 0);
  // Taken before narrowing, because the list must come out of it unchanged.
  const QRect list = w.lstFiles->geometry();
  w.resize(400, 800);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.pctViewer->width() == 400 - 8; }));
  EXPECT_EQ(w.pctViewer->width(), 400 - 8);
  EXPECT_EQ(w.lstFiles->geometry(), list);

  // Short: the viewer frame keeps its last geometry.
  const QRect frame = w.shpViewer->geometry();
  w.resize(400, 120);
  // The status bar still follows the window: 120 - 19 = 101. Waiting on it shows that the pass has
  // run, so the unchanged frame checked next is not just one that hasn't been updated yet.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.stBar->geometry().top() == 101; }));
  EXPECT_EQ(w.stBar->geometry().top(), 101);
  EXPECT_EQ(w.shpViewer->geometry(), frame);

  for (const MainLayout& l : {w.Layout()}) {
    // After all the resizing the panes must still match the stored layout, converted from twips.
    EXPECT_EQ(w.PDFViewer->geometry(), Px(l.PDFViewer));
    EXPECT_EQ(w.HTMLViewer->geometry(), Px(l.HTMLViewer));
  }
}

TEST_F(WindowTest, MinimizeAndRestoreKeepTheLayout) {
  MainWindow w(desk);
  w.CommandLineSource = {};  // opens nothing by itself
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const MainLayout before = w.Layout();
  w.showMinimized();
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.isMinimized(); }));
  // Minimising must not run the layout with a minimised window's size, or the values to restore
  // would be lost.
  EXPECT_EQ(w.Layout(), before);
  w.showNormal();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isMinimized(); }));
  EXPECT_EQ(w.Layout(), before);
  // The stored layout could be right while the widgets are not, so one real rectangle is checked
  // as well.
  EXPECT_EQ(w.pctViewer->geometry(), Px(before.pctViewer));
}

TEST_F(WindowTest, LoadCentresTheWindow) {
  MainWindow w(desk);
  w.CommandLineSource = {};  // opens nothing by itself
  const QRect screen = w.screen()->geometry();
  // The window is never shown here, so the constructor itself must do the centring. Two pixels of
  // tolerance allow for halves lost in rounding.
  EXPECT_NEAR(w.frameGeometry().center().x(), screen.center().x(), 2);
  EXPECT_NEAR(w.frameGeometry().center().y(), screen.center().y(), 2);
}

// Closed, it leaves its place in the settings file; the next window opens there. It never gets
// smaller than a usable size.
TEST_F(WindowTest, RemembersItsPlaceAndKeepsAUsableSize) {
  QTemporaryDir dir;
  // The variable is shared by the whole process, so its value is kept and set again at the end for
  // the tests that follow.
  const QByteArray before = qgetenv("SORVANI_INI");
  // Points the settings at a file in the temporary folder, so the user's own are neither read nor
  // written.
  setenv("SORVANI_INI", dir.filePath(QStringLiteral("Sorvex.INI")).toLocal8Bit().constData(), 1);
  {
    MainWindow w(desk);
    w.CommandLineSource = {};
    EXPECT_EQ(w.minimumSize(), QSize(640, 400));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.setGeometry(100, 120, 900, 700);
    w.resize(300, 200);  // below the minimum
    EXPECT_EQ(w.size(), QSize(640, 400));
    w.resize(900, 700);
    // The place has to settle before closing, since closing is what saves it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.geometry() == QRect(100, 120, 900, 700); }));
    w.close();
  }
  {
    MainWindow w(desk);
    // The saved place is applied while the window is being built, before any show().
    EXPECT_EQ(w.geometry(), QRect(100, 120, 900, 700));
    // A place no screen shows any more is forgotten: the window opens centred again.
    WriteWindowPlacement({QRect(9000, 9000, 900, 700), false});
  }
  MainWindow w(desk);
  const QRect screen = w.screen()->geometry();
  EXPECT_NEAR(w.frameGeometry().center().x(), screen.center().x(), 2);
  setenv("SORVANI_INI", before.constData(), 1);
}

// Tab reaches every toolbar button, and the one with the focus looks it.
TEST_F(WindowTest, KeyboardFocusShowsOnTheToolbar) {
  MainWindow w(desk);
  w.CommandLineSource = {};
  w.show();
  w.tlbButtons->show();
  // A widget reports having the focus only in the active window, so being exposed isn't enough
  // here.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QWidget* button = w.tlbButtons->widgetForAction(w.ToolbarEntry(2));
  // Taken before the focus is given, as the picture to differ from.
  const QImage plain = button->grab().toImage();
  // The reason matters: a style may mark the focus differently when it comes from the keyboard and
  // when it comes from a click.
  button->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(button->hasFocus());
  EXPECT_NE(button->grab().toImage(), plain);
}

TEST_F(WindowTest, MainReadsTheServerSettingsAndShowsTheWindow) {
  QTemporaryDir dir;
  const QByteArray ini = dir.filePath(QStringLiteral("Sorvex.INI")).toLocal8Bit();
  const QByteArray before = qgetenv("SORVANI_INI");
  setenv("SORVANI_INI", ini.constData(), 1);
  {
    // No settings file at all: the viewer starts with both names empty.
    const auto w = Main(desk, {});
    EXPECT_TRUE(w->Erp().server.isEmpty());
    EXPECT_TRUE(w->Erp().database.isEmpty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_GE(desk.doEventsCalls, 1);
  }
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before Main reads it. The file holds a single backslash, and it must be read back as it
  // stands, not as the start of an escape.
  std::ofstream(ini.constData()) << "[MAIN]\nSERVER=srv\\sql\nDATABASE=erp\n";
  {
    const auto w = Main(desk, {});
    EXPECT_EQ(w->Erp().server, QStringLiteral("srv\\sql"));
    EXPECT_EQ(w->Erp().database, QStringLiteral("erp"));
  }
  setenv("SORVANI_INI", before.constData(), 1);
}

TEST_F(WindowTest, FileDialogKeepsItsPropertiesBetweenUses) {
  CommonDialog dlg;
  dlg.DialogTitle = QStringLiteral("Guardar Archivo");
  dlg.Filter = QStringLiteral("Documento (*.*)|*.*");
  dlg.Flags = CommonDialog::kOverwritePrompt;
  dlg.FileName = QStringLiteral("factura.pdf");
  // The scripted answers are used in order: the first names a file, the second is empty and stands
  // for Cancel.
  desk.promptAnswers = {QStringLiteral("/tmp/copia.pdf"), std::nullopt};

  EXPECT_EQ(dlg.ShowSave(desk), QStringLiteral("/tmp/copia.pdf"));
  ASSERT_EQ(desk.prompts.size(), 1u);
  // Refers to an entry of the desktop's list, so it is read only before the next dialog adds
  // another and may move it.
  const FileDialogRequest& r = desk.prompts[0].request;
  EXPECT_EQ(desk.prompts[0].kind, ScriptedDesktop::Prompt::Kind::Save);
  EXPECT_EQ(r.title, QStringLiteral("Guardar Archivo"));
  EXPECT_EQ(r.filter, QStringLiteral("Documento (*.*)|*.*"));
  EXPECT_EQ(r.fileName, QStringLiteral("factura.pdf"));
  EXPECT_TRUE(r.confirmOverwrite);
  // The chosen path replaces the proposed name, and so becomes the proposal for the next use.
  EXPECT_EQ(dlg.FileName, QStringLiteral("/tmp/copia.pdf"));

  // Cancelled: reported as such, and the name from the last use stays proposed.
  dlg.Flags = 0;
  // The same object now opens instead of saving. With the flags cleared, the request no longer
  // asks to confirm overwriting.
  EXPECT_EQ(dlg.ShowOpen(desk), std::nullopt);
  ASSERT_EQ(desk.prompts.size(), 2u);
  EXPECT_EQ(desk.prompts[1].kind, ScriptedDesktop::Prompt::Kind::Open);
  EXPECT_EQ(desk.prompts[1].request.fileName, QStringLiteral("/tmp/copia.pdf"));
  EXPECT_FALSE(desk.prompts[1].request.confirmOverwrite);
  EXPECT_EQ(dlg.FileName, QStringLiteral("/tmp/copia.pdf"));
}

TEST(QtDesktopTest, FiltersBecomeQtNameFilters) {
  // A filter is a row of description and pattern pairs split by bars. A description that already
  // shows its pattern in brackets is taken as it is.
  EXPECT_EQ(QtNameFilters(QStringLiteral("Documento de firma digital (*.f64)|*.f64")),
            QStringList{QStringLiteral("Documento de firma digital (*.f64)")});
  // Here the descriptions lack their patterns, so these are added in brackets, and the semicolon
  // between two patterns becomes the space Qt expects: *.htm;*.html turns into (*.htm *.html).
  EXPECT_EQ(QtNameFilters(QStringLiteral("Documento|*.*|Páginas|*.htm;*.html")),
            (QStringList{QStringLiteral("Documento (*.*)"), QStringLiteral("Páginas (*.htm *.html)")}));
  EXPECT_TRUE(QtNameFilters(QString()).isEmpty());
}

TEST(ScriptedDesktopTest, EndProcessIsObservable) {
  ScriptedDesktop desk;
  try {
    // Called through the base interface, as the viewer does. The scripted version throws the exit
    // code instead of ending the process, so the test can go on and look at it.
    static_cast<Desktop&>(desk).EndProcess(3);
    // Reached only if the call comes back, which callers rely on never happening.
    FAIL() << "EndProcess returned";
  } catch (const testing::ProcessEnded& e) {
    EXPECT_EQ(e.exitCode, 3);
  }
}

}  // namespace
}  // namespace sorvani
