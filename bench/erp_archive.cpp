// Our side of bench/compare's archive row: one process archiving one container into a SQLite ERP
// database, as the viewer's archive command does (connect, store, close).
//   erp_archive setup FOLDER                the database FOLDER/erp.db with the ERP schema
//   erp_archive archive FOLDER CONTAINER    the container stored for entry 1 of company 1
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "erp/database.h"
#include "erp_support.h"
#include "settings.h"
#include "state.h"

int main(int argc, char** argv) {
  const std::string_view command = argc > 2 ? argv[1] : "";
  const std::filesystem::path folder = argc > 2 ? argv[2] : "";
  erptest::UsePrivateEnvironment(folder);
  if (command == "setup" && argc == 3) {
    erptest::TestDatabase database(sorvani::Dialect::Sqlite, folder);
    database.Configure(1);
    return 0;
  }
  if (command != "archive" || argc != 4) {
    std::fputs("usage: erp_archive setup FOLDER | archive FOLDER CONTAINER\n", stderr);
    return 2;
  }
  auto& state = sorvani::State();
  state.DatabaseName = QString::fromStdString((folder / "erp.db").string());
  state.CurrentCompanyId = 1;
  state.ContainerFile = QString::fromUtf8(argv[3]);
  erptest::ScriptedDesktop desktop;
  sorvani::SetDesktop(&desktop);
  const bool stored = sorvani::Connect() && sorvani::dbRegFileAttach(1);
  sorvani::CloseErpConnection();
  sorvani::SetDesktop(nullptr);
  for (const auto& m : desktop.messages) std::fprintf(stderr, "%s\n", m.text.toUtf8().constData());
  return stored ? 0 : 1;
}
