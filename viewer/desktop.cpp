#include "desktop.h"

#include <cstdio>
#include <cstdlib>

namespace sorvani {
namespace {

// Until the windows install theirs: answers nothing and never blocks (command-line tools, tests
// that forgot to script a prompt fail loudly instead of hanging).
class HeadlessDesktop final : public Desktop {
 public:
  MsgAnswer MessageBox(const QString& text, MsgButtons buttons, MsgIcon, const QString&, MsgAnswer) override {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
  }
  std::optional<QString> InputBox(const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
  std::optional<QString> PasswordBox(const QString&, const QString&) override { return std::nullopt; }
  std::optional<QString> OpenFileName(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<QString> SaveFileName(const FileDialogRequest&) override { return std::nullopt; }
  void SetBusy(bool) override {}
  void DoEvents() override {}
  [[noreturn]] void EndProcess(int exitCode) override { std::_Exit(exitCode); }
};

HeadlessDesktop headless;
Desktop* current = &headless;

}  // namespace

Desktop& desktop() {
  return *current;
}
void SetDesktop(Desktop* d) {
  current = d ? d : &headless;
}

}  // namespace sorvani
