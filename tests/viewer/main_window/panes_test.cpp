// The document list and the two panes: AddFile, the file icons, the item click, and the HTML
// pane's lock-down against a hostile document.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <gtest/gtest.h>

#include <memory>

#include "gui_test_main.h"
#include "main_window/file_icons.h"
#include "main_window/html_engine.h"
#include "main_window/html_pane.h"
#include "main_window/main_window.h"
#include "main_window/pdf_pane.h"
#include "scripted_desktop.h"

namespace sorvani {
namespace {

using testing::ScriptedDesktop;

// ASSERT_TRUE returns from the function it stands in, so a file that can't be opened ends this
// helper but not the calling test. The text is written as raw bytes, with no newline translation
// or encoding step.
void WriteText(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// Writes a PDF whose pages each carry their own number. The writer opens on its first page, so
// newPage() runs only before the second and later ones: three pages take two calls. The painter is
// declared after the writer and so is destroyed first, which finishes the document before its
// device goes away.
void WritePdf(const QString& path, int pages = 2) {
  QPdfWriter writer(path);
  // At 72 dots per inch a drawing unit is one point, so the text at 72, 72 starts an inch in and
  // an inch down.
  writer.setResolution(72);
  QPainter p(&writer);
  for (int i = 0; i < pages; ++i) {
    if (i > 0) writer.newPage();
    p.drawText(72, 72, QStringLiteral("Factura página %1").arg(i + 1));
  }
}

// Each test gets a fresh desktop, folder and window. The window holds a reference to the desktop,
// so the desktop is declared first and outlives it, and the folder with the opened documents also
// goes after the window.
class PanesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    window.CommandLineSource = {};  // opens nothing by itself
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Keyboard focus exists only in the active window, so the focus checks below would fail in a
    // window that is merely exposed.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // The focus may rest on the pane or on a widget inside it, and both count. The null check comes
  // first because no widget at all may have the focus.
  bool HasFocus(QWidget* pane) const {
    QWidget* f = QApplication::focusWidget();
    return f && (f == pane || pane->isAncestorOf(f));
  }
  QString Path(const QString& name) const { return dir.filePath(name); }
  // Gives null while the list is empty, so tests use it only once a document has been added.
  QTreeWidgetItem* Item() const { return window.lstFiles->topLevelItem(0); }
  // Asks whether the widget would show if the window did, so the window's own state doesn't
  // matter. A hidden parent in between, such as the viewer panel, still makes the answer false.
  bool Shown(QWidget* w) const { return w->isVisibleTo(&window); }
  // Lists the document and clicks its item.
  void Open(const QString& path) {
    ASSERT_TRUE(window.AddFile(path));
    // Calls the click handler directly, with no mouse event, so everything the handler does at
    // once is finished when Open returns.
    window.lstFiles_ItemClick(Item());
  }

  ScriptedDesktop desk;
  QTemporaryDir dir;
  MainWindow window{desk};
};

TEST_F(PanesTest, AddFileListsOneItemKeyedFile) {
  const QString path = Path(QStringLiteral("factura.pdf"));
  WritePdf(path);
  EXPECT_TRUE(window.AddFile(path));
  ASSERT_EQ(window.lstFiles->topLevelItemCount(), 1);
  EXPECT_EQ(Item()->text(0), QStringLiteral("factura.pdf"));
  EXPECT_EQ(Item()->data(0, MainWindow::kKeyRole).toString(), QStringLiteral("FILE"));
  // The item's text is only the file name; the full path travels in the tag role.
  EXPECT_EQ(Item()->data(0, MainWindow::kTagRole).toString(), path);
  // Picture positions count from 1, where the blank page sits. Whether the desktop has an icon for
  // PDF files depends on the machine, so any valid position passes.
  EXPECT_GE(Item()->data(0, MainWindow::kIconRole).toInt(), 1);
  EXPECT_FALSE(Item()->icon(0).isNull());
  EXPECT_TRUE(desk.messages.empty());

  // A second item under the same key: the failure message, false, the first item stays.
  EXPECT_FALSE(window.AddFile(Path(QStringLiteral("otro.htm"))));
  ASSERT_EQ(desk.messages.size(), 1u);
  EXPECT_TRUE(desk.messages[0].text.startsWith(QStringLiteral("AddFileERROR\r\n")));
  // Longer than its heading, the message must also carry the reason for the failure.
  EXPECT_GT(desk.messages[0].text.size(), QStringLiteral("AddFileERROR\r\n").size());
  EXPECT_EQ(desk.messages[0].icon, MsgIcon::Critical);
  EXPECT_EQ(desk.messages[0].buttons, MsgButtons::Ok);
  EXPECT_TRUE(desk.messages[0].title.isEmpty());
  ASSERT_EQ(window.lstFiles->topLevelItemCount(), 1);
  EXPECT_EQ(Item()->text(0), QStringLiteral("factura.pdf"));
}

TEST_F(PanesTest, NameIsTheLastComponentOfEitherSeparator) {
  // The backslash is not a separator on every platform, so the name can't be left to the system's
  // own path rules. The file doesn't exist either: AddFile lists a path without needing the file.
  EXPECT_TRUE(window.AddFile(QStringLiteral("C:\\Docs\\Factura 1.xml")));
  EXPECT_EQ(Item()->text(0), QStringLiteral("Factura 1.xml"));
}

TEST_F(PanesTest, PdfOpensInThePdfPane) {
  const QString path = Path(QStringLiteral("factura.pdf"));
  WritePdf(path, 3);
  window.HTMLViewer->show();  // left from an earlier document
  Open(path);
  EXPECT_TRUE(Shown(window.PDFViewer));
  EXPECT_FALSE(Shown(window.HTMLViewer));
  EXPECT_TRUE(Shown(window.tlbButtons));
  EXPECT_TRUE(window.PDFViewer->ShowsToolbar());
  EXPECT_EQ(window.PDFViewer->Document()->pageCount(), 3);
  EXPECT_EQ(window.pctViewer->Tag, QStringLiteral("factura.pdf"));
  EXPECT_EQ(window.StatusText(), QStringLiteral("Listo."));
  EXPECT_TRUE(window.isEnabled());
  EXPECT_FALSE(desk.busy);
  // One change to busy and one back. A count of 2 together with busy being false shows that the
  // wait state was entered once and left once.
  EXPECT_EQ(desk.busyChanges, 2);
  EXPECT_TRUE(desk.messages.empty());
  EXPECT_TRUE(HasFocus(window.PDFViewer));
  // A PDF never needs the web engine: it has not been started.
  EXPECT_FALSE(window.HTMLViewer->EngineStarted());

  // Our page toolbar moves through the pages.
  window.PDFViewer->GoToPage(1);
  // Pages count from 0 here, while the label on the toolbar counts from 1.
  EXPECT_EQ(window.PDFViewer->CurrentPage(), 1);
  // A page past the end stops at the last one: with three pages, 99 becomes page 2, which the
  // label shows as 3 / 3.
  window.PDFViewer->GoToPage(99);
  EXPECT_EQ(window.PDFViewer->CurrentPage(), 2);
  auto* pageText = window.PDFViewer->findChild<QToolBar*>()->findChild<QLabel*>();
  ASSERT_NE(pageText, nullptr);
  EXPECT_EQ(pageText->text(), QStringLiteral("3 / 3"));
  window.PDFViewer->ZoomBy(2.0);
  // ZoomBy multiplies the current factor and leaves any fitting mode: 1.0 times 2.0 gives 2.0, and
  // then 2.0 times 0.5 is back at 1.0.
  EXPECT_EQ(window.PDFViewer->View()->zoomMode(), QPdfView::ZoomMode::Custom);
  EXPECT_DOUBLE_EQ(window.PDFViewer->View()->zoomFactor(), 2.0);
  window.PDFViewer->ZoomBy(0.5);
  EXPECT_DOUBLE_EQ(window.PDFViewer->View()->zoomFactor(), 1.0);
  window.PDFViewer->FitWidth();
  EXPECT_EQ(window.PDFViewer->View()->zoomMode(), QPdfView::ZoomMode::FitToWidth);
}

TEST_F(PanesTest, SecondClickReloadsNothing) {
  const QString path = Path(QStringLiteral("factura.pdf"));
  WritePdf(path);
  Open(path);
  // A marker that a reload would overwrite with the usual ready text.
  window.SetStatusText(QStringLiteral("sin cambios"));
  // The first opening already changed the busy state, so the test compares against this count and
  // not against zero.
  const int busyChanges = desk.busyChanges;
  // Hidden by hand, so that only the second click can bring the toolbar back.
  window.PDFViewer->setShowToolbar(false);
  window.lstFiles_ItemClick(Item());
  EXPECT_EQ(window.StatusText(), QStringLiteral("sin cambios"));
  EXPECT_EQ(desk.busyChanges, busyChanges);
  // Step 1 still runs before the check.
  EXPECT_TRUE(window.PDFViewer->ShowsToolbar());
}

// Each name gets its own window because a window takes just one listed file: a second AddFile on
// the same one would fail on the duplicate key.
TEST_F(PanesTest, HtmlOpensInTheHtmlPaneWhateverTheCase) {
  for (const QString& name : {QStringLiteral("factura.htm"), QStringLiteral("FACTURA.HTML")}) {
    MainWindow w(desk);
    w.CommandLineSource = {};
    w.show();
    w.activateWindow();
    // The fixture's window was active until now; focus can only be checked once this one has taken
    // over.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const QString path = Path(name);
    WriteText(path, "<html><head><title>Factura</title></head><body><p>Total 10,00</p></body></html>");
    w.PDFViewer->show();
    // Set up before the click, so that a load finishing early is still recorded.
    QSignalSpy loaded(w.HTMLViewer, &HtmlPane::loadFinished);
    ASSERT_TRUE(w.AddFile(path));
    w.lstFiles_ItemClick(w.lstFiles->topLevelItem(0));
    EXPECT_TRUE(w.HTMLViewer->isVisibleTo(&w)) << name.toStdString();
    EXPECT_FALSE(w.PDFViewer->isVisibleTo(&w)) << name.toStdString();
    EXPECT_TRUE(w.tlbButtons->isVisibleTo(&w)) << name.toStdString();
    // Checked before waiting for the load: the click alone must leave the panes, the status and
    // the focus like this.
    EXPECT_EQ(w.pctViewer->Tag, name);
    EXPECT_EQ(w.StatusText(), QStringLiteral("Listo."));
    QWidget* f = QApplication::focusWidget();
    EXPECT_TRUE(f && (f == w.HTMLViewer || w.HTMLViewer->isAncestorOf(f))) << name.toStdString();
    // wait() notices only a signal that arrives while it runs; the count accepts one that came
    // earlier.
    ASSERT_TRUE(loaded.wait(60000) || loaded.count() > 0) << name.toStdString();
    // The signal's argument tells whether the load succeeded, so its arrival alone is not enough.
    EXPECT_TRUE(loaded.last().at(0).toBool());
    EXPECT_EQ(w.HTMLViewer->title(), QStringLiteral("Factura"));
  }
}

TEST_F(PanesTest, OtherTypesAreListedButShowNoPane) {
  const QString path = Path(QStringLiteral("factura.xml"));
  WriteText(path, "<factura/>");
  Open(path);
  EXPECT_FALSE(Shown(window.PDFViewer));
  EXPECT_FALSE(Shown(window.HTMLViewer));
  EXPECT_FALSE(Shown(window.tlbButtons));
  EXPECT_EQ(window.StatusText(), QStringLiteral("Listo."));
  // The click counts as handled even though no pane opens: the tag takes the new name and the
  // status returns to ready.
  EXPECT_EQ(window.pctViewer->Tag, QStringLiteral("factura.xml"));
  EXPECT_FALSE(desk.busy);
  EXPECT_FALSE(HasFocus(window.PDFViewer));
  EXPECT_FALSE(HasFocus(window.HTMLViewer));
}

TEST_F(PanesTest, MissingFileHidesThePanes) {
  // Leaves the window as if an earlier document were open, with values the click could visibly
  // change.
  window.PDFViewer->show();
  window.HTMLViewer->show();
  window.tlbButtons->show();
  window.SetStatusText(QStringLiteral("antes"));
  window.pctViewer->Tag = QStringLiteral("anterior.pdf");
  // The file was never written. AddFile still accepts it, so it is the click that finds it
  // missing: it hides the panes but leaves the tag and status alone and shows no message.
  Open(Path(QStringLiteral("borrado.pdf")));
  EXPECT_FALSE(Shown(window.PDFViewer));
  EXPECT_FALSE(Shown(window.HTMLViewer));
  EXPECT_FALSE(Shown(window.tlbButtons));
  EXPECT_EQ(window.pctViewer->Tag, QStringLiteral("anterior.pdf"));
  EXPECT_EQ(window.StatusText(), QStringLiteral("antes"));
  EXPECT_TRUE(desk.messages.empty());
}

TEST_F(PanesTest, BrokenPdfReportsOpenFileAndRecovers) {
  const QString path = Path(QStringLiteral("roto.pdf"));
  // The extension picks the PDF pane, so the fault comes to light only when the content is loaded.
  WriteText(path, "esto no es un PDF");
  Open(path);
  ASSERT_EQ(desk.messages.size(), 1u);
  EXPECT_TRUE(desk.messages[0].text.startsWith(QStringLiteral("OpenFile\r\n")));
  EXPECT_EQ(desk.messages[0].icon, MsgIcon::Critical);
  // The failure comes after the window was made busy, so the error path must also enable it again,
  // or the user would be left with a dead window.
  EXPECT_TRUE(window.isEnabled());
  EXPECT_FALSE(desk.busy);
  EXPECT_EQ(window.StatusText(), QStringLiteral("Listo."));
  // Emptied, so the panel doesn't claim to show a document that never loaded.
  EXPECT_TRUE(window.pctViewer->Tag.isEmpty());
  EXPECT_FALSE(Shown(window.PDFViewer));
}

TEST(FileIconTest, TypesAreKeyedByTheirLastThreeCharacters) {
  ImageList list;
  list.Add(QPixmap(16, 16));  // the blank page
  // Counts the desktop lookups, to tell a reused picture from one fetched again.
  int asked = 0;
  QPixmap red(32, 32);
  red.fill(Qt::red);
  const FileIconSource desktopIcon = [&](const QString&) {
    ++asked;
    return QIcon(red);
  };
  // First sight of a type adds its icon at position 2; the next file of that type reuses it.
  EXPECT_EQ(GetFileIcon(list, QStringLiteral("/tmp/a/factura.xml"), desktopIcon), 2);
  EXPECT_EQ(GetFileIcon(list, QStringLiteral("/tmp/b/otra.xml"), desktopIcon), 2);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(list.IndexOf(QStringLiteral("xml")), 2);
  // The desktop's icon is 32 pixels wide; the list stores it at its own size of 16.
  EXPECT_EQ(list.Picture(2).size(), QSize(16, 16));
  // Keys compare with case: PDF and pdf are different types to the list.
  EXPECT_EQ(GetFileIcon(list, QStringLiteral("x.pdf"), desktopIcon), 3);
  EXPECT_EQ(GetFileIcon(list, QStringLiteral("x.PDF"), desktopIcon), 4);
  // Executables carry their own icons: keyed by the full path.
  EXPECT_EQ(GetFileIcon(list, QStringLiteral("/opt/a/setup.exe"), desktopIcon), 5);
  EXPECT_EQ(GetFileIcon(list, QStringLiteral("/opt/b/setup.exe"), desktopIcon), 6);
  EXPECT_EQ(list.IndexOf(QStringLiteral("/opt/a/setup.exe")), 5);

  // No desktop icon: the blank page, nothing added. A failing lookup is skipped the same way.
  const FileIconSource none = [](const QString&) { return QIcon(); };
  // The exception must be caught inside GetFileIcon, since a missing picture is no reason to
  // refuse a document.
  const FileIconSource failing = [](const QString&) -> QIcon { throw std::runtime_error("shell"); };
  EXPECT_EQ(GetFileIcon(list, QStringLiteral("a.zzz"), none), 1);
  EXPECT_EQ(GetFileIcon(list, QStringLiteral("a.yyy"), failing), 1);
  // An executable without an icon gets 0, where other types fall back to the blank page at 1. The
  // upper-case extension takes the same path.
  EXPECT_EQ(GetFileIcon(list, QStringLiteral("b.EXE"), none), 0);
  // The blank page, one for xml, two for pdf and PDF, and two executables make six; the three
  // lookups without an icon added none.
  EXPECT_EQ(list.Count(), 6);
}

// A stranger's HTML that tries every way out it can think of.
QByteArray HostileHtml(quint16 port, const QString& outside) {
  QString html = QStringLiteral(R"(<!DOCTYPE html>
<html><head><title>hostil</title>
<meta http-equiv="refresh" content="0;url=http://127.0.0.1:PORT/refresh">
<link rel="stylesheet" href="http://127.0.0.1:PORT/style.css">
<link rel="prefetch" href="http://127.0.0.1:PORT/prefetch">
<script src="http://127.0.0.1:PORT/script.js"></script>
<script>document.title = 'script ran'; new Image().src = 'http://127.0.0.1:PORT/js';</script>
<style>body { background: url(http://127.0.0.1:PORT/bg.png); }
@import url(http://127.0.0.1:PORT/import.css);</style>
</head>
<body onload="document.title = 'onload ran'">
<img src="http://127.0.0.1:PORT/img.png">
<img src="OUTSIDE">
<iframe src="http://127.0.0.1:PORT/frame"></iframe>
<object data="http://127.0.0.1:PORT/object"></object>
<embed src="http://127.0.0.1:PORT/embed">
<video src="http://127.0.0.1:PORT/video" autoplay></video>
<form id="f" action="http://127.0.0.1:PORT/form" method="post"><input name="a" value="b" autofocus>
<input type="submit" value="Enviar"></form>
<a href="http://127.0.0.1:PORT/link">enlace</a>
<img src="local.png" alt="same folder">
</body></html>)");
  // The port goes in before the path, so a folder name that happened to contain the same letters
  // would not be altered.
  html.replace(QStringLiteral("PORT"), QString::number(port));
  html.replace(QStringLiteral("OUTSIDE"), QUrl::fromLocalFile(outside).toString());
  return html.toUtf8();
}

TEST_F(PanesTest, HostileHtmlReachesNothing) {
  QTcpServer listener;
  // Port 0 lets the system pick a free one, so parallel runs don't collide; the page is then built
  // with the port that was given.
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
  int connections = 0;
  QObject::connect(&listener, &QTcpServer::newConnection, [&] {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* s = listener.nextPendingConnection()) {
      ++connections;
      s->close();
    }
  });

  QTemporaryDir outsideDir;
  const QString outside = outsideDir.filePath(QStringLiteral("secreto.png"));
  // The picture really exists, so its absence from the page can't be put down to a missing file.
  QPixmap(8, 8).save(outside);
  QPixmap(8, 8).save(Path(QStringLiteral("local.png")));
  const QString path = Path(QStringLiteral("hostil.htm"));
  WriteText(path, HostileHtml(listener.serverPort(), outside));

  QSignalSpy loaded(window.HTMLViewer, &HtmlPane::loadFinished);
  Open(path);
  ASSERT_TRUE(loaded.wait(60000) || loaded.count() > 0);
  // Give a meta refresh, a late subresource or a form the time to try.
  QTest::qWait(3000);
  // Press Enter in the focused field: an implicit form submission.
  window.HTMLViewer->setFocus();
  // The web view hands its keyboard input to an inner widget, its focus proxy, so the key has to
  // be sent there to reach the page.
  QTest::keyClick(window.HTMLViewer->focusProxy() ? window.HTMLViewer->focusProxy() : window.HTMLViewer,
                  Qt::Key_Return);
  QTest::qWait(1500);

  // Counted at the socket, so any attempt shows up, whichever element of the page made it.
  EXPECT_EQ(connections, 0);
  EXPECT_EQ(window.HTMLViewer->title(), QStringLiteral("hostil"));  // no script ran
  EXPECT_EQ(window.HTMLViewer->url(), QUrl::fromLocalFile(path));   // still on the document
  EXPECT_GE(window.HTMLViewer->BlockedRequests(), 1);               // the file outside the folder

  // The navigation policy: nothing but the load the viewer asked for, once.
  QWebEngineProfile* profile = NewDocumentProfile(nullptr);
  auto page = std::make_unique<LockedPage>(profile, nullptr);
  // Grants a single navigation to this address. The first request uses it up, which is why the
  // reload of the very same file further down is refused.
  page->ExpectLoad(QUrl::fromLocalFile(path));
  EXPECT_TRUE(
      page->acceptNavigationRequest(QUrl::fromLocalFile(path), QWebEnginePage::NavigationTypeTyped, true));
  const QUrl out(QStringLiteral("http://127.0.0.1:%1/link").arg(listener.serverPort()));
  EXPECT_FALSE(page->acceptNavigationRequest(out, QWebEnginePage::NavigationTypeLinkClicked, true));
  EXPECT_FALSE(page->acceptNavigationRequest(out, QWebEnginePage::NavigationTypeFormSubmitted, true));
  EXPECT_FALSE(
      page->acceptNavigationRequest(QUrl::fromLocalFile(path), QWebEnginePage::NavigationTypeReload, true));
  EXPECT_FALSE(page->acceptNavigationRequest(QUrl::fromLocalFile(path),
                                             QWebEnginePage::NavigationTypeRedirect, false));
  // A profile must outlive the pages that use it, so the page goes first.
  page.reset();
  delete profile;
}

TEST(HtmlPaneTest, RequestsStayInTheDocumentsFolder) {
  const QString folder = QStringLiteral("/tmp/doc");
  // The data address passes because it carries its own content. The path with two dots resolves to
  // /tmp/secret, and /tmp/docs shares only the first letters of the folder's name, so a plain
  // prefix comparison would be wrong. A file address naming a server is refused as well.
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"file:///tmp/doc/factura.htm", true},
      {"file:///tmp/doc/img/logo.png", true},
      {"data:image/png;base64,iVBORw0KGgo=", true},
      {"file:///tmp/doc/../secret", false},
      {"file:///tmp/docs/other.htm", false},
      {"file:///etc/passwd", false},
      {"file://server/share/x.png", false},
      {"http://127.0.0.1/x", false},
      {"https://example.com/x", false},
      {"ftp://example.com/x", false},
      {"ws://127.0.0.1/x", false},
      {"blob:null/1234", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAllowedRequest(QUrl(QString::fromUtf8(c.url)), folder), c.allowed) << c.url;
  }
  // With no folder set nothing is allowed, not even a local file.
  EXPECT_FALSE(IsAllowedRequest(QUrl(QStringLiteral("file:///tmp/doc/a.htm")), QString()));
}

TEST(HtmlPaneTest, LinksInTheFolderCannotPointOut) {
  QTemporaryDir doc, outside;
  ASSERT_TRUE(doc.isValid() && outside.isValid());
  // Both files exist, so the refusal below can only come from where the link leads.
  WriteText(outside.filePath(QStringLiteral("secreto.png")), "x");
  WriteText(doc.filePath(QStringLiteral("logo.png")), "x");
  ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("secreto.png")),
                          doc.filePath(QStringLiteral("enlace.png"))));
  EXPECT_TRUE(IsAllowedRequest(QUrl::fromLocalFile(doc.filePath(QStringLiteral("logo.png"))), doc.path()));
  // The link's own path lies in the folder, but its target decides.
  EXPECT_FALSE(IsAllowedRequest(QUrl::fromLocalFile(doc.filePath(QStringLiteral("enlace.png"))), doc.path()));
}

TEST(HtmlPaneTest, SettingsAreLockedDown) {
  // Created without a parent, so the test deletes it by hand. The inner block ends the page's life
  // before that.
  QWebEngineProfile* profile = NewDocumentProfile(nullptr);
  {
    LockedPage page(profile, nullptr);
    QWebEngineSettings* s = page.settings();
    EXPECT_FALSE(s->testAttribute(QWebEngineSettings::JavascriptEnabled));
    EXPECT_FALSE(s->testAttribute(QWebEngineSettings::PluginsEnabled));
    EXPECT_FALSE(s->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
    EXPECT_FALSE(s->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
    // An off-the-record profile keeps cookies and cache in memory, so opening a document leaves no
    // browsing data on disk.
    EXPECT_TRUE(page.profile()->isOffTheRecord());
  }
  delete profile;
}

}  // namespace
}  // namespace sorvani
