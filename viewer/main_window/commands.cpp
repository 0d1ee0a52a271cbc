// The main window's commands: the toolbar's click dispatch, the archive command, save a copy,
// print, the server settings, Abrir and the user guide.
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPalette>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTreeWidget>
#include <QUrl>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <fstream>
#include <vector>

#include "desktop.h"
#include "erp/archive_dialog.h"
#include "erp/archive_steps.h"
#include "erp/server_dialog.h"
#include "main_window/html_pane.h"
#include "main_window/main_window.h"
#include "main_window/pdf_pane.h"
#include "platform/os/files.h"
#include "print_spool.h"
#include "user_settings.h"

namespace sorvani {
namespace {

// Pages are rendered at this resolution: the printer's own makes huge raster pages.
constexpr int kPrintDpi = 300;

// Prints pages as images, the fallback when the PDF itself cannot be handed over. The print range
// counts from 1 and the document from 0: a range of 2 to 3 in a ten-page file becomes 1 to 2, and
// an end past the document is cut to its last page.
void RenderPdf(QPdfDocument& document, QPrinter& printer) {
  const int last = document.pageCount() - 1;
  int from = 0;
  int to = last;
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    from = printer.fromPage() - 1;
    to = std::min(last, printer.toPage() > 0 ? printer.toPage() - 1 : last);
  }
  QPainter painter;
  // An empty document has last = -1, and a range may start past the end; both leave from > to and
  // return before begin() starts a print job.
  if (from > to || !painter.begin(&printer)) return;
  for (int page = from; page <= to; ++page) {
    // begin() has opened the first page already, so a new one is started only between pages.
    if (page > from) printer.newPage();
    const QSizeF points = document.pagePointSize(page);
    const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
    // Page sizes are in points, 72 to the inch: A4, 595 x 842, becomes 2479 x 3508 pixels. In a
    // printable area of 2400 x 3400 it is shrunk to 2400 x 3396, keeping its proportions.
    const QSize image = (points * kPrintDpi / 72.0).toSize();
    QSize target = image.scaled(area.size(), Qt::KeepAspectRatio);
    // A page that fits is printed at its own size.
    if (image.width() <= area.width() && image.height() <= area.height()) target = image;
    const QImage rendered = document.render(page, image);
    painter.drawImage(QRect(QPoint(0, 0), target), rendered);
  }
  painter.end();
}

// A printed page of HTML keeps at least this margin on every side.
constexpr double kHtmlMarginMm = 15;

// Raises each margin below the minimum and keeps the larger ones: 5 mm becomes 15, 20 stays 20.
void EnsureMargins(QPrinter& printer) {
  QMarginsF m = printer.pageLayout().margins(QPageLayout::Millimeter);
  m = QMarginsF(std::max(m.left(), kHtmlMarginMm), std::max(m.top(), kHtmlMarginMm),
                std::max(m.right(), kHtmlMarginMm), std::max(m.bottom(), kHtmlMarginMm));
  printer.setPageMargins(m, QPageLayout::Millimeter);
}

// Saving or printing a document whose signature was not confirmed is asked first; No is the
// answer a slip of the Enter key gives.
bool ConfirmNotVerified(Desktop& desktop, const ContainerRecord* record, const QString& question) {
  // With no record there is no verdict to warn about, so the command goes on unasked.
  if (!record || record->verdict == Verdict::Valid) return true;
  const QString verdict = record->warning.isEmpty() ? VerdictText(*record) : record->warning;
  return desktop.MessageBox(QStringLiteral("La firma de este documento no se ha podido confirmar (") +
                                verdict + QStringLiteral(").\r\n") + question,
                            MsgButtons::YesNo, MsgIcon::Question, {}, MsgAnswer::No) == MsgAnswer::Yes;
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

// Archives the selected container in the ERP: a verdict other than Valid must be confirmed, then
// the server settings must be there, then the connection must succeed; if one of these fails, the
// command stops before the archive dialog opens.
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
                              MsgButtons::YesNo, MsgIcon::Question, {}, MsgAnswer::No);
      if (answer != MsgAnswer::Yes) return;
    }
    if (!erp_.Configured()) {
      desktop_.MessageBox(
          QStringLiteral("Para guardar el documento en Brenk ERP debe configurar el servidor y "
                         "la base de datos."),
          MsgButtons::Ok, MsgIcon::Information);
      ShowServerDialog(erp_, desktop_, this);
    }
    // Asked again because the dialog may have been closed with the settings still incomplete.
    if (!erp_.Configured()) return;
    ErpSession session;
    if (!Connect(session, erp_, desktop_)) return;
    // The tax id is passed on only if the record says the signer was shown; otherwise an empty
    // string goes in its place.
    ShowArchiveDialog(session, {record.path, record.signerShown ? record.signerTaxId : QString()}, desktop_,
                      this);
    session.connection.Close();
  } catch (const std::exception& e) {
    desktop_.MessageBox(QStringLiteral("GuardarERP\r\n") + QString::fromLocal8Bit(e.what()), MsgButtons::Ok,
                        MsgIcon::Critical);
  }
}

namespace {

// The copy is written beside the target and renamed over it once whole: a failed write (a full
// disk, say) leaves an older file of that name as it was.
// On failure `why` says what the system reported.
bool CopyReplacing(const std::filesystem::path& from, const std::filesystem::path& target,
                   std::error_code& why) {
  // Stream operations need not set errno, so EIO stands in when it is still 0 and `why` always
  // holds an error.
  const auto failed = [&why] {
    why = std::error_code(errno ? errno : EIO, std::generic_category());
    return false;
  };
  // Clears what an earlier call left, so that `failed` does not report an unrelated error.
  errno = 0;
  std::ifstream in(from, std::ios::binary);
  if (!in) return failed();
  platform::os::FileReplacement out(target, 0666, /*keepMode=*/true);
  if (!out.is_open()) return failed();
  std::vector<char> buffer(1 << 16);
  while (in) {
    // The last read usually comes up short and ends the loop, yet its bytes still count: 100000
    // bytes arrive as 65536 and then 34464.
    in.read(buffer.data(), std::streamsize(buffer.size()));
    if (in.gcount() > 0 && !out.Write(buffer.data(), size_t(in.gcount()))) return failed();
  }
  // A read error also ends the loop above; checking bad() before Commit() keeps a truncated copy
  // from replacing the target.
  if (in.bad() || !out.Commit()) return failed();
  return true;
}

}  // namespace

void MainWindow::SaveDocumentCopy() {
  if (!ConfirmNotVerified(desktop_, SelectedRecord(),
                          QStringLiteral("¿Desea guardar una copia de todos modos?")))
    return;
  dlgFiles.DialogTitle = QStringLiteral("Guardar Archivo");
  dlgFiles.Filter = QStringLiteral("Documento (*.*)|*.*");
  dlgFiles.Flags = CommonDialog::kOverwritePrompt;
  const auto selected = lstFiles->selectedItems();
  QString source;
  if (!selected.isEmpty()) {
    source = selected.front()->data(0, kTagRole).toString();
    // Proposed in the folder of the last copy, else in the container's own folder.
    QString folder = ReadSaveFolder();
    // A remembered folder that has since been removed is not proposed.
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
  // Choosing the document itself, even through a link, leaves nothing to copy. A target that does
  // not exist yet gives false instead of an exception, because `ec` is passed.
  if (fs::equivalent(from, target, ec)) return;
  if (CopyReplacing(from, target, ec)) {
    // Remembered only after a successful copy, so a folder that could not be written to is not
    // proposed next time.
    WriteSaveFolder(QFileInfo(*chosen).absolutePath());
  } else {
    ReportSaveFailure(*chosen, QString::fromLocal8Bit(ec.message().c_str()));
  }
}

// Shared by the copy and by printing to a PDF file; without a reason the line in parentheses is
// left out.
void MainWindow::ReportSaveFailure(const QString& target, const QString& reason) {
  desktop_.MessageBox(
      QStringLiteral("No se ha podido guardar el documento en\r\n") + target +
          (reason.isEmpty() ? QString() : QStringLiteral("\r\n(") + reason + u')') +
          QStringLiteral("\r\n\r\nCompruebe que la carpeta existe y que puede escribir en ella, "
                         "o guárdelo en otra carpeta o con otro nombre."),
      MsgButtons::Ok, MsgIcon::Exclamation);
}

void MainWindow::PrintDocument() {
  if (!ConfirmNotVerified(desktop_, SelectedRecord(), QStringLiteral("¿Desea imprimirlo de todos modos?")))
    return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setResolution(kPrintDpi);
  // Decides the whole path: a visible PDF pane prints through PrintPdf(), otherwise the HTML pane
  // prints itself.
  const bool pdf = PDFViewer->isVisible();
  if (!pdf) EnsureMargins(printer);
  // A PrintDialog that is set takes the place of Qt's own dialog; false from it cancels the
  // printing.
  if (PrintDialog) {
    if (!PrintDialog(printer)) return;
  } else {
    QPrintDialog dialog(&printer, this);
    if (!pdf) dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  if (pdf) {
    PrintPdf(printer);
  } else {
    // Applied a second time because the dialog can change the page layout.
    EnsureMargins(printer);
    HTMLViewer->Print(printer);
  }
}

// An empty `file` means the document on show, whose already loaded pages then serve for the image
// fallback.
void MainWindow::PrintPdf(QPrinter& printer, const QString& file) {
  const QString source = file.isEmpty() ? loadedPath_ : file;
  const bool range = printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0;
  // The document itself, not pictures of its pages: to a PDF file as it is, to a printer through
  // the print system. Pictures of the pages only when neither can take it.
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty() && !range) {
    QFile in(source);
    QSaveFile out(printer.outputFileName());
    // The conditions run left to right, so commit() is reached only after the full size was
    // written; without it QSaveFile leaves an existing file untouched.
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly) &&
        out.write(in.readAll()) == in.size() && out.commit()) {
      return;
    }
    ReportSaveFailure(printer.outputFileName(), out.errorString());
    return;
  }
  if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty()) {
    SpoolRequest job;
    job.printer = printer.printerName();
    job.file = source;
    job.title = QFileInfo(source).fileName();
    job.copies = printer.copyCount();
    if (range) {
      job.fromPage = printer.fromPage();
      job.toPage = printer.toPage();
    }
    job.duplex = printer.duplex() != QPrinter::DuplexNone;
    // A job the print system does not take falls through to the page images below.
    if (SpoolPdf(job, nullptr)) return;
  }
  if (file.isEmpty()) {
    if (PDFViewer->Document()) RenderPdf(*PDFViewer->Document(), printer);
    return;
  }
  QPdfDocument document;
  if (document.load(source) == QPdfDocument::Error::None) RenderPdf(document, printer);
}

void MainWindow::OpenCommand() {
  dlgFiles.DialogTitle = kOpenDialogTitle;
  dlgFiles.Filter = kOpenDialogFilter;
  // dlgFiles is shared with SaveDocumentCopy(), whose overwrite flag would otherwise still be set.
  dlgFiles.Flags = 0;
  const auto chosen = dlgFiles.ShowOpen(desktop_);
  if (!chosen || chosen->isEmpty()) return;
  OpenChecked({*chosen});
}

void MainWindow::ShowUserGuide() {
  const QString guide = UserGuidePath();
  // The message appears both when the guide file is missing and when the desktop reports that it
  // could not open it.
  if (QFileInfo(guide).isFile() && desktop_.OpenUrl(QUrl::fromLocalFile(guide))) return;
  desktop_.MessageBox(QStringLiteral("No se puede abrir la guía del usuario (%1).").arg(guide),
                      MsgButtons::Ok, MsgIcon::Information);
}

}  // namespace sorvani
