// The report of a batch: one row per container, as JSON or as CSV with the same columns.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kaldoven::tools::batch {

// Every field is UTF-8 text.
struct ReportRow {
  std::string path;     // the container as it was found or named
  std::string name;     // the document's name inside it; empty when it could not be read
  std::string code;     // the result line's two-digit code
  std::string text;     // the whole result line, as `kaldoven verifica` prints it
  std::string verdict;  // "valid", "invalid" or "unchecked"
  std::string signer;
  std::string taxId;
  std::string representative;
  std::string representativeTaxId;
  std::string sha256;  // of the container's bytes, lower-case hex; empty when it could not be read
  std::string time;    // when its verification finished, ISO 8601 UTC
};

// The column names, in order: the JSON keys and the CSV header.
inline constexpr std::array<std::string_view, 11> kReportColumns = {
    "path",   "name", "code", "text", "verdict", "signer", "taxId", "representative", "representativeTaxId",
    "sha256", "time"};

// `text` as a JSON string, quotes included. Bytes that are not UTF-8 become U+FFFD, so the
// report is always valid UTF-8.
std::string JsonString(std::string_view text);

// One CSV cell: quoted when it holds a comma, a quote or a line break, quotes doubled. A cell a
// spreadsheet would take for a formula (starting with =, +, -, @, tab or CR) gets a leading single
// quote first, so that opening the report never runs what a container's name or a service's answer
// put there.
std::string CsvCell(std::string_view text);

// An array of objects with the keys above, one per row, in order.
std::string ReportJson(const std::vector<ReportRow>& rows);
// A header row and one row per container, CR LF line ends.
std::string ReportCsv(const std::vector<ReportRow>& rows);

// JSON when the file name ends in ".json" (any case), CSV otherwise.
bool WantsJson(std::string_view fileName);

}  // namespace kaldoven::tools::batch
