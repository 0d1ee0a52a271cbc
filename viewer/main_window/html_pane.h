// The HTML pane (HTMLViewer). The web engine behind it is loaded and started only when the first
// HTML document is shown: it costs a noticeable start-up that a PDF never needs.
#pragma once

#include <QLibrary>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

#include "main_window/html_view.h"

class QPrinter;

namespace sorvani {

class HtmlPane : public QWidget {
  Q_OBJECT
 public:
  explicit HtmlPane(QWidget* parent = nullptr);
  ~HtmlPane() override;

  // Shows the local HTML file; throws std::runtime_error when the engine cannot be loaded.
  void Navigate(const QString& path);
  bool EngineStarted() const { return view_ != nullptr; }
  // Loads and starts the engine now; it starts by itself with the first document.
  void StartEngine();
  QString title() const;
  QUrl url() const;
  int BlockedRequests() const;
  // Prints the page shown; nothing when no page has been.
  void Print(QPrinter& printer);

 signals:
  void loadFinished(bool ok);

 private:
  QLibrary module_;
  std::unique_ptr<HtmlView> view_;
};

// The engine's module, in the library folder beside the program's own.
QString HtmlModulePath();

}  // namespace sorvani
