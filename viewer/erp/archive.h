// The archive dialog's logic without widgets: its statements, how the grid shows values and what
// it remembers in the settings file. Every statement runs on the connection it is given; failures throw
// odbc::Error, which the dialog reports under the routine's name.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "erp/dialect.h"
#include "erp/odbc.h"

namespace sorvani::archive {

// --- Settings -------------------------------------------------------------------------------

struct Remembered {
  int16_t company = 0;  // COMPANY, 0 when absent
  int16_t year = 0;     // EJERCICIO, the current year when absent or 0
  QString series;       // SERIE
};

// Reads COMPANY, EJERCICIO and SERIE of section MAIN; `today` gives the current year.
Remembered ReadRemembered(const QDate& today = QDate::currentDate());
// Writes SERIE, COMPANY and EJERCICIO, in that order (only after a successful attachment).
void WriteRemembered(const QString& seriesCode, int32_t companyId, const QString& yearText);

// --- Display --------------------------------------------------------------------------------

// A database date ("2026-01-15", "2026-01-15 10:30:00[.000]") in the locale's short format, the time
// appended when the value has one; text that is not a date comes back unchanged; NULL is empty.
QString FormatDate(const QString& value, const QLocale& locale = QLocale::system());
// A decimal as "#,##0.#0": grouped thousands and two decimals with the locale's separators.
QString FormatTotal(const QString& value, const QLocale& locale = QLocale::system());

// The year box holds a number ("2026", " 2026", "2026.0"); an empty box does not.
bool IsNumber(const QString& text);
// The box's number rounded to an integer; throws odbc::Error("Desbordamiento") outside 16 bits.
int16_t YearOf(const QString& text);

// --- Lists ----------------------------------------------------------------------------------

struct Item {
  QString text;
  int32_t data = 0;
};

// "[Codigo] - NombreCial" per company, in the database's order.
std::vector<Item> Companies(odbc::Connection& connection);
// The company's series codes.
std::vector<Item> Series(odbc::Connection& connection, int16_t company);

// --- Search ---------------------------------------------------------------------------------

struct SearchCriteria {
  int16_t company = 0;
  int32_t series = 0;  // throws "Desbordamiento" above 16 bits, as the search holds it
  QString nif;
  QString year;       // txtEjercicio
  QString documento;  // empty: no condition
};

struct Statement {
  QString sql;
  odbc::Params params;
};

// The register search; the year becomes a date range so that an index on Fecha can serve it.
Statement SearchStatement(const SearchCriteria& criteria, Dialect dialect);

struct GridRow {
  int32_t id = 0;     // IdRegistro; 0 for the blank row
  QStringList cells;  // the seven columns as shown
  bool linked = false;
};

std::vector<GridRow> Search(odbc::Connection& connection, const SearchCriteria& criteria, Dialect dialect);

// The confirmation text of the entry, or std::nullopt when it does not exist.
std::optional<QString> Summary(odbc::Connection& connection, int16_t company, int32_t registerId,
                               const QLocale& locale = QLocale::system());

// IdNumero of the entry with that code in the company and series; std::nullopt when none.
std::optional<int32_t> FindByCode(odbc::Connection& connection, int16_t company, int32_t series,
                                  const QString& code);

}  // namespace sorvani::archive
