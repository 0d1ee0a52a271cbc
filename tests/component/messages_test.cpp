// The message table: its shape, VERIFICA's mapping of the service's answers, and the table in
// docs/verification.md, which must say exactly what the component returns.
#include "messages.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kaldoven {
namespace {

// Walks the component's message table and compares it with three things: its own numbering rules,
// the mapping from service codes, and the Markdown table in the documentation. The first two tests
// read Messages(), MessageText and MessageForServiceCode directly. The third parses the document
// with Cells, collects the rows by identifier and then checks the component's table against them,
// so a change to a text or code has to be made in both places.
TEST(Messages, IdentifiersRunFrom103To118AndTextsStartWithTheirCode) {
  int expected = 103;
  for (const Message& m : Messages()) {
    EXPECT_EQ(m.id, expected++);
    ASSERT_GE(m.text.size(), 4u) << m.id;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(m.text[0])) &&
                std::isdigit(static_cast<unsigned char>(m.text[1])) && m.text[2] == ' ')
        << m.text;
    if (m.serviceCode >= 0) {
      EXPECT_EQ(std::stoi(std::string(m.text.substr(0, 2))), m.serviceCode) << m.text;
    }
  }
  // The counter reaches 119 only after sixteen rows, 103 to 118, so an empty or shortened table
  // fails here even though the loop found nothing wrong.
  EXPECT_EQ(expected, 119);
  EXPECT_EQ(MessageText(117), "20 No se ha podido grabar la factura en la ruta indicada.");
  EXPECT_EQ(MessageText(102), "");
}

TEST(Messages, ServiceAnswersMapToTheirMessagesAndAnythingElseTo115) {
  // Codes with no row of their own, negative ones included, share identifier 115.
  const std::map<long, int> cases = {{12, 109}, {13, 110}, {14, 111}, {15, 112}, {16, 113}, {99, 118},
                                     {0, 115},  {1, 115},  {11, 115}, {17, 115}, {20, 115}, {-12, 115}};
  for (const auto& [code, id] : cases) EXPECT_EQ(MessageForServiceCode(code), id) << code;
}

// Cells of a Markdown table row, trimmed.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  // Starting at 1 skips the row's leading bar. "| 109 | text | 12 |" gives three cells, and
  // whatever follows the last bar is dropped.
  size_t start = 1;
  for (size_t bar = row.find('|', start); bar != std::string::npos; bar = row.find('|', start)) {
    std::string cell = row.substr(start, bar - start);
    cell.erase(0, cell.find_first_not_of(' '));
    cell.erase(cell.find_last_not_of(' ') + 1);
    cells.push_back(cell);
    start = bar + 1;
  }
  return cells;
}

TEST(Messages, TheDocumentedTableIsTheComponentsOwn) {
  std::ifstream doc(KALDOVEN_VERIFICATION_DOC);
  ASSERT_TRUE(doc) << KALDOVEN_VERIFICATION_DOC;
  std::map<int, std::pair<std::string, std::string>> documented;
  bool inSection = false;
  for (std::string line; std::getline(doc, line);) {
    // Each second-level heading switches the flag again, so tables in later sections are not
    // picked up.
    if (line.starts_with("## ")) inSection = line == "## Result lines";
    // Identifiers begin with 1, which leaves out the header row and the dashes below it.
    if (!inSection || !line.starts_with("| 1")) continue;
    const auto cells = Cells(line);
    ASSERT_EQ(cells.size(), 3u) << line;
    documented[std::stoi(cells[0])] = {cells[1], cells[2]};
  }
  // Equal sizes rule out surplus documented rows. A missing identifier shows up in the loop, where
  // operator[] yields empty strings that match no text.
  ASSERT_EQ(documented.size(), Messages().size());
  for (const Message& m : Messages()) {
    const auto& [text, service] = documented[m.id];
    EXPECT_EQ(text, m.text) << m.id;
    EXPECT_EQ(service, m.serviceCode < 0 ? "—" : std::to_string(m.serviceCode)) << m.id;
  }
}

}  // namespace
}  // namespace kaldoven
