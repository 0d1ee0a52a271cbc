// kaldoven: verify and sign containers, register the component.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "commands.h"

namespace {

void Usage(std::FILE* out) {
  std::fputs(
      "usage: kaldoven verifica CONTAINER TARGET\n"
      "       kaldoven firma FILE CERT CONTAINER\n"
      "       kaldoven firma --list\n"
      "       kaldoven register [MODULE]\n"
      "       kaldoven unregister [MODULE]\n"
      "Run 'kaldoven COMMAND --help' for more about a command.\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    Usage(stdout);
    return 0;
  }
  if (command == "verifica") return kaldoven::tools::RunVerifica(argc - 2, argv + 2);
  if (command == "firma") return kaldoven::tools::RunFirma(argc - 2, argv + 2);
  if (command == "register") return kaldoven::tools::RunRegister(argc - 2, argv + 2, false);
  if (command == "unregister") return kaldoven::tools::RunRegister(argc - 2, argv + 2, true);
  std::fprintf(stderr, "kaldoven: unknown command '%s'\n", argv[1]);
  Usage(stderr);
  return 2;
}
