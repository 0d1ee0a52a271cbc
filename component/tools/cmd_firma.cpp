#include <cstdio>
#include <string>

#include "commands.h"
#include "firma.h"
#include "platform/os/process.h"

namespace kaldoven::tools {
namespace {

void Usage(std::FILE* out) {
  std::fputs(
      "usage: kaldoven firma FILE CERT CONTAINER\n"
      "\n"
      "Signs FILE with the certificate of the personal store whose subject contains CERT (exactly\n"
      "nine characters, such as the holder's NIF or CIF; case does not matter) and writes the\n"
      "container CONTAINER, creating its missing folders. Prints the result line and exits 0 when\n"
      "it starts with \"00\", 1 otherwise.\n"
      "\n"
      "The personal store is the folder named by KALDOVEN_CERT_STORE, by default\n"
      "$XDG_DATA_HOME/kaldoven/store/MY (~/.local/share/kaldoven/store/MY): its *.p12 and *.pfx\n"
      "files, searched in file-name order. A file that does not open with the empty password gets\n"
      "its password from the program named by KALDOVEN_ASKPASS (called with a prompt, it prints\n"
      "the password on one line); a file that does not open is skipped.\n"
      "\n"
      "The signature is a detached PKCS#7 over the SHA-1 digest of FILE, with SHA-1 as its digest\n"
      "algorithm. A system crypto policy that refuses SHA-1 signatures makes every signing fail\n"
      "with \"05 No se ha podido realizar la firma.\"; so does a certificate whose file holds no\n"
      "private key.\n",
      out);
}

}  // namespace

int RunFirma(const Arguments& args) {
  if (args.size() == 1 && IsHelp(args[0])) {
    Usage(stdout);
    return 0;
  }
  if (args.size() != 3) {
    Usage(stderr);
    return 2;
  }
  const std::u16string line = Firma(args[0], args[1], args[2]);
  platform::os::PrintLine(stdout, line);
  return line.starts_with(u"00") ? 0 : 1;
}

}  // namespace kaldoven::tools
