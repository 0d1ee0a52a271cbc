#include "main_window/html_engine.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPrinter>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

namespace sorvani {

bool IsAllowedRequest(const QUrl& url, const QString& folder) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("data")) return true;
  if (scheme != QLatin1String("file") || folder.isEmpty()) return false;
  if (!url.host().isEmpty()) return false;  // file://server/share reaches the network
  // Clean both sides so that ".." cannot climb out of the folder, and resolve links where the
  // files exist so that a link in the folder cannot point out of it.
  QString path = QDir::cleanPath(url.toLocalFile());
  QString base = QDir::cleanPath(folder);
  if (const QString real = QFileInfo(path).canonicalFilePath(); !real.isEmpty()) path = real;
  if (const QString real = QFileInfo(base).canonicalFilePath(); !real.isEmpty()) base = real;
  return path == base || path.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/'));
}

void DocumentRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (!IsAllowedRequest(info.requestUrl(), folder_)) {
    ++blocked_;
    info.block(true);
  }
}

LockedPage::LockedPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
  QWebEngineSettings* s = settings();
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
  s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
  s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
  s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
  s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
  s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
  s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
  s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
  s->setAttribute(QWebEngineSettings::TouchIconsEnabled, false);
  s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

bool LockedPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
  // Only the load the viewer asked for; a link, form, meta refresh or frame goes nowhere.
  if (!isMainFrame || expected_.isEmpty() || url != expected_) return false;
  expected_.clear();
  return true;
}

QWebEnginePage* LockedPage::createWindow(WebWindowType) {
  return nullptr;
}

QWebEngineProfile* NewDocumentProfile(QObject* parent) {
  // Off the record: no storage name, so nothing of a stranger's document is kept on disk.
  auto* profile = new QWebEngineProfile(parent);
  profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  profile->setSpellCheckEnabled(false);
  return profile;
}

EngineView::EngineView(QWidget* parent, std::function<void(bool)> loaded)
    : profile_(NewDocumentProfile(parent)),
      filter_(new DocumentRequestFilter(parent)),
      page_(new LockedPage(profile_, parent)),
      view_(new QWebEngineView(parent)) {
  page_->setUrlRequestInterceptor(filter_);
  view_->setPage(page_);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  view_->setAcceptDrops(false);
  QObject::connect(view_, &QWebEngineView::loadFinished, view_, [loaded = std::move(loaded)](bool ok) {
    if (loaded) loaded(ok);
  });
}

EngineView::~EngineView() {
  // The view and its page must go before the profile they run in.
  delete view_;
  delete page_;
  delete filter_;
  delete profile_;
}

QWidget* EngineView::Widget() {
  return view_;
}

void EngineView::Navigate(const QString& path) {
  const QFileInfo info(path);
  const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
  filter_->SetFolder(info.absolutePath());
  page_->ExpectLoad(url);
  view_->load(url);
}

QString EngineView::Title() const {
  return view_->title();
}

QUrl EngineView::Url() const {
  return view_->url();
}

void EngineView::Print(QPrinter& printer) {
  // The engine prints asynchronously: waits here until it has finished.
  QEventLoop loop;
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
    // Straight to a PDF file: vector output, the text stays text.
    QObject::connect(view_, &QWebEngineView::pdfPrintingFinished, &loop, [&loop] { loop.quit(); });
    view_->printToPdf(printer.outputFileName(), printer.pageLayout(), printer.pageRanges());
  } else {
    QObject::connect(view_, &QWebEngineView::printFinished, &loop, [&loop] { loop.quit(); });
    view_->print(&printer);
  }
  loop.exec();
}

}  // namespace sorvani

// The module's one entry point.
extern "C" __attribute__((visibility("default"))) sorvani::HtmlView* SorvaniCreateHtmlView(
    QWidget* parent, std::function<void(bool)> loaded) {
  return new sorvani::EngineView(parent, std::move(loaded));
}
