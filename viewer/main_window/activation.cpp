// The command-line start: at each activation until a container has named its document, the
// command line's containers are opened, or one is asked for; a cancelled question or a name not
// ending in "F64" ends the process there.
#include <QAction>

#include <exception>
#include <optional>

#include "main_window/main_window.h"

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

  Try([this] { desktop_.DoEvents(); });
  Try([&] {
    if (!erp_.Configured()) {
      ToolbarEntry(5)->setVisible(false);
      ToolbarEntry(6)->setVisible(false);
    }
  });
  // A container has named its document in this run already, or the window starts nothing itself.
  if (documentNamed_ || !CommandLineSource) return;

  QStringList arguments;
  Try([&] { arguments = CommandLineSource(); });
  QStringList containers;
  if (arguments.join(QLatin1Char(' ')).isEmpty()) {
    Try([&] { SetStatusText(kChooseContainerStatus); });
    for (;;) {
      bool shown = false;
      std::optional<QString> chosen;
      Try([&] {
        dlgFiles.DialogTitle = kOpenDialogTitle;
        dlgFiles.Filter = kOpenDialogFilter;
        dlgFiles.Flags = 0;
        chosen = dlgFiles.ShowOpen(desktop_);
        shown = true;
      });
      // A dialog that cannot be shown at all would otherwise be asked for again without end.
      if (!shown) return;
      if (!chosen) desktop_.EndProcess(0);
      if (!chosen->isEmpty()) {
        containers << QString(*chosen).remove(QLatin1Char('"'));
        break;
      }
    }
  } else {
    containers = ContainerArguments(arguments);
  }
  Try([this] { desktop_.DoEvents(); });
  for (const QString& container : containers) {
    if (HasF64Extension(container)) continue;
    Try([this] { desktop_.MessageBox(kBadExtensionMessage, MsgButtons::Ok, MsgIcon::Information); });
    desktop_.EndProcess(0);
  }
  Try([&] { openContainers(containers); });
}

}  // namespace sorvani
