#include "main_window/main_window.h"

namespace sorvani {

std::unique_ptr<MainWindow> Main(Desktop& desktop, std::function<QStringList()> commandLine) {
  const ErpLocation erp = ReadErpLocation();
  auto window = std::make_unique<MainWindow>(desktop);
  window->Erp() = erp;
  window->CommandLineSource = std::move(commandLine);
  window->show();
  // Ask for the activation too: the activation handler opens the first document, and some
  // desktops do not hand a new window the focus by themselves.
  window->activateWindow();
  desktop.DoEvents();
  return window;
}

}  // namespace sorvani
