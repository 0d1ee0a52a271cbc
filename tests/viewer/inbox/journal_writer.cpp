// Records journal entries in a loop and prints each committed id on its own line, for the test
// that kills it in the middle: journal_writer JOURNAL_FILE PRIVATE_DIR COUNT
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "erp_support.h"
#include "inbox/journal.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: journal_writer JOURNAL_FILE PRIVATE_DIR COUNT\n");
    return 2;
  }
  try {
    erptest::UsePrivateEnvironment(argv[2]);
    sorvani::inbox::Journal journal;
    journal.Open({QStringLiteral("SQLite3"), {}, QString::fromLocal8Bit(argv[1]), {}});
    const long count = std::strtol(argv[3], nullptr, 10);
    for (long i = 0; i < count; ++i) {
      sorvani::inbox::JournalEntry e;
      e.containerSha256 = QStringLiteral("%1").arg(i % 7, 64, 10, QLatin1Char('0'));
      e.containerPath = QStringLiteral("/facturas/%1.f64").arg(i);
      e.resultLine = QStringLiteral("00 NOMBRE ROJO MARIA - NIF 00000000T");
      e.code = QStringLiteral("00");
      e.verdict = QStringLiteral("Válido");
      e.certificateSha256 = QString(64, QLatin1Char('c'));
      const int64_t id = journal.Record(e);
      std::printf("%lld\n", static_cast<long long>(id));
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
