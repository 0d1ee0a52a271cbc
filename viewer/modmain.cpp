#include "modmain.h"

#include <QPointer>

#include "desktop.h"
#include "mainwindow/frmmain.h"
#include "settings.h"
#include "state.h"

namespace sorvani {
namespace {

// The window lives until the process ends; if it is destroyed, the next use creates it again.
QPointer<FrmMain> mainForm;

}  // namespace

FrmMain& frmMain() {
  if (!mainForm) mainForm = new FrmMain();
  return *mainForm;
}

void Main() {
  State().ServerName = ReadIniValue(QStringLiteral("MAIN"), QStringLiteral("SERVER"));
  State().DatabaseName = ReadIniValue(QStringLiteral("MAIN"), QStringLiteral("DATABASE"));
  FrmMain& window = frmMain();
  window.show();
  // Ask for the activation too: the activation handler opens the first document, and some
  // desktops do not hand a new window the focus by themselves.
  window.activateWindow();
  desktop().DoEvents();
}

}  // namespace sorvani
