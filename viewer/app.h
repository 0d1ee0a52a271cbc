// The viewer's start-up without widgets: the ERP location read once at start, and the command
// line as a list of containers. The windows' half (creating and showing the main window) is
// main_window/start.cpp.
#pragma once

#include <QString>
#include <QStringList>

namespace sorvani {

// Where the ERP database lives: SERVER and DATABASE of section MAIN, read once at start and
// changed only by the server dialog, which writes them back.
struct ErpLocation {
  QString server;
  QString database;
  bool Configured() const { return !server.isEmpty() && !database.isEmpty(); }
};
ErpLocation ReadErpLocation();

// The process's arguments after the program's name.
QStringList CommandLineArguments();

// The containers the arguments name, each with its double quotes removed. Several arguments are
// several containers, unless the arguments joined by blanks name an existing file (a path with
// blanks that reached us unquoted), which is then the one container.
QStringList ContainerArguments(const QStringList& arguments);

// Whether the last three characters, in upper case, are "F64".
bool HasF64Extension(const QString& path);

// The user guide as installed beside the program (share/doc/sorvani/user-guide.md); the build tree
// holds a copy in the same place.
QString UserGuidePath();

inline const QString kBadExtensionMessage = QStringLiteral("Formato del archivo incorrecto, debe ser 'f64'.");
inline const QString kChooseContainerStatus = QStringLiteral("Seleccione un archivo F64 para visualizar.");
inline const QString kOpenDialogTitle = QStringLiteral("Abrir Archivo");
inline const QString kOpenDialogFilter = QStringLiteral("Documento de firma digital (*.f64)|*.f64");

}  // namespace sorvani
