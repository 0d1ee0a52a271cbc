/*
 * Turns the dialog's properties into a request for the desktop's open or save prompt and keeps the
 * chosen name in FileName, which the next request proposes; a cancelled prompt leaves FileName as
 * it was.
 */
#include "main_window/common_dialog.h"

#include "desktop.h"

namespace sorvani {
namespace {

FileDialogRequest Request(const CommonDialog& d) {
  FileDialogRequest r;
  r.title = d.DialogTitle;
  r.filter = d.Filter;
  r.fileName = d.FileName;
  r.confirmOverwrite = (d.Flags & CommonDialog::kOverwritePrompt) != 0;
  return r;
}

}  // namespace

std::optional<QString> CommonDialog::ShowOpen(Desktop& desktop) {
  auto chosen = desktop.OpenFileName(Request(*this));
  if (chosen) FileName = *chosen;
  return chosen;
}

std::optional<QString> CommonDialog::ShowSave(Desktop& desktop) {
  auto chosen = desktop.SaveFileName(Request(*this));
  if (chosen) FileName = *chosen;
  return chosen;
}

}  // namespace sorvani
