// Our side of bench/compare's archive row: one process archiving one container into a SQLite ERP
// database, as the viewer's archive command does (connect, store, close).
//   erp_archive setup FOLDER                the database FOLDER/erp.db with the ERP schema
//   erp_archive archive FOLDER CONTAINER    the container stored for entry 1 of company 1
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "erp/archive_steps.h"
#include "erp_support.h"

int main(int argc, char** argv) {
  const std::string_view command = argc > 2 ? argv[1] : "";
  const std::filesystem::path folder = argc > 2 ? argv[2] : "";
  erptest::UsePrivateEnvironment(folder);
  if (command == "setup" && argc == 3) {
    erptest::TestDatabase database(sorvani::Dialect::Sqlite, folder);
    database.Configure();
    return 0;
  }
  if (command != "archive" || argc != 4) {
    std::fputs("usage: erp_archive setup FOLDER | archive FOLDER CONTAINER\n", stderr);
    return 2;
  }
  // The location setup's Configure() gave: SQLite needs no server.
  const sorvani::ErpLocation location{QString(), QString::fromStdString((folder / "erp.db").string())};
  erptest::ScriptedDesktop desktop;
  sorvani::ErpSession session;
  session.companyId = 1;
  const bool stored = sorvani::Connect(session, location, desktop) &&
                      sorvani::dbRegFileAttach(session, 1, QString::fromUtf8(argv[3]), desktop);
  session.connection.Close();
  for (const auto& m : desktop.messages) std::fprintf(stderr, "%s\n", m.text.toUtf8().constData());
  return stored ? 0 : 1;
}
