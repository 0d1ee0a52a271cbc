/*
 * Turns the settings, the command line and the program's folder into plain values for the viewer's
 * start-up, keeping no state between calls.
 */
#include "app.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "settings.h"

namespace sorvani {

ErpLocation ReadErpLocation() {
  return {ReadIniValue(QStringLiteral("MAIN"), QStringLiteral("SERVER")),
          ReadIniValue(QStringLiteral("MAIN"), QStringLiteral("DATABASE"))};
}

QStringList CommandLineArguments() {
  QStringList arguments = QCoreApplication::arguments();
  if (!arguments.isEmpty()) arguments.removeFirst();  // the program itself
  return arguments;
}

QStringList ContainerArguments(const QStringList& arguments) {
  QStringList containers;
  const QString joined = QString(arguments.join(QLatin1Char(' '))).remove(QLatin1Char('"'));
  // An unquoted "my file.f64" arrives as "my" and "file.f64"; joined, it names a file on disk and
  // is returned alone.
  if (arguments.size() > 1 && QFileInfo(joined).isFile()) return {joined};
  for (const QString& argument : arguments) containers << QString(argument).remove(QLatin1Char('"'));
  return containers;
}

QString UserGuidePath() {
  return QFileInfo(QCoreApplication::applicationDirPath() +
                   QStringLiteral("/../share/doc/sorvani/user-guide.md"))
      .absoluteFilePath();
}

// right(3) returns the whole string when the path is shorter, so an empty path compares unequal.
bool HasF64Extension(const QString& path) {
  return path.right(3).toUpper() == QLatin1String("F64");
}

}  // namespace sorvani
