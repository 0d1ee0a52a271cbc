// modMain: start-up and the main window object.
#pragma once

#include <QString>

namespace sorvani {

class MainWindow;

// Reads the server settings, creates and shows the main window, lets pending events run once.
void Main();

// The main window, created (and so loaded) on first use, then kept.
MainWindow& frmMain();

// Verifies ContainerFile with the signature component, which writes the decoded document to
// DocumentFile (set here, in the temporary folder, from the name the container carries). Returns
// the display text; empty after a failure, which it has already reported in a message box.
QString GetEncriptedFile();

// The process's command-line arguments as one text, joined by single blanks.
QString CommandLine();

}  // namespace sorvani
