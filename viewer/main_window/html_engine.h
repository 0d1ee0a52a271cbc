// The web engine behind the HTML pane, locked down for documents that come from strangers: no
// JavaScript, no plugins, no request that leaves file: or data:, no file outside the document's
// folder, no navigation away from the document and no new windows. See docs/html-pane.md. It is
// built into a module of its own (libsorvani_html.so), loaded with the first HTML document.
#pragma once

#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <functional>

#include "main_window/html_view.h"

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

// The document's view on the locked page, in an off-the-record profile of its own, behind the
// request filter. What the pane asks of it is HtmlView.
class EngineView final : public HtmlView {
 public:
  EngineView(QWidget* parent, std::function<void(bool)> loaded);
  ~EngineView() override;
  QWidget* Widget() override;
  void Navigate(const QString& path) override;
  QString Title() const override;
  QUrl Url() const override;
  int BlockedRequests() const override { return filter_->Blocked(); }
  void Print(QPrinter& printer) override;

 private:
  QWebEngineProfile* profile_;
  DocumentRequestFilter* filter_;
  LockedPage* page_;
  QWebEngineView* view_;
};

// A profile for strangers' documents: nothing of them is kept on disk.
QWebEngineProfile* NewDocumentProfile(QObject* parent);

}  // namespace sorvani
