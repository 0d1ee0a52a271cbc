// FIRMA of a large file against the same work done by the standard tools in the same run:
// `openssl sha1` for the digest text, `openssl cms -sign` of it, `base64 -w0` of file and signature.
// Prints the times and the ratio.
//   firma_bench [MiB]        (default 20)
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "bench_util.h"
#include "firma.h"
#include "platform/text/utf.h"

namespace {

using bench::Best;

namespace fs = std::filesystem;
using bench::Clock;

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool Shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
  const size_t size = mib * 1024 * 1024;

  // mkdtemp replaces the six X characters in place, so the path is kept in a writable string and
  // dir is taken from it only afterwards.
  std::string pattern = (fs::temp_directory_path() / "firma_bench_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  const fs::path pki = dir / "pki";
  if (!Shell(Quote(KALDOVEN_MAKE_TEST_PKI) + " " + Quote(pki.string()) + " >/dev/null")) {
    std::fputs("firma_bench: the test PKI could not be made\n", stderr);
    fs::remove_all(dir);
    return 1;
  }
  // The store gets person.p12 alone, so no other certificate from the PKI folder is in it when
  // FIRMA runs.
  fs::create_directories(dir / "store");
  fs::copy_file(pki / "person.p12", dir / "store" / "person.p12");
  ::setenv("KALDOVEN_CERT_STORE", (dir / "store").c_str(), 1);
  ::unsetenv("KALDOVEN_ASKPASS");

  const fs::path document = dir / "factura.pdf";
  {
    // The fixed seed gives the same document on every run, filled eight bytes at a time; a whole
    // number of MiB leaves no remainder.
    std::mt19937_64 rng(1);
    std::string data(size, '\0');
    for (size_t i = 0; i + 8 <= size; i += 8) {
      const uint64_t v = rng();
      std::memcpy(&data[i], &v, 8);
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before anything reads it.
    std::ofstream(document, std::ios::binary).write(data.data(), static_cast<std::streamsize>(size));
  }

  const std::u16string origen = platform::text::Utf8ToUtf16(document.string());
  const std::u16string destino = platform::text::Utf8ToUtf16((dir / "out" / "factura.f64").string());
  // Stays true only if every round returns text starting with 00. The call stands to the left of
  // && so that FIRMA still runs, and is timed, after a failed round.
  bool signedOk = true;
  const double firma =
      Best([&] { signedOk = kaldoven::Firma(origen, u"00000000T", destino).starts_with(u"00") && signedOk; });

  const std::string q = Quote(dir.string());
  // The signature covers the digest text, not the document: cut keeps the 40 hex digits, the first
  // tr makes them upper case and the second drops the newline, leaving digest.txt at exactly 40
  // bytes. The && links stop at the first failing step.
  const std::string pipeline =
      "cd " + q + " && openssl sha1 -r factura.pdf | cut -c1-40 | tr a-f A-F | tr -d '\\n' > digest.txt" +
      " && openssl cms -sign -binary -md sha1 -in digest.txt -signer pki/person.crt" +
      " -inkey pki/person.key -outform DER -out sig.der" +
      " && base64 -w0 factura.pdf > factura.b64 && base64 -w0 sig.der > sig.b64";
  bool toolsOk = true;
  const double tools = Best([&] { toolsOk = Shell(pipeline) && toolsOk; });
  // Removed before the results are checked, so the folder goes on success and failure alike.
  fs::remove_all(dir);
  if (!signedOk || !toolsOk) {
    std::fprintf(stderr, "firma_bench: %s failed\n", signedOk ? "the tools' pipeline" : "FIRMA");
    return 1;
  }

  std::printf("input: %zu MiB\n", mib);
  std::printf("%-44s %8.1f ms\n", "FIRMA (read, digest, sign, encode, write)", firma * 1e3);
  std::printf("%-44s %8.1f ms\n", "openssl sha1 + cms -sign + base64 -w0", tools * 1e3);
  std::printf("\nratio (aim in brackets)\n");
  // Above 1 means FIRMA was faster: 300 ms for the tools against 200 ms gives 1.50x.
  std::printf("tools' pipeline time / FIRMA time           %6.2fx  [>= 1.00]\n", tools / firma);
  return 0;
}
