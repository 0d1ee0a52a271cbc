#include <QAction>

#include <exception>
#include <optional>

#include "desktop.h"
#include "main_window/main_window.h"
#include "state.h"

namespace sorvani {
namespace {

// A failing step is skipped and the handler goes on with the next one.
template <class Step>
void Try(Step&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

}  // namespace

void MainWindow::Form_Activate() {
  // Letting events run below may deliver another activation; the one running covers it.
  if (activating_) return;
  activating_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{activating_};

  ViewerState& state = State();
  Try([] { desktop().DoEvents(); });
  Try([&] {
    if (state.ServerName.isEmpty() || state.DatabaseName.isEmpty()) {
      ToolbarEntry(5)->setVisible(false);
      ToolbarEntry(6)->setVisible(false);
    }
  });
  // A document has been decoded in this run already.
  if (!state.DocumentFile.isEmpty()) return;

  QString text;
  Try([&] { text = CommandLineSource ? CommandLineSource() : QString(); });
  if (text.isEmpty()) {
    Try([&] { SetStatusText(QStringLiteral("Seleccione un archivo F64 para visualizar.")); });
    for (;;) {
      bool shown = false;
      std::optional<QString> chosen;
      Try([&] {
        dlgFiles.DialogTitle = QStringLiteral("Abrir Archivo");
        dlgFiles.Filter = QStringLiteral("Documento de firma digital (*.f64)|*.f64");
        dlgFiles.Flags = 0;
        chosen = dlgFiles.ShowOpen();
        shown = true;
      });
      // A dialog that cannot be shown at all would otherwise be asked for again without end.
      if (!shown) return;
      if (!chosen) desktop().EndProcess(0);
      if (!chosen->isEmpty()) {
        text = *chosen;
        break;
      }
    }
  }
  Try([] { desktop().DoEvents(); });
  text.remove(QLatin1Char('"'));
  if (text.right(3).toUpper() != QLatin1String("F64")) {
    Try([] {
      desktop().MessageBox(QStringLiteral("Formato del archivo incorrecto, debe ser 'f64'."), MsgButtons::Ok,
                           MsgIcon::Information);
    });
    desktop().EndProcess(0);
  }
  state.ContainerFile = text;
  Try([this] { AnalyzeContainer(); });
}

}  // namespace sorvani
