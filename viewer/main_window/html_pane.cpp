#include "main_window/html_pane.h"

#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>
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

HtmlPane::HtmlPane(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  setAcceptDrops(false);
}

HtmlPane::~HtmlPane() {
  // The view and its page must go before the profile they run in.
  delete view_;
  delete page_;
}

void HtmlPane::StartEngine() {
  if (view_) return;
  // Off the record: nothing of a stranger's document is kept on disk.
  profile_ = new QWebEngineProfile(this);
  filter_ = new DocumentRequestFilter(this);
  page_ = new LockedPage(profile_, this);
  profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  profile_->setSpellCheckEnabled(false);
  page_->setUrlRequestInterceptor(filter_);
  view_ = new QWebEngineView(this);
  view_->setPage(page_);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  view_->setAcceptDrops(false);
  layout()->addWidget(view_);
  setFocusProxy(view_);
  connect(view_, &QWebEngineView::loadFinished, this, &HtmlPane::loadFinished);
}

QWebEngineView* HtmlPane::View() {
  StartEngine();
  return view_;
}

LockedPage* HtmlPane::Page() {
  StartEngine();
  return page_;
}

const DocumentRequestFilter& HtmlPane::Filter() {
  StartEngine();
  return *filter_;
}

QString HtmlPane::title() const {
  return view_ ? view_->title() : QString();
}

QUrl HtmlPane::url() const {
  return view_ ? view_->url() : QUrl();
}

void HtmlPane::Navigate(const QString& path) {
  StartEngine();
  const QFileInfo info(path);
  const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
  filter_->SetFolder(info.absolutePath());
  page_->ExpectLoad(url);
  view_->load(url);
}

}  // namespace sorvani
