#include "app.h"

#include <QPointer>

#include "desktop.h"
#include "main_window/main_window.h"
#include "settings.h"
#include "state.h"

namespace sorvani {
namespace {

// The window lives until the process ends; if it is destroyed, the next use creates it again.
QPointer<MainWindow> mainForm;

}  // namespace

MainWindow& frmMain() {
  if (!mainForm) mainForm = new MainWindow();
  return *mainForm;
}

void Main() {
  State().ServerName = ReadIniValue(QStringLiteral("MAIN"), QStringLiteral("SERVER"));
  State().DatabaseName = ReadIniValue(QStringLiteral("MAIN"), QStringLiteral("DATABASE"));
  MainWindow& window = frmMain();
  window.show();
  // Ask for the activation too: the activation handler opens the first document, and some
  // desktops do not hand a new window the focus by themselves.
  window.activateWindow();
  desktop().DoEvents();
}

}  // namespace sorvani
