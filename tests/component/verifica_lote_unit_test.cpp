// The pieces of `kaldoven verifica-lote` that need no service: signer fields, report cells,
// document names, verdicts and times.
#include <gtest/gtest.h>

#include <chrono>

#include "batch/batch.h"
#include "batch/document_names.h"
#include "batch/report.h"
#include "batch/signer_fields.h"

namespace {

using namespace kaldoven::tools::batch;

// Feeds tables of inputs to the batch helpers and compares their results, with no process or
// network involved. The helpers cover a container's path through the batch: the answer line is
// split into signer fields and a verdict, the embedded name is made into a usable file name, and
// the cells are escaped for CSV or JSON. They are called as independent functions, so the tests
// share no state and need no order.
TEST(VerificaLoteUnit, SplitsTheSignerLine) {
  struct Case {
    const char* line;
    SignerFields want;
  } cases[] = {
      {"00 NOMBRE ROJO MARIA - NIF 00000000T", {"ROJO MARIA", "00000000T", "", ""}},
      {"00 ENTIDAD ACME - CIF X0000000X - NOMBRE ROJO MARIA - NIF 00000000T",
       {"ACME", "X0000000X", "ROJO MARIA", "00000000T"}},
      // Names that hold the separators' words keep them.
      {"00 ENTIDAD NOMBRE Y CIA - CIF B1 - NOMBRE DE LA ROSA ANA - NIF 1T",
       {"NOMBRE Y CIA", "B1", "DE LA ROSA ANA", "1T"}},
      {"00 ENTIDAD X - CIF B1", {"X", "B1", "", ""}},
      // Another form keeps the service's words whole; "00" alone names nobody.
      {"00 ENTIDAD X", {"ENTIDAD X", "", "", ""}},
      {"00 nombre rojo - NIF 1T", {"nombre rojo - NIF 1T", "", "", ""}},
      {"00", {}},
      {"12 Firma no válida para la factura telemática incorporada.", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitSignerLine(c.line), c.want) << c.line;
}

// Two rules apply in turn. Text that starts with =, +, -, @, a tab or a CR gets an apostrophe in
// front, so a spreadsheet shows it as text. The result is then quoted if it holds a comma, a quote
// or a line break, with inner quotes doubled. An equals sign further in, as in a=b, changes
// nothing.
TEST(VerificaLoteUnit, CsvCellsAreQuotedAndNeverFormulas) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"", ""},
      {"factura.pdf", "factura.pdf"},
      {"a,b", "\"a,b\""},
      {"di \"hola\"", "\"di \"\"hola\"\"\""},
      {"dos\nlíneas", "\"dos\nlíneas\""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1", "'+1"},
      {"-1", "'-1"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"a=b", "a=b"},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvCell(c.text), c.want) << c.text;
}

TEST(VerificaLoteUnit, JsonStringsAreEscapedUtf8) {
  EXPECT_EQ(JsonString("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(JsonString("\n\r\t\x01"), R"("\n\r\t\u0001")");
  EXPECT_EQ(JsonString("errónea"), "\"errónea\"");
  EXPECT_EQ(JsonString("\xff"), "\"\xEF\xBF\xBD\"");  // not UTF-8: U+FFFD
  EXPECT_EQ(ReportJson({}), "[]\n");
  // The extension decides the format whatever its case, and a bare "json" has no extension.
  EXPECT_TRUE(WantsJson("informe.JSON"));
  EXPECT_FALSE(WantsJson("informe.csv"));
  EXPECT_FALSE(WantsJson("json"));
}

TEST(VerificaLoteUnit, DocumentNamesStayInsideTheFolder) {
  struct Case {
    std::string embedded;
    std::string want;
  } cases[] = {
      {"factura.pdf", "factura.pdf"},
      {"..\\..\\fuera.pdf", "fuera.pdf"},
      {"../../etc/passwd", "passwd"},
      {"C:\\facturas\\", "documento"},
      {"..", "documento"},
      {".", "documento"},
      {"", "documento"},
      {"a\x01\nb.pdf", "a__b.pdf"},
      {"a:b?.pdf", "a_b_.pdf"},
      {std::string(300, 'x') + ".pdf", std::string(196, 'x') + ".pdf"},
  };
  // Both kinds of slash separate folders and only the last part is kept; if nothing usable remains
  // the name is "documento". Length is limited to 200 bytes and the extension survives the cut:
  // 196 letters and ".pdf".
  for (const auto& c : cases) EXPECT_EQ(SafeDocumentName(c.embedded), c.want) << c.embedded;
  // A cut never splits a UTF-8 sequence.
  std::string accented = "x";
  // One byte and 150 two-byte letters make 301 bytes before the extension.
  for (int i = 0; i < 150; ++i) accented += "é";
  const std::string cut = SafeDocumentName(accented + ".pdf");
  EXPECT_LE(cut.size(), 200u);
  // With ".pdf" there is room for 196 bytes. After the "x" that leaves 195, half a letter too
  // many, so 194 are kept and the name has 199 bytes.
  EXPECT_EQ(cut, "x" + std::string(accented.substr(1, 194)) + ".pdf");

  // The number goes before the last extension, and a leading dot does not start one.
  EXPECT_EQ(NumberedName("factura.pdf", 2), "factura (2).pdf");
  EXPECT_EQ(NumberedName("factura.tar.gz", 3), "factura.tar (3).gz");
  EXPECT_EQ(NumberedName("LEEME", 2), "LEEME (2)");
  EXPECT_EQ(NumberedName(".perfil", 2), ".perfil (2)");
}

TEST(VerificaLoteUnit, VerdictsAndTimes) {
  EXPECT_EQ(Verdict("00"), "valid");
  for (const char* code : {"11", "12", "13", "14", "15", "16", "19"})
    EXPECT_EQ(Verdict(code), "invalid") << code;
  // These codes leave the signature itself undecided, and an unknown code joins them.
  for (const char* code : {"17", "18", "20", "99"}) EXPECT_EQ(Verdict(code), "unchecked") << code;

  using namespace std::chrono;
  // The 999 milliseconds must be cut off, not rounded up to the next second.
  const auto when =
      sys_days(year(2026) / December / 18) + hours(10) + minutes(30) + seconds(5) + milliseconds(999);
  EXPECT_EQ(IsoTimeUtc(when), "2026-12-18T10:30:05Z");
  EXPECT_EQ(IsoTimeUtc(sys_days(year(2000) / February / 29)), "2000-02-29T00:00:00Z");
}

}  // namespace
