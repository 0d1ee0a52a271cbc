// Writes a PNG of the archive dialog after a search in sample data:
//   sorvani_screenshot_archive OUTPUT.png
// Run under a display (scripts/screenshot archive uses Xvfb). The database is a throwaway SQLite
// file with sample companies and entries; one entry already carries an attachment.
#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include "archive_support.h"
#include "erp/archive_dialog.h"
#include "erp/archive_steps.h"
#include "main_window/qt_desktop.h"
#include "settings.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sorvani_screenshot_archive OUTPUT.png\n");
    return 2;
  }
  QApplication app(argc, argv);
  sorvani::QtDesktop desk;

  erptest::TempDir dir;
  erptest::UsePrivateEnvironment(dir.path());
  erptest::TestDatabase db(sorvani::Dialect::Sqlite, dir.path());
  archivetest::LoadData(db);
  sorvani::ErpLocation location = db.Configure();
  location.server = QStringLiteral("local");
  sorvani::WriteIniValue(QStringLiteral("MAIN"), QStringLiteral("COMPANY"), QStringLiteral("1"));
  sorvani::WriteIniValue(QStringLiteral("MAIN"), QStringLiteral("EJERCICIO"), QStringLiteral("2026"));
  sorvani::ErpSession session;
  if (!sorvani::Connect(session, location, desk)) return 1;

  const QString container = QString::fromStdString((dir.path() / "factura.f64").string());
  auto* dialog = new sorvani::ArchiveDialog(session, {container, QStringLiteral("B00000000")}, desk);
  dialog->show();
  dialog->cmdBuscar_Click();
  dialog->FlexGrid->setCurrentCell(1, 0);
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 1000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    usleep(20000);
  }
  const bool ok = dialog->grab().save(QString::fromLocal8Bit(argv[1]));
  delete dialog;
  session.connection.Close();
  return ok ? 0 : 1;
}
