// Writes a PNG of the main window showing a sample invoice PDF:
//   sorvani_screenshot OUTPUT.png
// Run under a display (scripts/screenshot uses Xvfb). The document is listed and opened the way the
// verification does once it has decoded one; the signer labels carry sample texts.
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include "main_window/main_window.h"
#include "main_window/pdf_pane.h"
#include "main_window/qt_desktop.h"

namespace {

void WriteSampleInvoice(const QString& path) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(72);
  QPainter p(&writer);
  QFont title(QStringLiteral("Liberation Sans"), 22, QFont::Bold);
  QFont body(QStringLiteral("Liberation Sans"), 11);
  p.setFont(title);
  p.drawText(50, 70, QStringLiteral("FACTURA 2026/0142"));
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
  p.drawText(QRect(300, y - 16, 245, 20), Qt::AlignRight, QStringLiteral("Total: 551,26 EUR"));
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
  sorvani::QtDesktop desk;

  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("factura.pdf"));
  WriteSampleInvoice(pdf);
  auto* w = new sorvani::MainWindow(desk);
  w->CommandLineSource = {};
  w->show();
  sorvani::ContainerRecord record;
  record.path = dir.filePath(QStringLiteral("factura.f64"));
  record.documentPath = pdf;
  record.verdict = sorvani::Verdict::Valid;
  record.signerName = QStringLiteral("NOMBRE EJEMPLO EJEMPLO, ANA - NIF 00000000T");
  record.signerTaxId = QStringLiteral("00000000T");
  record.warning = QStringLiteral("Firma verificada.");
  w->ShowRecord(record);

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
