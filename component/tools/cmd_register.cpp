#include "commands.h"

#include <cstdio>

namespace kaldoven::tools {

int RunRegister(int, char**, bool) {
  std::fputs("kaldoven register: not available yet\n", stderr);
  return 2;
}

}  // namespace kaldoven::tools
