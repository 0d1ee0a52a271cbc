/*
 * Turns report rows into the text of a JSON array or a CSV table. Both writers take a row's values
 * through Fields and pair them by position with kReportColumns, so the two formats share columns
 * and order. Each value has malformed UTF-8 replaced and is then escaped by the rules of its
 * format.
 */
#include "batch/report.h"

#include <algorithm>
#include <cstdio>

#include "platform/text/utf.h"

namespace kaldoven::tools::batch {
namespace {

// The order must follow kReportColumns; the compiler checks only that there are not too many
// entries. The pointers are valid only as long as `row`.
std::array<const std::string*, kReportColumns.size()> Fields(const ReportRow& row) {
  return {&row.path,
          &row.name,
          &row.code,
          &row.text,
          &row.verdict,
          &row.signer,
          &row.taxId,
          &row.representative,
          &row.representativeTaxId,
          &row.sha256,
          &row.time};
}

}  // namespace

std::string JsonString(std::string_view text) {
  // The round trip through UTF-16 replaces malformed sequences.
  const std::string utf8 = platform::text::Utf16ToUtf8(platform::text::Utf8ToUtf16(text));
  std::string out = "\"";
  for (const char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string CsvCell(std::string_view text) {
  std::string cell;
  // The quote mark goes in before the test for quoting, so it ends up inside the quoted cell:
  // =A1,B1 becomes "'=A1,B1".
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) cell = "'";
  cell += text;
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string ReportJson(const std::vector<ReportRow>& rows) {
  std::string out = "[";
  for (size_t r = 0; r < rows.size(); ++r) {
    out += r == 0 ? "\n  {" : ",\n  {";
    const auto fields = Fields(rows[r]);
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out += ", ";
      out += JsonString(kReportColumns[i]) + ": " + JsonString(*fields[i]);
    }
    out += "}";
  }
  // No rows give "[]" on one line.
  return out + (rows.empty() ? "]\n" : "\n]\n");
}

std::string ReportCsv(const std::vector<ReportRow>& rows) {
  std::string out;
  for (size_t i = 0; i < kReportColumns.size(); ++i) {
    if (i > 0) out += ',';
    out += kReportColumns[i];
  }
  out += "\r\n";
  for (const auto& row : rows) {
    const auto fields = Fields(row);
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out += ',';
      // Repaired before CsvCell, so its checks see the text that is written.
      out += CsvCell(platform::text::Utf16ToUtf8(platform::text::Utf8ToUtf16(*fields[i])));
    }
    out += "\r\n";
  }
  return out;
}

bool WantsJson(std::string_view fileName) {
  if (fileName.size() < 5) return false;
  std::string tail(fileName.substr(fileName.size() - 5));
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return tail == ".json";
}

}  // namespace kaldoven::tools::batch
