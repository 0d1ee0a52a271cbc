// The command-line text of the process, as the activation handler reads it.
#include <QCoreApplication>
#include <QStringList>

#include "app.h"

namespace sorvani {

QString CommandLine() {
  QStringList arguments = QCoreApplication::arguments();
  if (!arguments.isEmpty()) arguments.removeFirst();  // the program itself
  return arguments.join(QLatin1Char(' '));
}

}  // namespace sorvani
