// `kaldoven verifica-lote` against verifyd on loopback: a small mixed folder of containers, its
// report in JSON and CSV, the documents it writes and where, exit status and usage errors.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Quote;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::ScopedEnv;
using testing_support::SignDocument;
using testing_support::TestPki;
using testing_support::WriteFile;
using testing_support::WriteTestContainer;

using Row = std::map<std::string, std::string>;

// Just enough JSON for the report: an array of objects whose values are strings.
class JsonReader {
 public:
  explicit JsonReader(std::string text) : text_(std::move(text)) {}

  // Reads the whole text by recursive descent, one character ahead. Malformed input throws
  // std::runtime_error, which GoogleTest reports as a failure of the running test. A key repeated
  // in an object keeps its last value.
  std::vector<Row> Rows() {
    std::vector<Row> rows;
    Expect('[');
    if (Peek() == ']') return Expect(']'), rows;
    do {
      Row row;
      Expect('{');
      do {
        std::string key = String();
        Expect(':');
        row[key] = String();
      } while (Next(','));
      Expect('}');
      rows.push_back(std::move(row));
    } while (Next(','));
    Expect(']');
    Space();
    // Only white space may follow the closing bracket, so a report written twice into one file is
    // rejected.
    if (pos_ != text_.size()) throw std::runtime_error("text after the array");
    return rows;
  }

 private:
  // The cast is needed because std::isspace is undefined for negative values, which bytes of UTF-8
  // text can be where char is signed.
  void Space() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  // Skips white space and returns the next character without consuming it. It throws at the end of
  // the text, so Expect and Next need no bounds check of their own.
  char Peek() {
    Space();
    if (pos_ >= text_.size()) throw std::runtime_error("unexpected end");
    return text_[pos_];
  }
  void Expect(char c) {
    if (Peek() != c) throw std::runtime_error(std::string("expected ") + c + " at " + std::to_string(pos_));
    ++pos_;
  }
  // Drives the do-while loops: a comma is consumed and another round starts, while any other
  // character is left for the Expect that follows. A trailing comma therefore fails in the next
  // round, which demands an opening quote or brace.
  bool Next(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  // After the opening quote the characters are taken straight from text_, not through Peek,
  // because blanks inside a string belong to the value. Bytes above 0x7F pass through unchanged,
  // which keeps UTF-8 intact.
  std::string String() {
    Expect('"');
    std::string out;
    for (;;) {
      if (pos_ >= text_.size()) throw std::runtime_error("unterminated string");
      const char c = text_[pos_++];
      if (c == '"') return out;
      // JSON requires control characters to be escaped, so a raw line break inside a value means
      // the report was written wrongly.
      if (static_cast<unsigned char>(c) < 0x20) throw std::runtime_error("raw control character");
      if (c != '\\') {
        out += c;
        continue;
      }
      const char e = text_[pos_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u':
          out += static_cast<char>(std::stoi(text_.substr(pos_, 4), nullptr, 16)), pos_ += 4;
          break;
        // Covers the escaped quote, backslash and slash, which stand for themselves.
        default:
          out += e;
      }
    }
  }

  std::string text_;
  size_t pos_ = 0;
};

// RFC 4180: a header row naming the columns, then one row per record.
std::vector<Row> ReadCsv(const std::string& text) {
  // There is always a last record with a last cell, so characters can be appended without checking
  // for an empty list.
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote is one literal quote and a single one closes the quoted
      // part. Commas and line breaks are ordinary text until then, so "a,b" in quotes stays one
      // cell.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
        records.back().back() += '"', ++i;
      else if (c == '"')
        quoted = false;
      else
        records.back().back() += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      records.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // The new record starts with one empty cell. Only CR LF outside quotes ends a record; a lone
      // CR or LF is kept as part of the cell.
      records.emplace_back(1);
      ++i;
    } else {
      records.back().back() += c;
    }
  }
  // The CR LF that ends the last row has already opened an empty record. Finding exactly that
  // proves the final line was terminated, and it is then removed so that it does not count as a
  // row.
  EXPECT_EQ(records.back(), std::vector<std::string>(1)) << "the last line has no CR LF";
  records.pop_back();
  std::vector<Row> rows;
  for (size_t r = 1; r < records.size(); ++r) {
    EXPECT_EQ(records[r].size(), records[0].size());
    Row row;
    // Bounded by both lengths, so a row of the wrong width is reported above without reading past
    // its end.
    for (size_t i = 0; i < records[0].size() && i < records[r].size(); ++i)
      row[records[0][i]] = records[r][i];
    rows.push_back(std::move(row));
  }
  return rows;
}

// What a row must say of one container of the folder.
struct Expected {
  // MakeFolder fills this by position, so the order of the fields matters: moving one would shift
  // values silently, as they all share a type.
  std::string code, verdict, name, signer, taxId, representative, representativeTaxId, document;
};

const std::string kPerson = "00 NOMBRE ROJO MARIA - NIF 00000000T";
const std::string kEntity = "00 ENTIDAD ACME - CIF X0000000X - NOMBRE ROJO MARIA - NIF 00000000T";

class VerificaLoteTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so verifyd_ already has its address when the URL
  // is set. The command under test inherits these variables as a child process.
  VerificaLoteTest() {
    Env("XDG_CONFIG_HOME", (tmp_ / "config").string());
    Env("KALDOVEN_CAFILE", (TestPki() / "ca.crt").string());
    // Both spellings are set so that a proxy configured on the machine does not receive the
    // loopback requests.
    Env("NO_PROXY", "127.0.0.1,localhost");
    Env("no_proxy", "127.0.0.1,localhost");
    Env("KALDOVEN_URL", verifyd_.url());
  }

  void Env(const char* name, const std::string& value) {
    env_.push_back(std::make_unique<ScopedEnv>(name, value));
  }

  // The mixed folder; returns what each container's row must say, by container path.
  std::map<std::string, Expected> MakeFolder() {
    const fs::path in = tmp_ / "buzon";
    fs::create_directories(in / "sub");
    const std::string a = "%PDF factura A", b = "<html>factura B</html>", c = "%PDF factura C";
    WriteTestContainer(in / "persona.f64", "factura.pdf", a, SignDocument(a, "person"));
    WriteTestContainer(in / "empresa.F64", "empresa.html", b, SignDocument(b, "entity"));
    // The signature covers the original text while the container carries a longer one, which makes
    // the service answer 12.
    WriteTestContainer(in / "tampered.f64", "cambiada.pdf", a + " y 1.000 EUR", SignDocument(a, "person"));
    WriteFile(in / "roto.f64", "esto no es un contenedor\r\n");
    // A byte-for-byte copy verifies just as well and asks for the same document name, so one of
    // the two must be numbered.
    fs::copy_file(in / "persona.f64", in / "copia.f64");
    WriteTestContainer(in / "sub" / "otra.f64", "factura.pdf", c, SignDocument(c, "person"));
    // The embedded name climbs out of the folder with backslashes. The report shows it as it came,
    // but the document has to be written as fuera.pdf.
    WriteTestContainer(in / "fuera.f64", "..\\..\\fuera.pdf", c, SignDocument(c, "person"));
    // Has no row in the result below: a scan of a folder has to pass over files that are not
    // containers.
    WriteFile(in / "notas.txt", "not a container");
    // Numbers follow the order of the container paths, not the order in which answers arrive.
    // Three containers want factura.pdf: copia gets the plain name, persona gets (2) and sub/otra
    // gets (3). The entity's document is numbered because PlantLink has already taken
    // empresa.html.
    documents_ = {{"factura.pdf", a},     {"empresa (2).html", b}, {"cambiada.pdf", a + " y 1.000 EUR"},
                  {"factura (2).pdf", a}, {"factura (3).pdf", c},  {"fuera.pdf", c}};
    // Appending an empty component leaves a trailing separator, so p plus a file name equals the
    // path in the report.
    const std::string p = (in / "").string();
    // Sorted by path: copia, empresa, fuera, persona, roto, sub/otra, tampered.
    return {
        {p + "copia.f64", {"00", "valid", "factura.pdf", "ROJO MARIA", "00000000T", "", "", "factura.pdf"}},
        {p + "empresa.F64",
         {"00", "valid", "empresa.html", "ACME", "X0000000X", "ROJO MARIA", "00000000T", "empresa (2).html"}},
        {p + "fuera.f64",
         {"00", "valid", "..\\..\\fuera.pdf", "ROJO MARIA", "00000000T", "", "", "fuera.pdf"}},
        {p + "persona.f64",
         {"00", "valid", "factura.pdf", "ROJO MARIA", "00000000T", "", "", "factura (2).pdf"}},
        {p + "roto.f64", {"11", "invalid", "", "", "", "", "", ""}},
        {p + "sub/otra.f64",
         {"00", "valid", "factura.pdf", "ROJO MARIA", "00000000T", "", "", "factura (3).pdf"}},
        {p + "tampered.f64", {"12", "invalid", "cambiada.pdf", "", "", "", "", "cambiada.pdf"}},
    };
  }

  // A link planted in the output folder under a name a document will want.
  void PlantLink(const fs::path& out) {
    // Has to run before the batch: the command must find the name occupied when it picks one for
    // the entity's document.
    fs::create_directories(out);
    WriteFile(tmp_ / "victima", "intacta");
    fs::create_symlink(tmp_ / "victima", out / "empresa.html");
  }

  testing_support::CommandResult Lote(const std::string& arguments) {
    return RunCommand(Quote(KALDOVEN_COMMAND) + " verifica-lote " + arguments);
  }

  void CheckRows(const std::vector<Row>& rows, const std::map<std::string, Expected>& want) {
    // A failed ASSERT leaves only this function, so the calling test goes on with its remaining
    // checks.
    ASSERT_EQ(rows.size(), want.size());
    std::vector<std::string> order;
    for (const auto& row : rows) order.push_back(row.at("path"));
    // The expected rows are in a map and say nothing about order, so sorting is checked on its
    // own. It must hold for any number of jobs.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    for (const auto& row : rows) {
      SCOPED_TRACE(row.at("path"));
      // Eleven columns: the ten checked below and the path. An added column fails here until its
      // check is written.
      ASSERT_EQ(row.size(), 11u);
      // at() throws for a path that is not expected, so an extra container cannot pass unnoticed.
      const auto& w = want.at(row.at("path"));
      EXPECT_EQ(row.at("code"), w.code);
      EXPECT_EQ(row.at("text").substr(0, 2), w.code);
      EXPECT_EQ(row.at("verdict"), w.verdict);
      EXPECT_EQ(row.at("name"), w.name);
      EXPECT_EQ(row.at("signer"), w.signer);
      EXPECT_EQ(row.at("taxId"), w.taxId);
      EXPECT_EQ(row.at("representative"), w.representative);
      EXPECT_EQ(row.at("representativeTaxId"), w.representativeTaxId);
      EXPECT_EQ(row.at("sha256"), Sha256(row.at("path")));
      EXPECT_TRUE(std::regex_match(row.at("time"), iso)) << row.at("time");
    }
  }

  static std::string Sha256(const std::string& path) {
    const auto r = RunCommand("sha256sum " + Quote(path));
    // sha256sum prints the digest first, as 64 hexadecimal digits, followed by the file name.
    return r.output.substr(0, 64);
  }

  static std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
    return names;
  }

  // Everything under `folder`, relative to it.
  static std::set<std::string> Tree(const fs::path& folder) {
    std::set<std::string> names;
    // Folders are listed as well as files, so a stray empty subfolder also breaks the comparison.
    for (const auto& e : fs::recursive_directory_iterator(folder))
      names.insert(e.path().lexically_relative(folder));
    return names;
  }

  testing_support::TempDir tmp_;
  // Declared before env_ because members are built in this order; the constructor needs its URL to
  // fill env_.
  testing_support::Verifyd verifyd_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  // Expected output documents by final name, filled by MakeFolder. The names hold only when
  // PlantLink has also run.
  std::map<std::string, std::string> documents_;
};

TEST_F(VerificaLoteTest, ReportsEveryKindAndWritesDocumentsInsideTheFolder) {
  const auto want = MakeFolder();
  const fs::path out = tmp_ / "work" / "out";
  PlantLink(out);
  const auto r = Lote(Quote((tmp_ / "buzon").string()) + " --out " + Quote(out.string()) + " --report " +
                      Quote((out / "informe.json").string()) + " --jobs 4");
  // One container that is not valid is enough for status 1; here roto.f64 and tampered.f64 both
  // qualify.
  EXPECT_EQ(r.exitCode, 1) << r.output;
  // Not a terminal: no progress line.
  EXPECT_EQ(r.output.find('\r'), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("/s"), std::string::npos) << r.output;
  CheckRows(JsonReader(ReadFile(out / "informe.json")).Rows(), want);

  // Each document under its own name, the planted link neither followed nor replaced.
  std::set<std::string> names = {"informe.json", "empresa.html"};
  for (const auto& [name, bytes] : documents_) {
    EXPECT_EQ(ReadFile(out / name), bytes) << name;
    names.insert(name);
  }
  EXPECT_EQ(Tree(out), names);
  EXPECT_TRUE(fs::is_symlink(out / "empresa.html"));
  EXPECT_EQ(ReadFile(tmp_ / "victima"), "intacta");
  // Nothing was written beside the output folder or above it.
  EXPECT_EQ(Listing(tmp_ / "work"), std::set<std::string>{"out"});
  auto top = Listing(tmp_.path());
  // The settings folder may or may not have been created; erasing an absent name does nothing.
  top.erase("config");
  EXPECT_EQ(top, (std::set<std::string>{"buzon", "victima", "work"}));
}

TEST_F(VerificaLoteTest, CsvAndJobsGiveTheRowsOfVerifica) {
  // No link is planted here, so the document names differ from those in documents_. The two output
  // trees are compared with each other instead.
  const auto want = MakeFolder();
  const auto one = Lote(Quote((tmp_ / "buzon").string()) + " --out " + Quote((tmp_ / "uno").string()) +
                        " --report " + Quote((tmp_ / "uno.csv").string()) + " --jobs 1");
  EXPECT_EQ(one.exitCode, 1) << one.output;
  const auto four = Lote(Quote((tmp_ / "buzon").string()) + " --out " + Quote((tmp_ / "cuatro").string()) +
                         " --report " + Quote((tmp_ / "cuatro.json").string()) + " --jobs 4");
  EXPECT_EQ(four.exitCode, 1) << four.output;

  auto csv = ReadCsv(ReadFile(tmp_ / "uno.csv"));
  auto json = JsonReader(ReadFile(tmp_ / "cuatro.json")).Rows();
  CheckRows(csv, want);
  ASSERT_EQ(csv.size(), json.size());
  for (size_t i = 0; i < csv.size(); ++i) {
    // The time of checking differs between runs. Every other column must be the same for one job
    // and four, and for CSV and JSON.
    csv[i].erase("time");
    json[i].erase("time");
    EXPECT_EQ(csv[i], json[i]);
    // The line `kaldoven verifica` prints for the same container.
    const auto single = RunCommand(Quote(KALDOVEN_COMMAND) + " verifica " + Quote(csv[i].at("path")) + " " +
                                   Quote((tmp_ / "single").string()));
    EXPECT_EQ(single.output, csv[i].at("text") + "\n");
  }
  EXPECT_EQ(Tree(tmp_ / "uno"), Tree(tmp_ / "cuatro"));
}

TEST_F(VerificaLoteTest, AllValidExitsZeroAndFilesAreTakenAsGiven) {
  // The second file has an unrelated extension. A file named on the command line is accepted as
  // given, unlike one found in a folder scan.
  const std::string doc = "%PDF valida";
  WriteTestContainer(tmp_ / "a.f64", "a.pdf", doc, SignDocument(doc, "person"));
  WriteTestContainer(tmp_ / "b.contenedor", "b.pdf", doc, SignDocument(doc, "entity"));
  auto r = Lote(Quote((tmp_ / "a.f64").string()) + " " + Quote((tmp_ / "b.contenedor").string()) +
                " --out=" + Quote((tmp_ / "out").string()));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Without --report the CSV goes to standard output.
  const auto rows = ReadCsv(r.output);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("text"), kPerson);
  EXPECT_EQ(rows[1].at("text"), kEntity);

  // A file that is not there is a container that cannot be read.
  r = Lote(Quote((tmp_ / "a.f64").string()) + " " + Quote((tmp_ / "falta.f64").string()) + " --out " +
           Quote((tmp_ / "out2").string()) + " --report " + Quote((tmp_ / "r.json").string()));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  const auto json = JsonReader(ReadFile(tmp_ / "r.json")).Rows();
  ASSERT_EQ(json.size(), 2u);
  // Rows are sorted by path, so the missing file comes second, after a.f64.
  EXPECT_EQ(json[1].at("text"), "19 No se ha podido leer el fichero firmado.");
  EXPECT_EQ(json[1].at("verdict"), "invalid");
  EXPECT_EQ(json[1].at("sha256"), "");
  EXPECT_EQ(Tree(tmp_ / "out2"), (std::set<std::string>{"a.pdf"}));
}

TEST_F(VerificaLoteTest, NoExchangeLeavesContainersUnchecked) {
  MakeFolder();
  const std::string closed =
      "https://127.0.0.1:" + std::to_string(testing_support::ClosedLoopbackPort()) + "/sincertificados";

  struct Case {
    const char* what;
    std::string url;
    std::string caFile;
  } cases[] = {
      {"service down", closed, (TestPki() / "ca.crt").string()},
      // The certificates shared by the batch's exchanges must still refuse a server nobody trusts.
      {"untrusted server", verifyd_.url(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // These replace the fixture's values for one round only and end with it, so the second case
    // can still use the running service.
    ScopedEnv url("KALDOVEN_URL", c.url);
    ScopedEnv caFile("KALDOVEN_CAFILE", c.caFile);
    const fs::path out = tmp_ / c.what;
    const auto r = Lote(Quote((tmp_ / "buzon").string()) + " --out " + Quote(out.string()) + " --report " +
                        Quote((tmp_ / "r.json").string()) + " --jobs 3");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    for (const auto& row : JsonReader(ReadFile(tmp_ / "r.json")).Rows()) {
      if (row.at("code") == "11") continue;  // the broken file is known bad without the service
      // A failed exchange says nothing about the signature, so the verdict is "unchecked" and not
      // "invalid".
      EXPECT_EQ(row.at("code"), "17") << row.at("path");
      EXPECT_EQ(row.at("verdict"), "unchecked") << row.at("path");
    }
    // The names taken for documents that never came are given back.
    EXPECT_EQ(Tree(out), std::set<std::string>{});
  }
}

TEST_F(VerificaLoteTest, UsageErrors) {
  const std::string out = " --out " + Quote((tmp_ / "out").string());
  const std::string in = " " + Quote(tmp_.path().string());
  // In turn: no arguments, no output folder, no input, zero jobs, a word for the number, one above
  // the limit of 64, a missing value and an unknown option.
  for (const std::string& args : {std::string(), in, out, in + out + " --jobs 0", in + out + " --jobs x",
                                  in + out + " --jobs 65", in + out + " --jobs", in + out + " --rapido"}) {
    const auto r = Lote(args);
    // Status 2 keeps a wrong command line apart from a batch that ran and found containers that
    // were not valid, which gives 1.
    EXPECT_EQ(r.exitCode, 2) << args << "\n" << r.output;
    EXPECT_NE(r.output.find("usage: kaldoven verifica-lote"), std::string::npos) << args;
  }
  const auto help = Lote("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("--jobs N"), std::string::npos);
}

}  // namespace
