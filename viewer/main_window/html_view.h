// What the HTML pane asks of the web engine. The engine lives in a module of its own
// (libsorvani_html.so) that the pane loads with the first HTML document, so that a viewer that
// only ever shows PDFs never pays for loading it.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QPrinter;
class QWidget;

namespace sorvani {

class HtmlView {
 public:
  virtual ~HtmlView() = default;
  // The view itself, a child of the pane's widget.
  virtual QWidget* Widget() = 0;
  // Shows the local HTML file; nothing outside its folder is reached.
  virtual void Navigate(const QString& path) = 0;
  virtual QString Title() const = 0;
  virtual QUrl Url() const = 0;
  // Requests refused so far.
  virtual int BlockedRequests() const = 0;
  // Prints the page; returns once the engine has finished.
  virtual void Print(QPrinter& printer) = 0;
};

// The module's entry point: a view inside `parent`; `loaded` is told each load's end.
using CreateHtmlView = HtmlView* (*)(QWidget* parent, std::function<void(bool)> loaded);
inline constexpr const char* kCreateHtmlView = "SorvaniCreateHtmlView";

}  // namespace sorvani
