#include "app.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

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
  if (arguments.size() > 1 && QFileInfo(joined).isFile()) return {joined};
  for (const QString& argument : arguments) containers << QString(argument).remove(QLatin1Char('"'));
  return containers;
}

QString UserGuidePath() {
  return QFileInfo(QCoreApplication::applicationDirPath() +
                   QStringLiteral("/../share/doc/sorvani/user-guide.md"))
      .absoluteFilePath();
}

QLocale SpanishLocale() {
  return QLocale(QLocale::Spanish, QLocale::Spain);
}

bool UseSpanish(QCoreApplication& app) {
  QLocale::setDefault(SpanishLocale());
  const QStringList folders = {
      QCoreApplication::applicationDirPath() + QStringLiteral("/../share/sorvani/translations"),
      QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
  for (const QString& folder : folders) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_es"), folder)) {
      QCoreApplication::installTranslator(translator);
      return true;
    }
    delete translator;
  }
  return false;
}

bool HasF64Extension(const QString& path) {
  return path.right(3).toUpper() == QLatin1String("F64");
}

}  // namespace sorvani
