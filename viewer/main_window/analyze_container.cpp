/*
 * Analyses the container named in State() and shows the outcome in the window. GetEncriptedFile()
 * returns the display text; with a document file that text is interpreted into signer name, tax id
 * and a coloured warning, without one it is shown as it stands, in red. The busy state and status
 * text frame the run, and the first list entry is opened at the end.
 */
#include <QPalette>

#include "app.h"
#include "desktop.h"
#include "main_window/main_window.h"
#include "state.h"
#include "verification_client.h"

namespace sorvani {
namespace {

const QColor kValid(0, 180, 0);
const QColor kInvalid(200, 0, 0);

}  // namespace

void MainWindow::SetWarning(const QString& text, const QColor& colour) {
  lblWarning->setText(text);
  QPalette pal = lblWarning->palette();
  pal.setColor(QPalette::WindowText, colour);
  lblWarning->setPalette(pal);
}

void MainWindow::AnalyzeContainer() {
  ViewerState& state = State();
  desktop().SetBusy(true);
  lblWarning->clear();
  SetStatusText(QStringLiteral("Analizando ") + state.ContainerFile + QStringLiteral("..."));
  setWindowTitle(windowTitle() + QStringLiteral(" - ") + state.ContainerFile);
  desktop().DoEvents();
  pctViewer->SetPicture(imgQORA->pixmap());
  const QString display = GetEncriptedFile();
  pctViewer->SetPicture(QPixmap());

  if (!state.DocumentFile.isEmpty()) {
    AddFile(state.DocumentFile);
    if (!display.isEmpty()) {
      const SignerDisplay signer = InterpretDisplayText(display);
      lblNombre->setText(signer.name);
      lblCIFNIF->setText(signer.taxId);
      if (signer.failure) {
        SetWarning(signer.warning, kInvalid);
        desktop().MessageBox(display, MsgButtons::Ok, MsgIcon::Exclamation);
      } else {
        // The tax id reaches the shared state only when the text reports no failure.
        state.SignerNIF = signer.taxId;
        SetWarning(signer.warning, signer.valid ? kValid : kInvalid);
      }
    }
  } else if (!display.isEmpty()) {
    SetWarning(display, kInvalid);
  }

  if (lstFiles->topLevelItemCount() > 0) {
    QTreeWidgetItem* first = lstFiles->topLevelItem(0);
    lstFiles->setCurrentItem(first);
    // Selecting an item in code emits no itemClicked, so the handler is called directly.
    lstFiles_ItemClick(first);
  }
  SetStatusText(QStringLiteral("Listo."));
  desktop().SetBusy(false);
  desktop().DoEvents();
}

}  // namespace sorvani
