// The archive dialog's logic without a display: how values show and how the search is built.
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "erp/archive.h"
#include "settings.h"

namespace {

using namespace sorvani;

// Locales are passed in explicitly, so the machine's settings play no part. Text that is not a
// date comes back unchanged, and an empty value stays empty.
TEST(ArchiveFormat, DatesInTheShortFormatWithTheTimeWhenThereIsOne) {
  const QLocale es(QLocale::Spanish, QLocale::Spain);
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const struct {
    const char* value;
    QLocale locale;
    QString expected;
  } cases[] = {
      {"2026-01-15", es, es.toString(QDate(2026, 1, 15), QLocale::ShortFormat)},
      {"2026-01-15", us, us.toString(QDate(2026, 1, 15), QLocale::ShortFormat)},
      // SQL Server's datetime at midnight is a plain date.
      {"2026-01-15 00:00:00.000", es, es.toString(QDate(2026, 1, 15), QLocale::ShortFormat)},
      {"", es, QString()},
      {"mañana", es, QStringLiteral("mañana")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(archive::FormatDate(QString::fromUtf8(c.value), c.locale), c.expected);
  }
  const QString withTime = archive::FormatDate(QStringLiteral("2026-01-15 10:30:05.000"), es);
  EXPECT_TRUE(withTime.startsWith(es.toString(QDate(2026, 1, 15), QLocale::ShortFormat) + u' '))
      << withTime.toStdString();
  EXPECT_TRUE(withTime.contains(QStringLiteral("10:30:05"))) << withTime.toStdString();
}

// Values arrive with a decimal point whatever the locale; only the output follows it. The half in
// -12.345 goes away from zero, giving -12.35, and an empty value does not turn into 0.00.
TEST(ArchiveFormat, TotalsGroupedWithTwoDecimalsInTheLocalesSeparators) {
  const QLocale es(QLocale::Spanish, QLocale::Spain);
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const struct {
    const char* value;
    const QLocale& locale;
    const char* expected;
  } cases[] = {
      {"1234567.5", us, "1,234,567.50"},
      {"96.8", us, "96.80"},
      {"1210", us, "1,210.00"},
      {"0", us, "0.00"},
      {"-12.345", us, "-12.35"},
      {"1234567.5", es, "1.234.567,50"},
      {"", us, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(archive::FormatTotal(QString::fromUtf8(c.value), c.locale), QString::fromUtf8(c.expected));
  }
}

// A leading space, a fraction and a sign are accepted. Halves round up, so 2026.5 is 2027, and a
// number too large for a year throws instead of being cut down.
TEST(ArchiveYear, OnlyNumbersPassAndTheYearIsRounded) {
  for (const char* text : {"2026", " 2026", "2026.4", "-1"})
    EXPECT_TRUE(archive::IsNumber(QString::fromUtf8(text)));
  for (const char* text : {"", " ", "20a6", "año"}) EXPECT_FALSE(archive::IsNumber(QString::fromUtf8(text)));
  EXPECT_EQ(archive::YearOf(QStringLiteral("2026.5")), 2027);
  EXPECT_THROW(archive::YearOf(QStringLiteral("99999")), odbc::Error);
}

TEST(ArchiveSearch, UserTextIsBoundAndTheYearIsADateRange) {
  archive::SearchCriteria c;
  c.company = 3;
  c.series = 7;
  c.nif = QStringLiteral("X'1");
  c.year = QStringLiteral("2026");
  c.documento = QStringLiteral("F_1%");
  for (const Dialect dialect : {Dialect::Sqlite, Dialect::PostgreSql, Dialect::SqlServer}) {
    const auto s = archive::SearchStatement(c, dialect);
    // With no quote anywhere in the statement, the apostrophe in X'1 can only have travelled as a
    // parameter.
    EXPECT_FALSE(s.sql.contains(u'\'')) << s.sql.toStdString();
    EXPECT_FALSE(s.sql.contains(QStringLiteral("YEAR"), Qt::CaseInsensitive));
    ASSERT_EQ(s.params.size(), 6u);
    EXPECT_EQ(std::get<int32_t>(s.params[0]), 3);
    EXPECT_EQ(std::get<int32_t>(s.params[1]), 7);
    EXPECT_EQ(std::get<QString>(s.params[2]), QStringLiteral("X'1"));
    EXPECT_EQ(std::get<QString>(s.params[3]), QStringLiteral("2026-01-01"));
    // The upper bound is the first day of the next year and is itself excluded, so the whole of 31
    // December counts whatever the time.
    EXPECT_EQ(std::get<QString>(s.params[4]), QStringLiteral("2027-01-01"));
    // The fragment is wrapped in percent signs and the user's own wildcards are kept: F_1% becomes
    // %F_1%%.
    EXPECT_EQ(std::get<QString>(s.params[5]), QStringLiteral("%F_1%%"));
  }
  c.documento.clear();
  // Without a fragment its condition goes, and its parameter with it.
  EXPECT_EQ(archive::SearchStatement(c, Dialect::Sqlite).params.size(), 5u);
  // The search holds the series id in 16 bits.
  c.series = 40000;
  EXPECT_THROW(archive::SearchStatement(c, Dialect::Sqlite), odbc::Error);
}

TEST(ArchiveSettings, ReadBackAsTheDialogLoadsThem) {
  // mkdtemp writes the final name into this array, so it cannot be a string constant.
  char pattern[] = "/tmp/archive-unit.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path dir(pattern);
  ::setenv("SORVANI_INI", (dir / "Sorvex.INI").c_str(), 1);
  // A fixed date, different from the 2025 stored below, makes it plain when the year is a
  // fallback.
  const QDate today(2031, 5, 6);

  // Nothing has been written yet: company 0, no series and the year of the given date.
  auto r = archive::ReadRemembered(today);
  EXPECT_EQ(r.company, 0);
  EXPECT_EQ(r.year, 2031);
  EXPECT_TRUE(r.series.isEmpty());

  archive::WriteRemembered(QStringLiteral("B"), 2, QStringLiteral("2025"));
  r = archive::ReadRemembered(today);
  EXPECT_EQ(r.company, 2);
  EXPECT_EQ(r.year, 2025);
  EXPECT_EQ(r.series, QStringLiteral("B"));

  WriteIniValue(QStringLiteral("MAIN"), QStringLiteral("EJERCICIO"), QStringLiteral("0"));
  // The leading number is read and rounded, and the rest ignored: 2.6abc gives company 3.
  WriteIniValue(QStringLiteral("MAIN"), QStringLiteral("COMPANY"), QStringLiteral("2.6abc"));
  r = archive::ReadRemembered(today);
  EXPECT_EQ(r.year, 2031);
  EXPECT_EQ(r.company, 3);
  std::filesystem::remove_all(dir);
}

}  // namespace
