// modMain: start-up and the main window object.
#pragma once

namespace sorvani {

class FrmMain;

// Reads the server settings, creates and shows the main window, lets pending events run once.
void Main();

// The main window, created (and so loaded) on first use, then kept.
FrmMain& frmMain();

}  // namespace sorvani
