/*
 * Runs a single check: the two paths go as typed to Verifica, whose result line is printed and
 * whose first two characters set the exit status.
 */
#include <cstdio>
#include <string>

#include "commands.h"
#include "platform/os/process.h"
#include "verifica.h"

namespace kaldoven::tools {

namespace {

void Usage(std::FILE* out) {
  std::fputs(
      "usage: kaldoven verifica CONTAINER TARGET\n"
      "Has the signature of CONTAINER checked by the verification service, writes its document\n"
      "to TARGET and prints the result line. Exit status 0 when the line starts with \"00\".\n"
      "Settings: kaldoven.ini [VERIFICA] URL (and CAFILE on Linux), in $XDG_CONFIG_HOME/kaldoven\n"
      "on Linux, %APPDATA%\\kaldoven on Windows;\n"
      "environment KALDOVEN_URL, KALDOVEN_CAFILE, KALDOVEN_CONNECT_TIMEOUT, KALDOVEN_STALL_TIMEOUT.\n",
      out);
}

}  // namespace

int RunVerifica(const Arguments& args) {
  if (args.size() == 1 && IsHelp(args[0])) {
    Usage(stdout);
    return 0;
  }
  // Help counts only as the sole argument; --help followed by a second argument passes this test
  // and is taken as CONTAINER.
  if (args.size() != 2) {
    Usage(stderr);
    return 2;
  }
  const std::u16string line = Verifica(args[0], args[1]);
  platform::os::PrintLine(stdout, line);
  return line.starts_with(u"00") ? 0 : 1;
}

}  // namespace kaldoven::tools
