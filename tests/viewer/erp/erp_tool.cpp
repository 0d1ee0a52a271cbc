// Helper process of the ERP tests.
//   erp_tool archive DRIVER SERVER DATABASE COMPANY COUNT PREFIX FOLDER
//       one viewer archiving COUNT containers into COMPANY; prints every message
//   erp_tool connect DRIVER SERVER DATABASE USER
//       Connect twice with the keyring (a Qt event loop runs); prints the results, the messages
//       and how many password boxes were asked
//   erp_tool check-keyring KEY
//       MATCH when the keyring holds $ERP_TOOL_PASSWORD under KEY (the password is not printed)
//   erp_tool set-password
//       sorvani --set-password
// A password box answers $ERP_TOOL_PASSWORD.
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "erp/archive_steps.h"
#include "erp/database.h"
#include "erp/password.h"
#include "erp_support.h"
#include "settings.h"

namespace {

void Print(const erptest::ScriptedDesktop& d) {
  for (const auto& m : d.messages) std::printf("MESSAGE %s\n", m.text.toUtf8().constData());
  std::printf("PASSWORD_BOXES %d\n", d.passwordBoxes);
}

sorvani::ErpLocation Configure(char** argv) {
  sorvani::WriteIniValue(QStringLiteral("MAIN"), QStringLiteral("DRIVER"), QString::fromUtf8(argv[2]));
  return {QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4])};
}

int Archive(int argc, char** argv) {
  if (argc != 9) return 2;
  const sorvani::ErpLocation location = Configure(argv);
  sorvani::WriteIniValue(QStringLiteral("MAIN"), QStringLiteral("USER"), QStringLiteral("postgres"));
  sorvani::ErpSession session;
  session.companyId = static_cast<int16_t>(std::atoi(argv[5]));
  const int count = std::atoi(argv[6]);
  const std::string prefix = argv[7];
  const std::filesystem::path folder = argv[8];
  erptest::ScriptedDesktop d;
  if (const char* pw = std::getenv("ERP_TOOL_PASSWORD")) d.passwords = {QString::fromUtf8(pw)};
  int failures = 0;
  if (!sorvani::Connect(session, location, d)) {
    failures = 1;
  } else {
    for (int i = 0; i < count; ++i) {
      const auto file = folder / (prefix + "_" + std::to_string(i) + ".f64");
      erptest::WritePattern(file, 100 + i, static_cast<uint32_t>(i));
      if (!sorvani::dbRegFileAttach(session, 1000 + i, QString::fromStdString(file.string()), d)) ++failures;
    }
  }
  session.connection.Close();
  Print(d);
  return failures == 0 ? 0 : 1;
}

int ConnectOnce(int argc, char** argv) {
  if (argc != 6) return 2;
  QCoreApplication app(argc, argv);
  const sorvani::ErpLocation location = Configure(argv);
  sorvani::WriteIniValue(QStringLiteral("MAIN"), QStringLiteral("USER"), QString::fromUtf8(argv[5]));
  erptest::ScriptedDesktop d;
  if (const char* pw = std::getenv("ERP_TOOL_PASSWORD")) d.passwords = {QString::fromUtf8(pw)};
  sorvani::ErpSession session;
  const bool first = sorvani::Connect(session, location, d);
  session.connection.Close();
  const bool second = sorvani::Connect(session, location, d);
  session.connection.Close();
  std::printf("CONNECTED %d %d\n", first ? 1 : 0, second ? 1 : 0);
  Print(d);
  return 0;
}

int CheckKeyring(int argc, char** argv) {
  if (argc != 3) return 2;
  QCoreApplication app(argc, argv);
  const auto stored = sorvani::ReadKeyringPassword(QString::fromUtf8(argv[2]));
  const char* expected = std::getenv("ERP_TOOL_PASSWORD");
  std::printf("%s\n",
              stored.ok && expected && stored.password == QString::fromUtf8(expected) ? "MATCH" : "NO MATCH");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "archive") return Archive(argc, argv);
  if (mode == "connect") return ConnectOnce(argc, argv);
  if (mode == "check-keyring") return CheckKeyring(argc, argv);
  if (mode == "set-password") return sorvani::RunSetPassword(argc, argv);
  return 2;
}
