#include "modmain.h"

#include "desktop.h"
#include "mainwindow/frmmain.h"
#include "settings.h"
#include "state.h"

namespace sorvani {
namespace {

// Owned by nobody: the window lives until the process ends.
FrmMain* mainForm = nullptr;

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
  desktop().DoEvents();
}

}  // namespace sorvani
