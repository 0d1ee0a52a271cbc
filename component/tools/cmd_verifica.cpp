#include <cstdio>
#include <string>
#include <string_view>

#include "ansi.h"
#include "commands.h"
#include "verifica.h"

namespace kaldoven::tools {

namespace {

void Usage(std::FILE* out) {
  std::fputs(
      "usage: kaldoven verifica CONTAINER TARGET\n"
      "Has the signature of CONTAINER checked by the verification service, writes its document\n"
      "to TARGET and prints the result line. Exit status 0 when the line starts with \"00\".\n"
      "Settings: $XDG_CONFIG_HOME/kaldoven/kaldoven.ini [VERIFICA] URL, CAFILE;\n"
      "environment KALDOVEN_URL, KALDOVEN_CAFILE, KALDOVEN_CONNECT_TIMEOUT, KALDOVEN_STALL_TIMEOUT.\n",
      out);
}

}  // namespace

int RunVerifica(int argc, char** argv) {
  if (argc == 1 && (std::string_view(argv[0]) == "--help" || std::string_view(argv[0]) == "-h")) {
    Usage(stdout);
    return 0;
  }
  if (argc != 2) {
    Usage(stderr);
    return 2;
  }
  const std::u16string line = Verifica(Utf8ToUtf16(argv[0]), Utf8ToUtf16(argv[1]));
  const std::string text = Utf16ToUtf8(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return line.starts_with(u"00") ? 0 : 1;
}

}  // namespace kaldoven::tools
