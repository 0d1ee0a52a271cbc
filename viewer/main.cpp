// The sorvani program: the application object, then the start-up routine.
#include <QApplication>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "erp/password.h"
#include "main_window/main_window.h"
#include "main_window/qt_desktop.h"

int main(int argc, char** argv) {
  // Stores the ERP login password in the keyring; needs no display.
  if (argc >= 2 && std::strcmp(argv[1], "--set-password") == 0) return sorvani::RunSetPassword(argc, argv);
  // The web engine refuses to run as root with its sandbox on; turn it off only then, and say so.
  if (getuid() == 0) {
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    std::fprintf(stderr, "sorvani: running as root, the web engine sandbox is turned off\n");
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  sorvani::QtDesktop desktop;
  const auto window = sorvani::Main(desktop);
  return app.exec();
}
