#include "main_window/main_window.h"

namespace sorvani {

std::unique_ptr<MainWindow> Main(Desktop& desktop, std::function<QStringList()> commandLine) {
  // One invoice named on the command line is verified while the window is being built.
  std::unique_ptr<VerificationHeadStart> start;
  if (commandLine) start = BeginHeadStart(ContainerArguments(commandLine()));
  const ErpLocation erp = ReadErpLocation();
  auto window = std::make_unique<MainWindow>(desktop);
  window->AdoptHeadStart(std::move(start));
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
