// Opening the ERP connection: wrong servers and files, the login password without a keyring, and
// a canary password that must never leave the process's memory.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "erp/archive_steps.h"
#include "erp/database.h"
#include "erp/password.h"
#include "erp_support.h"
#include "settings.h"

namespace {

namespace fs = std::filesystem;
using sorvani::MsgIcon;

// Returns what the command writes to standard output only. Callers that need the error output add
// 2>&1 to the command. The exit status is dropped too, so a test that needs it has the command
// print it with echo rc=$?. If the pipe cannot be opened the result is empty.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer;
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  ::pclose(pipe);
  return out;
}

// Each test gets its own folder and INI file. A typed password outlives a session because it is
// kept for the whole process, so SetUp forgets it; otherwise the counts of password boxes would
// depend on which test ran before.
class ErpConnect : public ::testing::Test {
 protected:
  void SetUp() override {
    erptest::UsePrivateEnvironment(dir_.path());
    sorvani::ForgetTypedPassword();
  }
  void TearDown() override { session_.connection.Close(); }
  bool Connect() { return sorvani::Connect(session_, location_, desktop_); }
  // The driver travels through the INI file while server and database travel in location_, so both
  // halves must be set before Connect. It writes to the INI that SetUp has selected.
  void Use(const QString& driver, const QString& server, const QString& database) {
    sorvani::WriteIniValue(QStringLiteral("MAIN"), QStringLiteral("DRIVER"), driver);
    location_ = {server, database};
  }

  // Declared first and therefore destroyed last, after the session that may still use files in it.
  erptest::TempDir dir_;
  erptest::ScriptedDesktop desktop_;
  sorvani::ErpLocation location_;
  sorvani::ErpSession session_;
};

TEST_F(ErpConnect, WrongServerIsReportedAndLeavesNoConnection) {
  // Servers are written as host,port with a comma, the form all the server strings in these tests
  // use.
  const QString closed = QStringLiteral("127.0.0.1,%1").arg(testing_support::ClosedLoopbackPort());
  const struct {
    const char* driver;
    QString server;
    QString database;
  } cases[] = {
      {"PostgreSQL Unicode", closed, QStringLiteral("erp")},
      {"SQL Server", closed, QStringLiteral("erp")},  // FreeTDS
      {"SQLite3", {}, QString::fromStdString((dir_.path() / "missing" / "erp.db").string())},
      {"SQLite3", {}, QString::fromStdString((dir_.path() / "absent.db").string())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver);
    // The desktop is shared by all the cases, so the list is emptied to let each one demand
    // exactly one message.
    desktop_.messages.clear();
    Use(QString::fromUtf8(c.driver), c.server, c.database);
    EXPECT_FALSE(Connect());
    EXPECT_FALSE(session_.connection.IsOpen());
    // Fatal on purpose: the lines below index the first message.
    ASSERT_EQ(desktop_.messages.size(), 1u);
    const auto& m = desktop_.messages[0];
    EXPECT_TRUE(m.text.startsWith(QStringLiteral("Connect\r\n\r\n"))) << m.text.toStdString();
    // The prefix is 11 characters long, 7 for the word and 4 for the two line breaks, so more than
    // 12 means that at least two more characters follow it.
    EXPECT_GT(m.text.size(), 12) << "the driver's description follows";
    // Then which database, and where to put it right.
    EXPECT_TRUE(m.text.contains(QStringLiteral("No se ha podido abrir la base de datos \u201c") + c.database))
        << m.text.toStdString();
    EXPECT_TRUE(m.text.endsWith(
        QStringLiteral("\u201cConfigurar Servidor y Base de Datos Brenk ERP\u201d de la barra "
                       "de herramientas.")))
        << m.text.toStdString();
    EXPECT_EQ(m.icon, MsgIcon::Exclamation);
    EXPECT_EQ(m.buttons, sorvani::MsgButtons::Ok);
    EXPECT_TRUE(m.title.isEmpty());
    // Every switch to the busy pointer must be undone on the failing path as well.
    EXPECT_EQ(desktop_.busyOn, desktop_.busyOff);
  }
  // SQLite by default creates a missing database file when it opens one, so a mistyped path could
  // leave an empty database behind.
  EXPECT_FALSE(fs::exists(dir_.path() / "absent.db"));
}

TEST_F(ErpConnect, ListingWithoutAConnectionIsReported) {
  // The session has never been connected here. The result is an empty list, and the message
  // carries the name of the listing routine instead of Connect.
  EXPECT_TRUE(sorvani::DBRegWithAttach(session_, 1, desktop_).isEmpty());
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_TRUE(desktop_.messages[0].text.startsWith(QStringLiteral("DBRegWithAttach\r\n\r\n")));
  EXPECT_EQ(desktop_.messages[0].icon, MsgIcon::Exclamation);
}

// A peer that takes the connection and never answers: FreeTDS gives up after the login time-out
// instead of hanging for minutes.
TEST_F(ErpConnect, SilentSqlServerFailsAfterTheLoginTimeout) {
  // The address is zeroed, so the port is 0 and the kernel picks a free one, which getsockname
  // reads back. Nothing calls accept: the backlog alone lets the TCP connection complete, and the
  // client then waits for a reply that never comes.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  socklen_t length = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
  Use(QStringLiteral("SQL Server"), QStringLiteral("127.0.0.1,%1").arg(ntohs(a.sin_port)),
      QStringLiteral("erp"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Connect());
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(listener);
  // A generous upper bound for slow machines, not the time-out itself.
  EXPECT_LT(seconds, 120);
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_TRUE(desktop_.messages[0].text.startsWith(QStringLiteral("Connect\r\n\r\n")));
}

TEST_F(ErpConnect, WithoutKeyringThePasswordIsAskedOnceAndKeptInMemory) {
  const auto cluster = erptest::RunningCluster();
  if (!cluster) GTEST_SKIP() << "no PostgreSQL cluster";
  erptest::TestDatabase db(sorvani::Dialect::PostgreSql, dir_.path());
  location_ = db.Configure();
  session_.companyId = 1;
  // Only one answer is scripted, but a second box would still get the desktop's default answer. It
  // is the count of boxes below, not a failed connection, that shows a repeated question.
  desktop_.passwords = {QStringLiteral("first")};
  ASSERT_TRUE(Connect());
  session_.connection.Close();
  ASSERT_TRUE(Connect());
  EXPECT_EQ(desktop_.passwordBoxes, 1);
  EXPECT_TRUE(desktop_.messages.empty());

  // Cancelling the box is a failed connection, reported.
  sorvani::ForgetTypedPassword();
  // An empty optional in the script stands for the cancelled box.
  desktop_.passwords = {std::nullopt};
  EXPECT_FALSE(Connect());
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_TRUE(desktop_.messages[0].text.startsWith(QStringLiteral("Connect\r\n\r\n")));
}

TEST_F(ErpConnect, RefusedPasswordIsAskedAgain) {
  // Nothing listens on this port, so both attempts fail. A password may be remembered only after a
  // connection succeeds, hence two boxes for two attempts.
  Use(QStringLiteral("PostgreSQL Unicode"),
      QStringLiteral("127.0.0.1,%1").arg(testing_support::ClosedLoopbackPort()), QStringLiteral("x"));
  EXPECT_FALSE(Connect());
  EXPECT_FALSE(Connect());
  EXPECT_EQ(desktop_.passwordBoxes, 2);
}

TEST_F(ErpConnect, CanaryPasswordLeavesNoTrace) {
  const auto cluster = erptest::RunningCluster();
  if (!cluster) GTEST_SKIP() << "no PostgreSQL cluster";
  // The semicolon and braces have a meaning in ODBC connection strings, so quoting is exercised
  // too. The searches below look only for the leading word, because a quoted copy could have its
  // closing brace doubled and would not match the whole text.
  const std::string canary = "Canary-7Qz;{pw}";
  erptest::TestDatabase db(sorvani::Dialect::PostgreSql, dir_.path());
  const fs::path folder = dir_.path() / "worker";
  fs::create_directories(folder);
  const fs::path ini = folder / "Sorvex.INI";
  // The password goes in through the environment, single-quoted so that the shell does not act on
  // its semicolon and braces.
  const std::string env = "SORVANI_INI='" + ini.string() + "' ERP_TOOL_PASSWORD='" + canary + "' ";
  // A full archive run and a refused connection, with everything they print.
  std::string out = Shell(env + ERP_TOOL + " archive 'PostgreSQL Unicode' '" + db.server().toStdString() +
                          "' " + db.database().toStdString() + " 1 3 c '" + folder.string() + "' 2>&1");
  // Proves that the tool really ran and asked. Without it, a tool that failed to start would pass
  // the search for the canary.
  EXPECT_NE(out.find("PASSWORD_BOXES 1"), std::string::npos) << out;
  out += Shell(env + ERP_TOOL + " archive 'PostgreSQL Unicode' '127.0.0.1," +
               std::to_string(testing_support::ClosedLoopbackPort()) + "' erp 1 1 c '" + folder.string() +
               "' 2>&1");
  EXPECT_NE(out.find("MESSAGE Connect"), std::string::npos) << out;
  EXPECT_EQ(out.find("Canary"), std::string::npos) << out;
  const std::string settings = erptest::ReadText(ini);
  // Likewise, an INI that was never written would trivially hold no password.
  EXPECT_NE(settings.find("DRIVER"), std::string::npos);
  EXPECT_EQ(settings.find("Canary"), std::string::npos) << settings;
  // One row for each of the 3 files requested from the first run; the refused run adds none.
  EXPECT_EQ(db.Rows(QStringLiteral("SELECT COUNT(*) FROM tblFiles")).at(0).at(0), QStringLiteral("3"));
  // Nothing of it in any file the run may have left in the test's folders.
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
    // Files of 1 MiB (1048576 bytes) and more are skipped.
    if (entry.is_regular_file() && entry.file_size() < (1 << 20)) {
      EXPECT_EQ(erptest::ReadText(entry.path()).find("Canary"), std::string::npos) << entry.path();
    }
  }
}

// The keyring of a private session bus (gnome-keyring), and none at all.
TEST_F(ErpConnect, PasswordComesFromTheKeyringOrIsAskedOnce) {
  const auto cluster = erptest::RunningCluster();
  if (!cluster) GTEST_SKIP() << "no PostgreSQL cluster";
  erptest::TestDatabase db(sorvani::Dialect::PostgreSql, dir_.path());
  const fs::path home = dir_.path() / "home";
  fs::create_directories(home);
  const fs::path ini = home / "Sorvex.INI";
  {
    // The inner block closes the stream, so the file is complete before the tool reads it.
    // set-password gets neither user nor server on its command line; they are set here and must
    // agree with the key checked below.
    std::ofstream out(ini);
    out << "[MAIN]\nUSER=postgres\nSERVER=" << db.server().toStdString() << "\nDRIVER=PostgreSQL Unicode\n";
  }
  const std::string password = "Secr3t;{x} ñ";
  const std::string tool = ERP_TOOL;
  const std::string env = "HOME='" + home.string() + "' XDG_DATA_HOME='" + home.string() + "' SORVANI_INI='" +
                          ini.string() + "' ERP_TOOL_PASSWORD='" + password + "' ";
  const std::string connect = tool + " connect 'PostgreSQL Unicode' '" + db.server().toStdString() + "' " +
                              db.database().toStdString() + " postgres";
  const std::string key = "postgres@" + db.server().toStdString();

  // Everything runs in one shell on one bus, since the stored password lives in the daemon of that
  // bus. The escaped dollars survive the outer shell's double quotes, so the variable and the exit
  // status are expanded by the inner shell, and the password never appears in the command text.
  const std::string withKeyring = Shell(
      env +
      "dbus-run-session -- sh -c \"echo -n unlock | gnome-keyring-daemon --unlock --components=secrets "
      ">/dev/null; printf '%s\\n' \\\"\\$ERP_TOOL_PASSWORD\\\" | " +
      tool + " set-password; echo rc=\\$?; " + tool + " check-keyring '" + key + "'; " + connect + "\" 2>&1");
  EXPECT_NE(withKeyring.find("rc=0"), std::string::npos) << withKeyring;
  EXPECT_NE(withKeyring.find("MATCH\n"), std::string::npos) << withKeyring;
  // Needed besides the line above, because the text "NO MATCH" contains "MATCH" too.
  EXPECT_EQ(withKeyring.find("NO MATCH"), std::string::npos) << withKeyring;
  EXPECT_NE(withKeyring.find("CONNECTED 1 1"), std::string::npos) << withKeyring;
  EXPECT_NE(withKeyring.find("PASSWORD_BOXES 0"), std::string::npos) << withKeyring;
  EXPECT_EQ(withKeyring.find("Secr3t"), std::string::npos) << withKeyring;

  // No session bus: storing fails with a reason; the viewer asks once and keeps the answer.
  // Without a display either, so that no bus gets launched on the side.
  const std::string noBus = "env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY " + env;
  // After a pipeline, $? is the status of its last command, here the tool and not printf.
  const std::string stored = Shell("printf 'x\\n' | " + noBus + tool + " set-password; echo rc=$?");
  EXPECT_NE(stored.find("rc=1"), std::string::npos) << stored;
  const std::string asked = Shell(noBus + connect + " 2>&1");
  EXPECT_NE(asked.find("CONNECTED 1 1"), std::string::npos) << asked;
  EXPECT_NE(asked.find("PASSWORD_BOXES 1"), std::string::npos) << asked;
  EXPECT_EQ(erptest::ReadText(ini).find("Secr3t"), std::string::npos);
}

}  // namespace
