// A Desktop for tests: answers prompts from a script, records what the viewer asked, and turns
// the immediate process end into an exception that a test can catch and inspect.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <deque>
#include <optional>
#include <stdexcept>
#include <vector>

#include "desktop.h"

namespace sorvani::testing {

// Thrown by ScriptedDesktop::EndProcess instead of ending the test process.
struct ProcessEnded : std::runtime_error {
  explicit ProcessEnded(int code) : std::runtime_error("EndProcess"), exitCode(code) {}
  int exitCode;
};

// The first of the scripted answers, taken off the queue; std::nullopt (a cancel) when none is left.
inline std::optional<QString> TakeAnswer(std::deque<std::optional<QString>>& queue) {
  if (queue.empty()) return std::nullopt;
  // Copied out as a plain text first: GCC 12 misreads a copied optional<QString> as uninitialised.
  const bool answered = queue.front().has_value();
  const QString value = answered ? *queue.front() : QString();
  queue.pop_front();
  if (!answered) return std::nullopt;
  return value;
}

class ScriptedDesktop final : public Desktop {
 public:
  struct Message {
    QString text;
    MsgButtons buttons;
    MsgIcon icon;
    QString title;  // as passed: empty means the application's title
  };
  struct Prompt {
    enum class Kind { Input, Password, Open, Save, Folder } kind;
    QString prompt;  // input/password prompt, or the dialog's title
    QString title;
    FileDialogRequest request;  // file dialogs only
  };

  // Answers, used in order; when a queue is empty, message boxes answer Ok/No and the other
  // prompts are cancelled (std::nullopt).
  std::deque<MsgAnswer> messageAnswers;
  std::deque<std::optional<QString>> promptAnswers;  // input, password, file and folder dialogs

  std::vector<Message> messages;
  std::vector<Prompt> prompts;
  std::vector<QUrl> openedUrls;
  bool busy = false;
  int busyChanges = 0;
  int doEventsCalls = 0;
  // Let pending events run on DoEvents (the real desktop does); off for pure bookkeeping.
  bool processEvents = true;

  MsgAnswer MessageBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                       MsgAnswer) override {
    messages.push_back({text, buttons, icon, title});
    if (!messageAnswers.empty()) {
      const MsgAnswer a = messageAnswers.front();
      messageAnswers.pop_front();
      return a;
    }
    return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
  }
  std::optional<QString> InputBox(const QString& prompt, const QString& title, const QString&) override {
    prompts.push_back({Prompt::Kind::Input, prompt, title, {}});
    return NextAnswer();
  }
  std::optional<QString> PasswordBox(const QString& prompt, const QString& title) override {
    prompts.push_back({Prompt::Kind::Password, prompt, title, {}});
    return NextAnswer();
  }
  std::optional<QString> OpenFileName(const FileDialogRequest& request) override {
    prompts.push_back({Prompt::Kind::Open, request.title, request.title, request});
    return NextAnswer();
  }
  std::optional<QString> SaveFileName(const FileDialogRequest& request) override {
    prompts.push_back({Prompt::Kind::Save, request.title, request.title, request});
    return NextAnswer();
  }
  std::optional<QString> FolderName(const QString& title) override {
    prompts.push_back({Prompt::Kind::Folder, title, title, {}});
    return NextAnswer();
  }
  bool OpenUrl(const QUrl& url) override {
    openedUrls.push_back(url);
    return true;
  }
  void SetBusy(bool b) override {
    if (b != busy) ++busyChanges;
    busy = b;
  }
  void DoEvents() override {
    ++doEventsCalls;
    if (processEvents) QCoreApplication::processEvents();
  }
  [[noreturn]] void EndProcess(int exitCode) override { throw ProcessEnded(exitCode); }

 private:
  std::optional<QString> NextAnswer() { return TakeAnswer(promptAnswers); }
};

}  // namespace sorvani::testing
