// The desktop of the running viewer: Qt's message boxes, input dialogs and file dialogs.
#pragma once

#include "desktop.h"

namespace sorvani {

class QtDesktop final : public Desktop {
 public:
  MsgAnswer MessageBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                       MsgAnswer defaultAnswer) override;
  std::optional<QString> InputBox(const QString& prompt, const QString& title,
                                  const QString& defaultText) override;
  std::optional<QString> PasswordBox(const QString& prompt, const QString& title) override;
  std::optional<QString> OpenFileName(const FileDialogRequest& request) override;
  std::optional<QString> SaveFileName(const FileDialogRequest& request) override;
  std::optional<QString> FolderName(const QString& title) override;
  bool OpenUrl(const QUrl& url) override;
  void SetBusy(bool busy) override;
  void DoEvents() override;
  [[noreturn]] void EndProcess(int exitCode) override;

 private:
  bool busy_ = false;
};

// A text whose lines line values up with tabs, as an HTML table of two columns (a line without a
// tab spans both), so that the values stand in one column whatever the font.
QString TabbedTextAsTable(const QString& text);

// "Desc (*.a)|*.a|Other|*.b;*.c" as Qt's file dialog writes filters.
QStringList QtNameFilters(const QString& filter);

}  // namespace sorvani
