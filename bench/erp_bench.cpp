// dbRegFileAttach of a 50 MiB container into SQLite, timed against the sqlite3 command-line client
// inserting the same file with readfile() in one statement, in the same run; then the same archive
// into a throwaway PostgreSQL cluster. Run by hand: build/<preset>/bin/erp_bench [MiB] [--no-pg]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"
#include "erp/archive_steps.h"
#include "erp_support.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;

// Takes a start point where bench::Seconds takes a callable, so that callers can leave setup and
// cleanup outside the timed span.
double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Returns the command's exit status, or -1 when the shell did not exit normally, so comparing with
// 0 catches both kinds of failure.
int Sh(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes one shell word: an inner quote closes the string, is written escaped and opens it again,
// so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Best of `runs` archives of the container into the database (rows removed between).
double TimeArchive(erptest::TestDatabase& db, const QString& container, sorvani::Desktop& desktop, int runs) {
  const sorvani::ErpLocation location = db.Configure();
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    sorvani::ErpSession session;
    session.companyId = 1;
    if (!sorvani::Connect(session, location, desktop)) std::exit(1);
    // The clock starts once the connection is open, so the figure covers dbRegFileAttach alone.
    const auto start = Clock::now();
    if (!sorvani::dbRegFileAttach(session, 1, container, desktop)) std::exit(1);
    best = std::min(best, Seconds(start));
    session.connection.Close();
    // Runs after the time is taken and the session closed, so each round archives into an emptied
    // table and the deletion is not counted.
    db.admin().Execute(QStringLiteral("DELETE FROM tblFiles"));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int mib = 50;
  bool pg = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-pg") == 0) {
      pg = false;
    } else {
      // Whatever is not --no-pg is read as the size; atoi gives 0 for text without a number, which
      // max raises to 1 MiB.
      mib = std::max(1, std::atoi(argv[i]));
    }
  }
  constexpr int kRuns = 3;
  erptest::TempDir dir;
  erptest::UsePrivateEnvironment(dir.path());
  erptest::ScriptedDesktop desktop;
  const fs::path container = dir.path() / "factura.f64";
  // The size is widened before the shift, because 2048 << 20 is already 2^31 and would not fit an
  // int.
  erptest::WritePattern(container, int64_t{mib} << 20, 1);
  const QString archived = QString::fromStdString(container.string());

  erptest::TestDatabase sqlite(sorvani::Dialect::Sqlite, dir.path());
  const long rssBefore = bench::PeakRssKiB();
  const double ours = TimeArchive(sqlite, archived, desktop, kRuns);
  // The peak only ever rises, so this is how far the SQLite archives pushed it above its earlier
  // level. It is read here so that the PostgreSQL runs cannot add to it.
  const long rssGrowth = bench::PeakRssKiB() - rssBefore;

  sqlite.admin().Close();
  const std::string db = Quote(sqlite.database().toStdString());
  double baseline = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    const int rc =
        Sh("sqlite3 " + db +
           " \"INSERT INTO tblFiles (IdEmpresa, IdNumero, IdTableParent, IdItemParent, NombreArchivo, "
           "Archivo) VALUES (1, 1, 1032, 1, 'factura.f64', readfile(" +
           Quote(container.string()) + "))\"");
    // Taken before the DELETE below, so only the insert counts, along with starting the shell and
    // the client.
    baseline = std::min(baseline, Seconds(start));
    if (rc != 0 || Sh("sqlite3 " + db + " 'DELETE FROM tblFiles'") != 0) return 1;
  }

  std::printf("container: %d MiB, best of %d\n", mib, kRuns);
  std::printf("SQLite, dbRegFileAttach:           %8.3f s\n", ours);
  std::printf("SQLite, sqlite3 readfile() insert: %8.3f s\n", baseline);
  std::printf("speed ratio (sqlite3 time / ours): %8.2fx (aim: at least 0.5x)\n", baseline / ours);
  std::printf("peak memory growth while archiving: %ld KiB\n", rssGrowth);

  if (!pg) return 0;
  // True when no cluster was running beforehand; only a cluster started here is stopped at the
  // end.
  const bool started = !erptest::RunningCluster();
  if (started && Sh(std::string(ERP_PG_CLUSTER_SCRIPT) + " start " + Quote(ERP_PG_STATE) + " " +
                    Quote(std::string(ERP_SCHEMA_DIR) + "/postgresql.sql") + " >/dev/null") != 0) {
    std::printf("PostgreSQL: no cluster could be started\n");
    return 0;
  }
  {
    // The enclosing block destroys this database object before the cluster is stopped.
    erptest::TestDatabase postgres(sorvani::Dialect::PostgreSql, dir.path());
    const double pgTime = TimeArchive(postgres, archived, desktop, kRuns);
    std::printf("PostgreSQL, dbRegFileAttach:       %8.3f s (%.0f MiB/s)\n", pgTime, mib / pgTime);
  }
  if (started) Sh(std::string(ERP_PG_CLUSTER_SCRIPT) + " stop " + Quote(ERP_PG_STATE));
  return 0;
}
