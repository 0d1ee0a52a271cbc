#include "mainwindow/frmmain.h"

namespace sorvani {

// Activation: picking and opening the container is added by the opening of documents; until then
// the window has nothing to do when it becomes active.
void FrmMain::Form_Activate() {}

}  // namespace sorvani
