/*
 * Fetches the engine's factory function from its module at run time, keeps the one view it makes,
 * and passes navigation, queries and printing to that view.
 */
#include "main_window/html_pane.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QVBoxLayout>

#include <stdexcept>

namespace sorvani {

QString HtmlModulePath() {
  return QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/libsorvani_html.so"))
      .absoluteFilePath();
}

HtmlPane::HtmlPane(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  setAcceptDrops(false);
}

HtmlPane::~HtmlPane() = default;

void HtmlPane::StartEngine() {
  // With a view in place nothing is loaded again, so Navigate can call this each time.
  if (view_) return;
  module_.setFileName(HtmlModulePath());
  const auto create = reinterpret_cast<CreateHtmlView>(module_.resolve(kCreateHtmlView));
  if (!create) {
    throw std::runtime_error(
        QStringLiteral("No se puede cargar el visor HTML: %1").arg(module_.errorString()).toStdString());
  }
  // Assigned after the throw above, so a failed start leaves view_ null and the next call tries
  // again.
  view_.reset(create(this, [this](bool ok) { emit loadFinished(ok); }));
  layout()->addWidget(view_->Widget());
  // Focus given to the pane, as the main window does after a load, lands in the engine's widget.
  setFocusProxy(view_->Widget());
}

void HtmlPane::Navigate(const QString& path) {
  StartEngine();
  view_->Navigate(path);
}

QString HtmlPane::title() const {
  return view_ ? view_->Title() : QString();
}

QUrl HtmlPane::url() const {
  return view_ ? view_->Url() : QUrl();
}

int HtmlPane::BlockedRequests() const {
  return view_ ? view_->BlockedRequests() : 0;
}

void HtmlPane::Print(QPrinter& printer) {
  if (view_) view_->Print(printer);
}

}  // namespace sorvani
