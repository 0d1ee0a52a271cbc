#include "commands.h"

#include <cstdio>

namespace kaldoven::tools {

int RunVerifica(int, char**) {
  std::fputs("kaldoven verifica: not available yet\n", stderr);
  return 2;
}

}  // namespace kaldoven::tools
