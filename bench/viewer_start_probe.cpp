// The viewer's start on one container, as `sorvani CONTAINER` starts, ending with status 0 once
// the verified PDF is shown (1 otherwise). viewer_start_bench times it against `kaldoven verifica`.
//   viewer_start_probe CONTAINER [--web-engine]
// --web-engine starts the web engine with the window, as the viewer did before it started it
// only for the first HTML document.
#include <QApplication>
#include <QPdfDocument>
#include <QTimer>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "main_window/html_pane.h"
#include "main_window/main_window.h"
#include "main_window/pdf_pane.h"
#include "main_window/qt_desktop.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: viewer_start_probe CONTAINER [--web-engine]\n");
    return 2;
  }
  const bool eager = argc > 2 && std::strcmp(argv[2], "--web-engine") == 0;
  if (getuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  sorvani::QtDesktop desktop;
  const QString container = QString::fromLocal8Bit(argv[1]);
  QTimer poll;
  std::unique_ptr<sorvani::MainWindow> window;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    const sorvani::ContainerRecord* r = window ? window->SelectedRecord() : nullptr;
    if (!r || r->verdict == sorvani::Verdict::Pending || window->Verifying()) return;
    const bool shown = r->verdict == sorvani::Verdict::Valid && window->PDFViewer->isVisible() &&
                       window->PDFViewer->Document()->status() == QPdfDocument::Status::Ready;
    if (r->verdict != sorvani::Verdict::Valid) QCoreApplication::exit(1);
    if (!shown) return;
    // Ends the moment the document is up: what the viewer does after it (the journal's entry,
    // closing the window) is not what the user waits for.
    std::fflush(nullptr);
    std::_Exit(0);
  });
  poll.start(1);
  // The engine's start is the same whichever view asks for it first.
  sorvani::HtmlPane early;
  if (eager) early.StartEngine();
  window = sorvani::Main(desktop, [container] { return QStringList{container}; });
  return app.exec();
}
