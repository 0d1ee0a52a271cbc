// Connection strings, quoting and the masking of the password in error texts.
#include <gtest/gtest.h>

#include "erp/dialect.h"
#include "erp/odbc.h"

namespace {

using sorvani::BuildConnectionString;
using sorvani::ConnectionSettings;

// Compares built connection strings, dialect choices and masked error texts with exact
// expectations; no connection is opened. Quoting of single values comes first, then whole strings
// for SQL Server, PostgreSQL and SQLite, where the same quoting shows up inside the result. One
// settings object is changed step by step, so each expectation depends on the assignments before
// it.
TEST(ErpConnectionString, QuotesValuesThatNeedIt) {
  // A value with a semicolon or a brace is wrapped in braces and each closing brace inside is
  // doubled, so x} becomes {x}}}. An opening brace is not doubled.
  const struct {
    const char* value;
    const char* quoted;
  } cases[] = {
      {"plain", "plain"},     {"", ""},        {"a;b", "{a;b}"},
      {"{x", "{{x}"},         {"x}", "{x}}}"}, {"a}b;c", "{a}}b;c}"},
      {"sp ace=", "sp ace="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sorvani::OdbcValue(QString::fromUtf8(c.value)), QString::fromUtf8(c.quoted)) << c.value;
  }
}

TEST(ErpConnectionString, FollowsTheDriversDialect) {
  ConnectionSettings s{QStringLiteral("SQL Server"), QStringLiteral("SRV\\ERP"),  QStringLiteral("Brenk"),
                       QStringLiteral("p;w}d"),      QStringLiteral("Brenk2026"), {}};
  EXPECT_EQ(BuildConnectionString(s),
            "driver={SQL Server};server=SRV\\ERP;uid=Brenk;pwd={p;w}}d};Database=Brenk2026;TDS_Version=7.4");
  s.tdsVersion = QStringLiteral("7.3");
  EXPECT_TRUE(BuildConnectionString(s).endsWith(";TDS_Version=7.3"));

  s.driver = QStringLiteral("PostgreSQL Unicode");
  // The part after the comma is a number, so it moves to port=. tdsVersion is still 7.3 here but
  // must not appear.
  s.server = QStringLiteral("127.0.0.1,5433");
  EXPECT_EQ(
      BuildConnectionString(s),
      "driver={PostgreSQL Unicode};server=127.0.0.1;port=5433;uid=Brenk;pwd={p;w}}d};Database=Brenk2026");
  s.server = QStringLiteral("db.example,x");  // not a port: left to the driver
  EXPECT_TRUE(BuildConnectionString(s).contains(";server=db.example,x;uid="));

  s.driver = QStringLiteral("SQLite3");
  // Server, user and password are still set, yet the SQLite string carries none of them.
  s.database = QStringLiteral("/srv/erp;1/brenk.db");
  EXPECT_EQ(BuildConnectionString(s),
            "driver={SQLite3};Database={/srv/erp;1/brenk.db};NoCreat=1;Timeout=60000");
}

TEST(ErpConnectionString, DialectFromDriverName) {
  EXPECT_EQ(sorvani::DialectForDriver(QStringLiteral("SQL Server")), sorvani::Dialect::SqlServer);
  EXPECT_EQ(sorvani::DialectForDriver(QStringLiteral("FreeTDS")), sorvani::Dialect::SqlServer);
  EXPECT_EQ(sorvani::DialectForDriver(QStringLiteral("SQLite3")), sorvani::Dialect::Sqlite);
  EXPECT_EQ(sorvani::DialectForDriver(QStringLiteral("PostgreSQL Unicode")), sorvani::Dialect::PostgreSql);
}

TEST(ErpErrors, PasswordIsMaskedInEveryForm) {
  // The raw and the brace-quoted form both begin with s3;cr, so one search for that prefix covers
  // both.
  const QString secret = QStringLiteral("s3;cr}t");
  const QString text = QStringLiteral("login failed: pwd={s3;cr}}t}; again s3;cr}t; user Brenk");
  const QString masked = sorvani::odbc::MaskSecret(text, secret);
  EXPECT_FALSE(masked.contains(QStringLiteral("s3;cr")));
  EXPECT_TRUE(masked.contains(QStringLiteral("user Brenk")));
  EXPECT_EQ(sorvani::odbc::MaskSecret(text, {}), text);
}

}  // namespace
