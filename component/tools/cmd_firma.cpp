#include "commands.h"

#include <cstdio>

namespace kaldoven::tools {

int RunFirma(int, char**) {
  std::fputs("kaldoven firma: not available yet\n", stderr);
  return 2;
}

}  // namespace kaldoven::tools
