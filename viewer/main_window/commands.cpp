// The toolbar's commands of frmMain: the click dispatch, the archive command, save a copy, print
// and the server settings.
#include <QEventLoop>
#include <QPainter>
#include <QPalette>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QTreeWidget>

#include <exception>
#include <filesystem>

#include "desktop.h"
#include "erp/archive_dialog.h"
#include "erp/database.h"
#include "erp/server_dialog.h"
#include "main_window/html_pane.h"
#include "main_window/main_window.h"
#include "main_window/pdf_pane.h"
#include "state.h"

namespace sorvani {
namespace {

// Pages are rendered at this resolution: the printer's own makes huge raster pages.
constexpr int kPrintDpi = 300;

// The colour the verification gives the warning when the signature could not be confirmed.
const QColor kNotConfirmed(200, 0, 0);

void RenderPdf(QPdfDocument& document, QPrinter& printer) {
  const int last = document.pageCount() - 1;
  int from = 0;
  int to = last;
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    from = printer.fromPage() - 1;
    to = std::min(last, printer.toPage() > 0 ? printer.toPage() - 1 : last);
  }
  QPainter painter;
  if (from > to || !painter.begin(&printer)) return;
  for (int page = from; page <= to; ++page) {
    if (page > from) printer.newPage();
    const QSizeF points = document.pagePointSize(page);
    const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
    const QSize image = (points * kPrintDpi / 72.0).toSize();
    QSize target = image.scaled(area.size(), Qt::KeepAspectRatio);
    // A page that fits is printed at its own size.
    if (image.width() <= area.width() && image.height() <= area.height()) target = image;
    const QImage rendered = document.render(page, image);
    painter.drawImage(QRect(QPoint(0, 0), target), rendered);
  }
  painter.end();
}

// The web engine prints asynchronously: waits here until it has finished.
void PrintHtml(HtmlPane& view, QPrinter& printer) {
  QEventLoop loop;
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
    // Straight to a PDF file: vector output, the text stays text.
    QObject::connect(&view, &QWebEngineView::pdfPrintingFinished, &loop, [&loop] { loop.quit(); });
    view.printToPdf(printer.outputFileName(), printer.pageLayout(), printer.pageRanges());
  } else {
    QObject::connect(&view, &QWebEngineView::printFinished, &loop, [&loop] { loop.quit(); });
    view.print(&printer);
  }
  loop.exec();
}

}  // namespace

void MainWindow::tlbButtons_ButtonClick(const QString& key) {
  if (key == QLatin1String("Save")) {
    GuardarERP();
  } else if (key == QLatin1String("SaveAs")) {
    SaveDocumentCopy();
  } else if (key == QLatin1String("Print")) {
    PrintDocument();
  } else if (key == QLatin1String("Settings")) {
    ShowServerDialog(this);
  }
}

void MainWindow::GuardarERP() {
  try {
    if (lblWarning->palette().color(QPalette::WindowText) == kNotConfirmed) {
      const MsgAnswer answer =
          desktop().MessageBox(lblWarning->text() + QStringLiteral("\r\n¿Desea guardarlo de todos modos?"),
                               MsgButtons::YesNo, MsgIcon::Question);
      if (answer != MsgAnswer::Yes) return;
    }
    ViewerState& state = State();
    if (state.ServerName.isEmpty() || state.DatabaseName.isEmpty()) {
      desktop().MessageBox(
          QStringLiteral("Para guardar el documento en Brenk ERP debe configurar el servidor y "
                         "la base de datos."),
          MsgButtons::Ok, MsgIcon::Information);
      ShowServerDialog(this);
    }
    if (state.ServerName.isEmpty() || state.DatabaseName.isEmpty() || !Connect()) return;
    ShowArchiveDialog(this);
    CloseErpConnection();
  } catch (const std::exception& e) {
    CloseErpConnection();
    desktop().MessageBox(QStringLiteral("GuardarERP\r\n") + QString::fromLocal8Bit(e.what()), MsgButtons::Ok,
                         MsgIcon::Critical);
  }
}

void MainWindow::SaveDocumentCopy() {
  // Every step is tried in turn; a failure is not reported.
  dlgFiles.DialogTitle = QStringLiteral("Guardar Archivo");
  dlgFiles.Filter = QStringLiteral("Documento (*.*)|*.*");
  dlgFiles.Flags = CommonDialog::kOverwritePrompt;
  const auto selected = lstFiles->selectedItems();
  if (!selected.isEmpty()) dlgFiles.FileName = selected.front()->text(0);
  const auto chosen = dlgFiles.ShowSave();
  if (!chosen || chosen->isEmpty()) return;
  namespace fs = std::filesystem;
  const fs::path source(State().DocumentFile.toStdU16String());
  const fs::path target(chosen->toStdU16String());
  std::error_code ec;
  if (fs::equivalent(source, target, ec)) return;
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
}

void MainWindow::PrintDocument() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setResolution(kPrintDpi);
  const bool pdf = PDFViewer->isVisible();
  if (PrintDialog) {
    if (!PrintDialog(printer)) return;
  } else {
    QPrintDialog dialog(&printer, this);
    if (!pdf) dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  if (pdf) {
    if (PDFViewer->Document()) RenderPdf(*PDFViewer->Document(), printer);
  } else {
    PrintHtml(*HTMLViewer, printer);
  }
}

}  // namespace sorvani
