// Writes a PNG of the inbox window after a real run over a folder of mixed containers (valid ones
// of a company and of a person, a document changed after signing, an unreadable file, a copy):
//   sorvani_screenshot_inbox FOLDER   (screenshot-inbox.png)
// Run under a display (scripts/screenshot uses Xvfb). The component is registered in a private
// class registry and verifies against verifyd on loopback with the test PKI.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTableView>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "inbox/inbox_window.h"
#include "main_window/main_window.h"
#include "scripted_desktop.h"
#include "settings.h"
#include "test_support.h"
#include "viewer_sandbox.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sorvani_screenshot_inbox FOLDER\n");
    return 2;
  }
  if (getuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  namespace fs = std::filesystem;
  const testing_support::ViewerSandbox dir(KALDOVEN_MODULE);
  sorvani::WriteIniValue(QStringLiteral("INBOX"), QStringLiteral("JOBS"), QStringLiteral("2"));

  const fs::path folder = dir / "Facturas recibidas";
  fs::create_directories(folder);
  const std::string invoice = "%PDF-1.4 factura";
  const std::string company = testing_support::SignDocument(invoice, "entity");
  const std::string person = testing_support::SignDocument(invoice, "person");
  const std::string other = testing_support::SignDocument("otra factura", "person");
  for (int i = 0; i < 18; ++i) {
    const std::string name = "factura_2026-0" + std::to_string(140 + i);
    const fs::path path = folder / (name + ".f64");
    switch (i % 6) {
      case 0:
      case 3:
        testing_support::WriteTestContainer(path, name + ".pdf", invoice, company);
        break;
      case 1:
      case 4:
        testing_support::WriteTestContainer(path, name + ".pdf", invoice, person);
        break;
      case 2:
        testing_support::WriteTestContainer(path, name + ".pdf", invoice, other);
        break;
      default:
        testing_support::WriteFile(path, "descarga cortada de " + name);
        break;
    }
  }
  fs::copy_file(folder / "factura_2026-0140.f64", folder / "factura_2026-0140 (copia).f64");

  sorvani::testing::ScriptedDesktop desk;
  auto* main = new sorvani::MainWindow(desk);
  main->CommandLineSource = {};
  sorvani::inbox::InboxWindow* inbox = main->openFolder(QString::fromStdString(folder.string()));
  if (!inbox) return 1;
  QElapsedTimer t;
  t.start();
  while (inbox->Batch().Running() && t.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  if (inbox->Batch().Running()) return 1;
  inbox->Table()->selectRow(1);
  // The status line's last refresh and the repaint.
  t.restart();
  while (t.elapsed() < 500) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    usleep(20000);
  }
  const bool ok = inbox->grab().save(
      QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("screenshot-inbox.png")));
  delete main;
  return ok ? 0 : 1;
}
