/*
 * Turns the command line into one signing call to Firma or a listing of the personal store. Both
 * routes hand ReportSkipped down as the callback for stores that are passed over, so those notes
 * go to standard error and stay apart from the result on standard output. The first two characters
 * of Firma's line decide the exit status, and a wrong number of arguments ends with status 2
 * before any store is opened.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "backends/crypto.h"
#include "commands.h"
#include "firma.h"
#include "messages.h"
#include "platform/os/process.h"
#include "platform/text/utf.h"

namespace kaldoven::tools {
namespace {

void Usage(std::FILE* out) {
  // Nothing in this file enforces these rules: the arguments go to Firma as typed, so a change to
  // the store order, the variables or the certificate matching has to be repeated in this text.
  std::fputs(
      "usage: kaldoven firma FILE CERT CONTAINER\n"
      "       kaldoven firma --list\n"
      "\n"
      "Signs FILE with the first certificate of the personal store whose subject contains CERT\n"
      "(exactly nine characters, such as the holder's NIF or CIF; case does not matter) and writes\n"
      "the container CONTAINER, creating its missing folders. Prints the result line and exits 0\n"
      "when it starts with \"00\", 1 otherwise. --list prints each store and the subjects that CERT\n"
      "is looked for in.\n"
      "\n"
      "The personal store is searched in this order:\n"
      "  - the folder named by KALDOVEN_CERT_STORE, by default $XDG_DATA_HOME/kaldoven/store/MY\n"
      "    (~/.local/share/kaldoven/store/MY): its *.p12 and *.pfx files in file-name order;\n"
      "  - the NSS databases named by KALDOVEN_NSS_DB, else by NSSDB in section [FIRMA] of\n"
      "    $XDG_CONFIG_HOME/kaldoven/kaldoven.ini, by default sql:$HOME/.pki/nssdb;\n"
      "  - the tokens of the PKCS#11 modules named by KALDOVEN_PKCS11_MODULE, else by PKCS11 in\n"
      "    [FIRMA], by default p11-kit's proxy module (every module p11-kit lists).\n"
      "Each setting is a list separated by \";\"; a variable replaces the file's list, and an empty\n"
      "one names no store. Defaults that do not exist are left out; a store that fails is skipped\n"
      "with a line on standard error.\n"
      "\n"
      "Passwords of files and databases and the PINs of tokens come from the program named by\n"
      "KALDOVEN_ASKPASS (run with a prompt as its argument, it prints the answer on one line), asked\n"
      "only when needed. A wrong PIN fails the signature and is never tried again. A file that does\n"
      "not open is skipped. The key of a database or token signs there and never leaves it.\n"
      "\n"
      "The signature is a detached PKCS#7 over the SHA-1 digest of FILE, with SHA-1 as its digest\n"
      "algorithm. A system crypto policy that refuses SHA-1 signatures makes every signing fail\n"
      "with \"05 No se ha podido realizar la firma.\"; so do a certificate whose store holds no\n"
      "private key for it, a wrong PIN and a token taken out while signing.\n",
      out);
}

void ReportSkipped(const std::string& line) {
  platform::os::PrintLine(stderr, u"kaldoven: skipped " + platform::text::Utf8ToUtf16(line));
}

// Only a MessageError becomes a message line and status 1; any other exception passes through to
// the caller.
int List() {
  std::vector<crypto::StoreListing> listings;
  try {
    listings = crypto::OpenPersonalStore(ReportSkipped)->List();
  } catch (const MessageError& e) {
    platform::os::PrintLine(stdout, MessageLine(e.id()));
    return 1;
  }
  for (const auto& listing : listings) {
    platform::os::PrintLine(stdout, platform::text::Utf8ToUtf16(listing.store));
    if (listing.certificates.empty()) platform::os::PrintLine(stdout, u"  (no certificates)");
    for (const auto& [where, subject] : listing.certificates) {
      // An empty place drops the colon too, leaving just the indented subject. The place is UTF-8
      // and needs converting, while the subject is already UTF-16.
      const std::u16string place = where.empty() ? u"" : platform::text::Utf8ToUtf16(where) + u": ";
      platform::os::PrintLine(stdout, u"  " + place + subject);
    }
  }
  return 0;
}

}  // namespace

int RunFirma(const Arguments& args) {
  if (args.size() == 1 && IsHelp(args[0])) {
    Usage(stdout);
    return 0;
  }
  // Help and --list count only as the sole argument: with three arguments a leading --list is
  // taken as FILE, and --list with one more is a usage error.
  if (args.size() == 1 && args[0] == u"--list") return List();
  if (args.size() != 3) {
    Usage(stderr);
    return 2;
  }
  const std::u16string line = Firma(args[0], args[1], args[2], ReportSkipped);
  platform::os::PrintLine(stdout, line);
  // A line such as "05 No se ha podido realizar la firma." gives 1.
  return line.starts_with(u"00") ? 0 : 1;
}

}  // namespace kaldoven::tools
