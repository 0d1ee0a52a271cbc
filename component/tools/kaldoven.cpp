// kaldoven: verify and sign containers, register the component.
#include <cstdio>
#include <string>

#include "commands.h"
#include "platform/os/process.h"
#include "platform/text/utf.h"

namespace {

// Goes to standard output when help was asked for and to standard error after a mistake.
void Usage(std::FILE* out) {
  std::fputs(
      "usage: kaldoven verifica CONTAINER TARGET\n"
      "       kaldoven verifica-lote FOLDER|CONTAINER... --out DIR [--report FILE] [--jobs N]\n"
      "       kaldoven firma FILE CERT CONTAINER\n"
      "       kaldoven firma --list\n"
      "       kaldoven register [MODULE]\n"
      "       kaldoven unregister [MODULE]\n"
      "Run 'kaldoven COMMAND --help' for more about a command.\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kaldoven::tools;
  Arguments args = platform::os::CommandArguments(argc, argv);
  if (args.empty()) {
    Usage(stderr);
    return 2;
  }
  // Copied before the erase, which would otherwise shift the next argument into the place a
  // reference points to.
  const std::u16string command = args.front();
  // The subcommands count their arguments and read args[0] as their own first one, so the command
  // name has to go.
  args.erase(args.begin());
  if (IsHelp(command) || command == u"help") {
    Usage(stdout);
    return 0;
  }
  // The subcommand's return value becomes the exit status of the process; a name matching none of
  // these ends with 2.
  if (command == u"verifica") return RunVerifica(args);
  if (command == u"verifica-lote") return RunVerificaLote(args);
  if (command == u"firma") return RunFirma(args);
  if (command == u"register") return RunRegister(args, false);
  if (command == u"unregister") return RunRegister(args, true);
  std::fprintf(stderr, "kaldoven: unknown command '%s'\n", platform::text::Utf16ToUtf8(command).c_str());
  Usage(stderr);
  return 2;
}
