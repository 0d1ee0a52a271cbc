// Everything the viewer asks of the desktop beyond its own windows: message, input and password
// boxes, file dialogs, opening a document in the desktop's own program, the busy pointer, letting
// pending window messages run, and ending the process at once. The program hands the real one to
// its windows; tests hand them a scripted one.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace sorvani {

// The title of every message box that names no title of its own.
inline const QString kAppTitle = QStringLiteral("Sorvani");

enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgButtons { Ok, YesNo };
enum class MsgAnswer { Ok, Yes, No };

struct FileDialogRequest {
  QString title;
  QString filter;    // "Description (*.ext)|*.ext" as the viewer's texts write it
  QString fileName;  // proposed name
  bool confirmOverwrite = false;
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // An empty title means kAppTitle.
  virtual MsgAnswer MessageBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                               const QString& title = {}, MsgAnswer defaultAnswer = MsgAnswer::Ok) = 0;
  // std::nullopt when cancelled.
  virtual std::optional<QString> InputBox(const QString& prompt, const QString& title,
                                          const QString& defaultText) = 0;
  // Text typed hidden; std::nullopt when cancelled. Never logged.
  virtual std::optional<QString> PasswordBox(const QString& prompt, const QString& title) = 0;
  // The chosen name; std::nullopt when cancelled (an empty name is a name, not a cancel).
  virtual std::optional<QString> OpenFileName(const FileDialogRequest& request) = 0;
  virtual std::optional<QString> SaveFileName(const FileDialogRequest& request) = 0;
  // A folder chosen in the folder dialog titled `title`; std::nullopt when cancelled (and from a
  // desktop that has no such dialog).
  virtual std::optional<QString> FolderName(const QString& title) {
    (void)title;
    return std::nullopt;
  }
  // Has the desktop open `url` with its own program; false when it could not.
  virtual bool OpenUrl(const QUrl& url) = 0;

  virtual void SetBusy(bool busy) = 0;
  virtual void DoEvents() = 0;
  // Ends the process at once: no window is closed and no further handler runs.
  [[noreturn]] virtual void EndProcess(int exitCode) = 0;
};

}  // namespace sorvani
