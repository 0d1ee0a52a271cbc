// Writes a PNG of the main window after a real run with two containers opened, one valid and one
// whose document was changed after signing:
//   sorvani_screenshot OUTPUT.png
// Run under a display (scripts/screenshot uses Xvfb). The component is registered in a private
// class registry and verifies against verifyd on loopback with the test PKI.
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include "main_window/main_window.h"
#include "scripted_desktop.h"
#include "test_support.h"
#include "viewer_sandbox.h"

namespace {

void WriteSampleInvoice(const QString& path, const QString& number, const QString& total) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(72);
  QPainter p(&writer);
  QFont title(QStringLiteral("Liberation Sans"), 22, QFont::Bold);
  QFont body(QStringLiteral("Liberation Sans"), 11);
  p.setFont(title);
  p.drawText(50, 70, QStringLiteral("FACTURA ") + number);
  p.setFont(body);
  const char* lines[] = {"Suministros Ejemplo S.L. - CIF B00000000", "Calle Mayor 1, 28000 Madrid", "",
                         "Cliente: Empresa Receptora S.A.", "Fecha: 16/12/2026"};
  int y = 110;
  for (const char* l : lines) {
    p.drawText(50, y, QString::fromUtf8(l));
    y += 18;
  }
  y += 20;
  p.drawLine(50, y, 545, y);
  y += 20;
  const char* items[][2] = {{"Papel A4, 80 g (cajas)", "120,00"},
                            {"Tóner negro", "245,50"},
                            {"Servicio de mantenimiento", "90,00"}};
  for (const auto& it : items) {
    p.drawText(50, y, QString::fromUtf8(it[0]));
    p.drawText(QRect(400, y - 14, 145, 18), Qt::AlignRight, QString::fromUtf8(it[1]));
    y += 20;
  }
  p.drawLine(50, y, 545, y);
  y += 24;
  p.setFont(QFont(QStringLiteral("Liberation Sans"), 12, QFont::Bold));
  p.drawText(QRect(300, y - 16, 245, 20), Qt::AlignRight,
             QStringLiteral("Total: ") + total + QStringLiteral(" EUR"));
}

std::string Bytes(const QString& path) {
  return testing_support::ReadFile(path.toStdString());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sorvani_screenshot OUTPUT.png\n");
    return 2;
  }
  if (getuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  namespace fs = std::filesystem;
  const testing_support::ViewerSandbox dir(KALDOVEN_MODULE);

  // One invoice as signed; another whose total was changed after it was signed.
  const QString signedPdf = QString::fromStdString((dir / "a.pdf").string());
  const QString changedPdf = QString::fromStdString((dir / "b.pdf").string());
  WriteSampleInvoice(signedPdf, QStringLiteral("2026/0142"), QStringLiteral("551,26"));
  const std::string invoice = Bytes(signedPdf);
  WriteSampleInvoice(changedPdf, QStringLiteral("2026/0150"), QStringLiteral("300,00"));
  const std::string original = Bytes(changedPdf);
  WriteSampleInvoice(changedPdf, QStringLiteral("2026/0150"), QStringLiteral("3.000,00"));
  const fs::path valid = dir / "factura_2026-0142.f64";
  const fs::path changed = dir / "factura_2026-0150.f64";
  testing_support::WriteTestContainer(valid, "factura_2026-0142.pdf", invoice,
                                      testing_support::SignDocument(invoice, "person"));
  testing_support::WriteTestContainer(changed, "factura_2026-0150.pdf", Bytes(changedPdf),
                                      testing_support::SignDocument(original, "person"));

  // The failed one's box is answered at once; the window is what is drawn.
  sorvani::testing::ScriptedDesktop desk;
  auto* w = new sorvani::MainWindow(desk);
  w->CommandLineSource = {};
  w->show();
  w->openContainers({QString::fromStdString(valid.string()), QString::fromStdString(changed.string())});
  if (w->Records().size() != 2) return 1;
  w->lstFiles_ItemClick(w->lstFiles->topLevelItem(0));

  // The PDF view renders asynchronously: let it run a little before the grab.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 2500) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    usleep(20000);
  }
  const bool ok = w->grab().save(QString::fromLocal8Bit(argv[1]));
  delete w;
  return ok ? 0 : 1;
}
