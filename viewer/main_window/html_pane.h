// The HTML pane, locked down for documents that come from strangers: no JavaScript, no plugins,
// no request that leaves file: or data:, no file outside the document's folder, no navigation
// away from the document and no new windows. See docs/html-pane.md.
#pragma once

#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

class QWebEngineProfile;

namespace sorvani {

// Whether a request of a document loaded from `folder` (a local folder path) may go out.
bool IsAllowedRequest(const QUrl& url, const QString& folder);

class DocumentRequestFilter final : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void SetFolder(const QString& folder) { folder_ = folder; }
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
  int Blocked() const { return blocked_; }

 private:
  QString folder_;
  int blocked_ = 0;
};

class LockedPage final : public QWebEnginePage {
  Q_OBJECT
 public:
  LockedPage(QWebEngineProfile* profile, QObject* parent);
  // The one navigation that will be let through: the next main-frame load of `url`.
  void ExpectLoad(const QUrl& url) { expected_ = url; }
  // Public for tests: the navigation policy.
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

 protected:
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  QUrl expected_;
};

// The pane itself; the web engine behind it starts only when the first HTML document is shown
// (it costs a noticeable start-up that a PDF never needs).
class HtmlPane : public QWidget {
  Q_OBJECT
 public:
  explicit HtmlPane(QWidget* parent = nullptr);
  ~HtmlPane() override;

  // Shows the local HTML file.
  void Navigate(const QString& path);
  bool EngineStarted() const { return view_ != nullptr; }
  // The engine's view and page, started when asked for.
  QWebEngineView* View();
  LockedPage* Page();
  const DocumentRequestFilter& Filter();
  QString title() const;
  QUrl url() const;

 signals:
  void loadFinished(bool ok);

 private:
  void StartEngine();

  QWebEngineProfile* profile_ = nullptr;
  DocumentRequestFilter* filter_ = nullptr;
  LockedPage* page_ = nullptr;
  QWebEngineView* view_ = nullptr;
};

}  // namespace sorvani
