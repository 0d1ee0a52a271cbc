// The main window's commands: the toolbar's click dispatch, the archive command, save a copy,
// print, the server settings, Abrir and the user guide.
#include <QFileInfo>
#include <QPainter>
#include <QPalette>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QTreeWidget>
#include <QUrl>

#include <exception>
#include <filesystem>

#include "desktop.h"
#include "erp/archive_dialog.h"
#include "erp/archive_steps.h"
#include "erp/server_dialog.h"
#include "main_window/html_pane.h"
#include "main_window/main_window.h"
#include "main_window/pdf_pane.h"
#include "user_settings.h"

namespace sorvani {
namespace {

// Pages are rendered at this resolution: the printer's own makes huge raster pages.
constexpr int kPrintDpi = 300;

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

}  // namespace

void MainWindow::tlbButtons_ButtonClick(const QString& key) {
  if (key == QLatin1String("Save")) {
    GuardarERP();
  } else if (key == QLatin1String("SaveAs")) {
    SaveDocumentCopy();
  } else if (key == QLatin1String("Print")) {
    PrintDocument();
  } else if (key == QLatin1String("Settings")) {
    ShowServerDialog(erp_, desktop_, this);
  } else if (key == QLatin1String("Open")) {
    OpenCommand();
  }
}

void MainWindow::GuardarERP() {
  const ContainerRecord* shown = SelectedRecord();
  if (!shown) return;
  // What the command needs, taken now: the dialogs below let other events run.
  const ContainerRecord record = *shown;
  try {
    if (record.verdict != Verdict::Valid) {
      const QString verdict = record.warning.isEmpty() ? VerdictText(record) : record.warning;
      const MsgAnswer answer =
          desktop_.MessageBox(verdict + QStringLiteral("\r\n¿Desea guardarlo de todos modos?"),
                              MsgButtons::YesNo, MsgIcon::Question);
      if (answer != MsgAnswer::Yes) return;
    }
    if (!erp_.Configured()) {
      desktop_.MessageBox(
          QStringLiteral("Para guardar el documento en Brenk ERP debe configurar el servidor y "
                         "la base de datos."),
          MsgButtons::Ok, MsgIcon::Information);
      ShowServerDialog(erp_, desktop_, this);
    }
    if (!erp_.Configured()) return;
    ErpSession session;
    if (!Connect(session, erp_, desktop_)) return;
    ShowArchiveDialog(session, {record.path, record.signerShown ? record.signerTaxId : QString()}, desktop_,
                      this);
    session.connection.Close();
  } catch (const std::exception& e) {
    desktop_.MessageBox(QStringLiteral("GuardarERP\r\n") + QString::fromLocal8Bit(e.what()), MsgButtons::Ok,
                        MsgIcon::Critical);
  }
}

void MainWindow::SaveDocumentCopy() {
  // Every step is tried in turn; a failure is not reported.
  dlgFiles.DialogTitle = QStringLiteral("Guardar Archivo");
  dlgFiles.Filter = QStringLiteral("Documento (*.*)|*.*");
  dlgFiles.Flags = CommonDialog::kOverwritePrompt;
  const auto selected = lstFiles->selectedItems();
  QString source;
  if (!selected.isEmpty()) {
    source = selected.front()->data(0, kTagRole).toString();
    // Proposed in the folder of the last copy, else in the container's own folder.
    QString folder = ReadSaveFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
      const ContainerRecord* record = Record(selected.front()->data(0, kKeyRole).toString());
      folder = record ? QFileInfo(record->path).absolutePath() : QString();
    }
    const QString name = selected.front()->text(0);
    dlgFiles.FileName = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
  }
  const auto chosen = dlgFiles.ShowSave(desktop_);
  if (!chosen || chosen->isEmpty()) return;
  namespace fs = std::filesystem;
  const fs::path from(source.toStdU16String());
  const fs::path target(chosen->toStdU16String());
  std::error_code ec;
  if (fs::equivalent(from, target, ec)) return;
  if (fs::copy_file(from, target, fs::copy_options::overwrite_existing, ec)) {
    WriteSaveFolder(QFileInfo(*chosen).absolutePath());
  }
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
    HTMLViewer->Print(printer);
  }
}

void MainWindow::OpenCommand() {
  dlgFiles.DialogTitle = kOpenDialogTitle;
  dlgFiles.Filter = kOpenDialogFilter;
  dlgFiles.Flags = 0;
  const auto chosen = dlgFiles.ShowOpen(desktop_);
  if (!chosen || chosen->isEmpty()) return;
  OpenChecked({*chosen});
}

void MainWindow::ShowUserGuide() {
  const QString guide = UserGuidePath();
  if (QFileInfo(guide).isFile() && desktop_.OpenUrl(QUrl::fromLocalFile(guide))) return;
  desktop_.MessageBox(QStringLiteral("No se puede abrir la guía del usuario (%1).").arg(guide),
                      MsgButtons::Ok, MsgIcon::Information);
}

}  // namespace sorvani
