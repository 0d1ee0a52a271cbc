#include "print_spool.h"

#include <QProcess>
#include <QStandardPaths>

namespace sorvani {

QStringList SpoolArguments(const SpoolRequest& r) {
  QStringList args{QStringLiteral("-d"), r.printer};
  if (!r.title.isEmpty()) args << QStringLiteral("-t") << r.title;
  if (r.copies > 1) args << QStringLiteral("-n") << QString::number(r.copies);
  if (r.fromPage > 0) {
    args << QStringLiteral("-P")
         << QStringLiteral("%1-%2").arg(r.fromPage).arg(r.toPage >= r.fromPage ? r.toPage : r.fromPage);
  }
  if (r.duplex) args << QStringLiteral("-o") << QStringLiteral("sides=two-sided-long-edge");
  // "--" so that a file name starting with "-" is never read as an option.
  args << QStringLiteral("--") << r.file;
  return args;
}

bool SpoolPdf(const SpoolRequest& request, QString* error) {
  const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
  if (lp.isEmpty()) {
    if (error) *error = QStringLiteral("No hay sistema de impresión (CUPS) en este equipo.");
    return false;
  }
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(lp, SpoolArguments(request));
  // Queuing a job is quick; a print system that does not answer in this time is taken as absent.
  if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished();
    }
    if (error) *error = QString::fromLocal8Bit(process.readAll()).trimmed();
    return false;
  }
  return true;
}

}  // namespace sorvani
