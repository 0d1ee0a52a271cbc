/*
 * Gives the archive dialog its database statements, the text of its grid cells and its remembered
 * choices, with no widget involved. A search goes from SearchStatement, which checks the criteria
 * and builds SQL with its parameters, to Search, which runs it and turns the result into display
 * rows through FormatDate and FormatTotal. Summary uses the same formatters and the same join, so
 * the confirmation shows dates and totals as the grid does. Text from the year box and from the
 * settings file is narrowed to 16 bits, but an oversized setting becomes 0 while an oversized year
 * throws. No state is kept here between calls.
 */
#include "erp/archive.h"

#include <QDateTime>
#include <QTime>

#include <cmath>
#include <limits>

#include "numbers.h"
#include "settings.h"

namespace sorvani::archive {
namespace {

const QString kMain = QStringLiteral("MAIN");

// Shared by the year and series checks, so both range errors reach the user with the same text.
[[noreturn]] void Overflow() {
  throw odbc::Error(QStringLiteral("Desbordamiento"));
}

// A setting's leading number rounded to an integer; 0 when it does not fit 16 bits.
int16_t SettingNumber(const QString& key) {
  const double value = std::round(LeadingNumber(ReadIniValue(kMain, key)));
  // The range test must come before the cast, because converting a double that int16_t cannot hold
  // is undefined. A setting of 40000 therefore gives 0, which ReadRemembered treats as no year at
  // all.
  if (!std::isfinite(value) || value < std::numeric_limits<int16_t>::min() ||
      value > std::numeric_limits<int16_t>::max()) {
    return 0;
  }
  return static_cast<int16_t>(value);
}

// Yields a finite number or nothing; blank text counts as nothing, not as zero. IsNumber and
// YearOf both rely on it, so text that passes the first cannot fail the second as a non-number,
// only as out of range.
std::optional<double> ParseNumber(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  // The C form is tried first, so in "2026.0" the point is a decimal point and the value is 2026.
  // Text it rejects, such as "12,5", gets a second reading with the Spanish decimal comma.
  double value = QLocale::c().toDouble(t, &ok);
  if (!ok) value = QLocale(QLocale::Spanish, QLocale::Spain).toDouble(t, &ok);
  // Words such as "inf" and "nan" can parse successfully, hence the separate test for a finite
  // value.
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The join every statement of the dialog reads.
const QString kFrom = QStringLiteral(
    " FROM tbcRegistrosIVA LEFT JOIN tbcCuentas ON tbcCuentas.IdEmpresa = tbcRegistrosIVA.IdEmpresa AND "
    "tbcRegistrosIVA.Cuenta = tbcCuentas.IdNumero");

}  // namespace

Remembered ReadRemembered(const QDate& today) {
  Remembered r;
  r.company = SettingNumber(QStringLiteral("COMPANY"));
  r.year = SettingNumber(QStringLiteral("EJERCICIO"));
  // Covers a missing year as well as one that SettingNumber turned into 0. The company gets no
  // such replacement: 0 stays and simply may match no entry of the list.
  if (r.year == 0) r.year = static_cast<int16_t>(today.year());
  r.series = ReadIniValue(kMain, QStringLiteral("SERIE"));
  return r;
}

void WriteRemembered(const QString& seriesCode, int32_t companyId, const QString& yearText) {
  WriteIniValue(kMain, QStringLiteral("SERIE"), seriesCode);
  WriteIniValue(kMain, QStringLiteral("COMPANY"), QString::number(companyId));
  // The year is stored as typed, not as a number; SettingNumber parses and rounds it at the next
  // reading.
  WriteIniValue(kMain, QStringLiteral("EJERCICIO"), yearText);
}

// Splits the text at its tenth character: the date before it, an optional time after it.
// "2026-01-15 10:30:00.000" becomes "15/01/2026 10:30:00", the fraction being cut off by the
// eight-character limit on the time.
QString FormatDate(const QString& value) {
  if (value.isEmpty()) return {};
  const QDate date = QDate::fromString(value.left(10), Qt::ISODate);
  if (!date.isValid()) return value;
  const QString text = date.toString(QStringLiteral("dd/MM/yyyy"));
  QString rest = value.mid(10).trimmed();
  // ISO text may join date and time with a T instead of a space; both forms leave the bare time
  // here.
  if (rest.startsWith(u'T')) rest.remove(0, 1);
  if (rest.isEmpty()) return text;
  QTime time = QTime::fromString(rest.left(8), QStringLiteral("HH:mm:ss"));
  // Accepts a time without seconds: "10:30" fails the first pattern, matches this one and is shown
  // as "10:30:00".
  if (!time.isValid()) time = QTime::fromString(rest.left(5), QStringLiteral("HH:mm"));
  // Midnight is a date without a time of day.
  if (!time.isValid() || time == QTime(0, 0)) return text;
  return text + u' ' + time.toString(QStringLiteral("HH:mm:ss"));
}

// Works on the text of the absolute value and puts the sign back at the end. "-1234567.891" gives
// "1234567.89", then "1.234.567" and "89", and finally "-1.234.567,89". Text that is not a number
// comes back unchanged.
QString FormatTotal(const QString& value) {
  if (value.isEmpty()) return {};
  bool ok = false;
  const double number = QLocale::c().toDouble(value.trimmed(), &ok);
  if (!ok) return value;
  // Grouped every three digits: the pattern always groups, even below ten thousand.
  QString digits = QString::number(std::fabs(number), 'f', 2);
  const QString decimals = digits.right(2);
  // Drops the point and the two decimals, leaving the whole part for grouping.
  digits.chop(3);
  QString grouped;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // A separator goes in where the digits still to come are a multiple of three. With the seven
    // digits of 1234567 that is at i = 1 (six left) and i = 4 (three left); i = 0 is excluded so
    // that "123" gets no leading point.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += u'.';
    grouped += digits[i];
  }
  // The sign depends on the rounded text as well, so -0.004 is shown as "0,00" and not as "-0,00".
  const bool negative = number < 0 && QString::number(std::fabs(number), 'f', 2) != QLatin1String("0.00");
  return (negative ? QStringLiteral("-") : QString()) + grouped + u',' + decimals;
}

bool IsNumber(const QString& text) {
  return ParseNumber(text).has_value();
}

int16_t YearOf(const QString& text) {
  const auto value = ParseNumber(text);
  if (!value) throw odbc::Error(QStringLiteral("No coinciden los tipos"));
  // Rounding comes before the range check, so the check sees the value that is really returned:
  // "2026.4" gives 2026 and "2026.5" gives 2027.
  const double rounded = std::round(*value);
  if (rounded < std::numeric_limits<int16_t>::min() || rounded > std::numeric_limits<int16_t>::max()) {
    Overflow();
  }
  return static_cast<int16_t>(rounded);
}

std::vector<Item> Companies(odbc::Connection& connection) {
  std::vector<Item> items;
  odbc::Statement statement(connection);
  statement.Execute(QStringLiteral("Select IdNumero,Codigo,NombreCial from tblEmpresas"));
  while (statement.Fetch()) {
    bool ok = false;
    const int id = statement.Text(0).toInt(&ok);
    // A company the 16-bit company id cannot hold cannot be worked in: it is not offered.
    if (!ok || id < std::numeric_limits<int16_t>::min() || id > std::numeric_limits<int16_t>::max()) continue;
    // Text and id stay together in one item, so the dialog can show the label and later read the
    // id from the chosen entry.
    items.push_back({u'[' + statement.Text(1) + QStringLiteral("] - ") + statement.Text(2), id});
  }
  return items;
}

std::vector<Item> Series(odbc::Connection& connection, int16_t company) {
  std::vector<Item> items;
  odbc::Statement statement(connection);
  statement.Execute(QStringLiteral("Select IdNumero,Codigo from tbcSeriesNumeracion WHERE IdEmpresa=?"),
                    {int32_t{company}});
  while (statement.Fetch()) items.push_back({statement.Text(1), statement.Text(0).toInt()});
  return items;
}

// Builds the statement without running it. Series and year are checked first, so bad criteria
// throw before there is any SQL. Parameters are pushed in the order in which their question marks
// appear; a new condition must add both at the same point.
Statement SearchStatement(const SearchCriteria& c, Dialect dialect) {
  if (c.series < std::numeric_limits<int16_t>::min() || c.series > std::numeric_limits<int16_t>::max()) {
    Overflow();
  }
  const int year = YearOf(c.year);
  Statement s;
  s.sql = QStringLiteral(
              "SELECT tbcRegistrosIVA.IdNumero AS IdRegistro, tbcRegistrosIVA.Codigo AS RegIVA, "
              "tbcCuentas.Codigo AS CodCuenta, tbcRegistrosIVA.Nombre AS NomCuenta, "
              "tbcRegistrosIVA.Documento AS Documento, tbcRegistrosIVA.Fecha AS Fecha, "
              "tbcRegistrosIVA.TotalFra AS TotalFra, (SELECT COUNT(*) FROM tblFiles WHERE "
              "tblFiles.IdEmpresa = tbcRegistrosIVA.IdEmpresa AND tblFiles.IdTableParent = 1032 AND "
              "tblFiles.IdItemParent = tbcRegistrosIVA.IdNumero) AS Vinculado") +
          kFrom +
          QStringLiteral(
              " WHERE tbcRegistrosIVA.IdEmpresa = ? AND tbcRegistrosIVA.Libro = 0 AND "
              "tbcRegistrosIVA.IdSerie = ? AND tbcRegistrosIVA.NIF = ?");
  s.params = {int32_t{c.company}, c.series, c.nif};
  if (year >= 1 && year <= 9998) {
    // SQLite keeps dates as ISO text and compares them as text; the others compare dates.
    const QString date = dialect == Dialect::Sqlite ? QStringLiteral("?") : QStringLiteral("CAST(? AS DATE)");
    // The range is half open: 2026 becomes from 2026-01-01 up to but not including 2027-01-01, so
    // an entry late on 31 December still counts whatever its time of day.
    s.sql += QStringLiteral(" AND tbcRegistrosIVA.Fecha >= ") + date +
             QStringLiteral(" AND tbcRegistrosIVA.Fecha < ") + date;
    s.params.push_back(QDate(year, 1, 1).toString(Qt::ISODate));
    s.params.push_back(QDate(year + 1, 1, 1).toString(Qt::ISODate));
  } else if (year == 9999) {
    // The last four-digit year has no upper bound, because the following 1 January would need a
    // five-digit year.
    const QString date = dialect == Dialect::Sqlite ? QStringLiteral("?") : QStringLiteral("CAST(? AS DATE)");
    s.sql += QStringLiteral(" AND tbcRegistrosIVA.Fecha >= ") + date;
    s.params.push_back(QStringLiteral("9999-01-01"));
  } else {
    // No date has a year outside 1..9999.
    s.sql += QStringLiteral(" AND 1 = 0");
  }
  if (!c.documento.isEmpty()) {
    // Wildcards the user typed keep their meaning: a containment test, not a literal match.
    s.sql += QStringLiteral(" AND tbcRegistrosIVA.Documento LIKE ?");
    s.params.push_back(u'%' + c.documento + u'%');
  }
  s.sql += QStringLiteral(" ORDER BY tbcRegistrosIVA.Codigo");
  return s;
}

// Cells are read by position, so the indexes here must follow the column order of SearchStatement:
// 0 is the id, 1 to 6 are shown, and 7 is the count of linked files. A count of 2, for example,
// marks the row as linked and shows "Si".
std::vector<GridRow> Search(odbc::Connection& connection, const SearchCriteria& criteria, Dialect dialect) {
  const Statement s = SearchStatement(criteria, dialect);
  std::vector<GridRow> rows;
  for (const QStringList& r : connection.Query(s.sql, s.params)) {
    GridRow row;
    row.id = r.value(0).toInt();
    row.linked = r.value(7).toLongLong() != 0;
    row.cells = {r.value(1),
                 r.value(2),
                 r.value(3),
                 r.value(4),
                 FormatDate(r.value(5)),
                 FormatTotal(r.value(6)),
                 row.linked ? QStringLiteral("Si") : QStringLiteral("No")};
    rows.push_back(std::move(row));
  }
  return rows;
}

// The left join keeps an entry whose account is not found, so a missing account does not make the
// entry look nonexistent. The positions follow this statement's own shorter column list: the total
// is 4 here but 6 in Search.
std::optional<QString> Summary(odbc::Connection& connection, int16_t company, int32_t registerId) {
  const auto rows = connection.Query(
      QStringLiteral("SELECT tbcRegistrosIVA.Codigo AS RegIVA, tbcCuentas.Codigo AS CodCuenta, "
                     "tbcRegistrosIVA.Nombre AS NomCuenta, tbcRegistrosIVA.Fecha AS Fecha, "
                     "tbcRegistrosIVA.TotalFra AS TotalFra") +
          kFrom +
          QStringLiteral(" WHERE tbcRegistrosIVA.IdEmpresa = ? AND tbcRegistrosIVA.Libro = 0 AND "
                         "tbcRegistrosIVA.IdNumero = ?"),
      {int32_t{company}, registerId});
  if (rows.empty()) return std::nullopt;
  const QStringList& r = rows.front();
  const QString crlf = QStringLiteral("\r\n");
  return QStringLiteral("Registro IVA:\t") + r.value(0) + crlf + QStringLiteral("Cuenta:\t\t") + r.value(1) +
         crlf + QStringLiteral("Nombre:\t\t") + r.value(2) + crlf + QStringLiteral("Fecha:\t\t") +
         FormatDate(r.value(3)) + crlf + QStringLiteral("Total Fra.:\t") + FormatTotal(r.value(4)) + crlf +
         crlf + QStringLiteral("¿Confirma adjuntar el documento al Registro de IVA?");
}

// The code is compared exactly, within one company and one series. Should several entries match,
// the first row returned wins, and no order is requested.
std::optional<int32_t> FindByCode(odbc::Connection& connection, int16_t company, int32_t series,
                                  const QString& code) {
  const auto rows = connection.Query(
      QStringLiteral("SELECT IdNumero FROM tbcRegistrosIVA WHERE IdEmpresa = ? AND IdSerie = ? AND Libro = 0 "
                     "AND Codigo = ?"),
      {int32_t{company}, series, code});
  if (rows.empty()) return std::nullopt;
  return rows.front().value(0).toInt();
}

}  // namespace sorvani::archive
