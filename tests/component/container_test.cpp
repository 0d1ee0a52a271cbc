/*
 * Writes containers and hand-made byte strings to disk and reads them back, to pin the exact file
 * layout, how blocks are found and how a failed open differs from a format error. The fixture
 * gives each test a folder of its own and deletes it afterwards. In the table test, Outcome passes
 * the bytes through Write and ReadContainer and folds the fields, a failed open or a raised
 * message id into one string.
 */
#include "container.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "messages.h"

namespace kaldoven {
namespace {

class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep runs that share the temporary directory apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("container_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Each call overwrites the same file. The unnamed stream is closed at the end of its statement,
  // so the bytes are on disk before the path is returned.
  std::filesystem::path Write(const std::string& bytes) {
    const auto path = dir_ / "c.f64";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The outcome of reading `bytes`: the three fields joined by '|', or "108".
  std::string Outcome(const std::string& bytes) {
    try {
      const auto c = ReadContainer(Write(bytes));
      // No case expects this text, so a failed open shows up as a mismatch.
      if (!c) return "cannot open";
      return c->fileName + "|" + std::string(c->documentBase64.view()) + "|" + c->signatureBase64;
    } catch (const MessageError& e) {
      return std::to_string(e.id());
    }
  }

  std::filesystem::path dir_;
};

TEST_F(ContainerTest, WrittenContainerHasNineCrLfLinesAndReadsBack) {
  // The name holds the single byte 0xE9, which is not UTF-8, so it must pass through both ways
  // unconverted.
  const F64Container c{"factura \xe9.pdf", "YWJj", "ZmlybWE="};
  const auto path = dir_ / "out.f64";
  ASSERT_TRUE(WriteContainer(path, c));
  EXPECT_EQ(Read(path),
            "<NOMFIC>\r\nfactura \xe9.pdf\r\n</NOMFIC>\r\n<FACB64>\r\nYWJj\r\n</FACB64>\r\n"
            "<FIRB64>\r\nZmlybWE=\r\n</FIRB64>\r\n");
  const auto back = ReadContainer(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->fileName, c.fileName);
  EXPECT_EQ(back->documentBase64, c.documentBase64);
  EXPECT_EQ(back->signatureBase64, c.signatureBase64);
}

TEST_F(ContainerTest, ReadingRules) {
  // The outcome "||" means three blocks found and empty, while 108 means a tag is missing. In the
  // close-before-open case the close tag stands at offset 0 and the content would begin at 17,
  // which yields an empty name, not 108.
  const struct {
    const char* what;
    std::string bytes;
    std::string outcome;
  } cases[] = {
      {"one line", "<NOMFIC>a.pdf</NOMFIC><FACB64>YWJj</FACB64><FIRB64>Zg==</FIRB64>", "a.pdf|YWJj|Zg=="},
      {"wrapped LF", "<NOMFIC>\na.pdf\n</NOMFIC>\n<FACB64>\nYW\nJj\n</FACB64>\n<FIRB64>\nZg==\n</FIRB64>\n",
       "a.pdf|YWJj|Zg=="},
      {"wrapped CR LF", "<NOMFIC>\r\na.pdf\r\n</NOMFIC><FACB64>Y\r\nW\r\nJj</FACB64><FIRB64>Zg==</FIRB64>",
       "a.pdf|YWJj|Zg=="},
      {"lone CR stays", "<NOMFIC>a\rb</NOMFIC><FACB64>x</FACB64><FIRB64>y</FIRB64>", "a\rb|x|y"},
      {"blocks in another order, text around",
       "junk<FIRB64>Zg==</FIRB64>mid<FACB64>YWJj</FACB64><NOMFIC>a.pdf</NOMFIC>tail", "a.pdf|YWJj|Zg=="},
      {"close before open gives an empty field", "</NOMFIC><NOMFIC>a.pdf<FACB64>x</FACB64><FIRB64>y</FIRB64>",
       "|x|y"},
      {"first occurrences count", "<NOMFIC>a</NOMFIC><NOMFIC>b</NOMFIC><FACB64>x</FACB64><FIRB64>y</FIRB64>",
       "a|x|y"},
      {"empty fields", "<NOMFIC></NOMFIC><FACB64></FACB64><FIRB64></FIRB64>", "||"},
      {"lower-case tag is no tag", "<nomfic>a</nomfic><FACB64>x</FACB64><FIRB64>y</FIRB64>", "108"},
      {"missing close tag", "<NOMFIC>a<FACB64>x</FACB64><FIRB64>y</FIRB64>", "108"},
      {"missing block", "<NOMFIC>a</NOMFIC><FACB64>x</FACB64>", "108"},
      {"empty file", "", "108"},
      // The reader joins around the longest line: lines before, after and across it.
      {"tag split before the longest line",
       "<NOM\r\nFIC>a</NOMFIC><FACB\n64>YWJjYWJjYWJjYWJjYWJj\r\n</FACB64>\n<FIRB64>y</FIRB64>",
       "a|YWJjYWJjYWJjYWJjYWJj|y"},
      {"longest line first, CR LF and LF after it",
       "<NOMFIC>a</NOMFIC><FACB64>YWJjYWJjYWJjYWJjYWJjYWJj\r\n\r\n\n</FAC\r\nB64><FIRB64>y</FIRB64>\r\n",
       "a|YWJjYWJjYWJjYWJjYWJjYWJj|y"},
      {"longest line last, ends in a CR",
       "<NOMFIC>a</NOMFIC>\n<FIRB64>y</FIRB64>\n<FACB64>YWJjYWJj</FACB64>\r", "a|YWJjYWJj|y"},
  };
  for (const auto& c : cases) EXPECT_EQ(Outcome(c.bytes), c.outcome) << c.what;
}

TEST_F(ContainerTest, LongLinesAreReadWhole) {
  const std::string name(10'241 * 2, 'n');
  std::string base64(5 * 1024 * 1024, 'A');
  // One different letter at a known place makes shifted data compare unequal; a run of the same
  // letter would reveal only a wrong length.
  base64[12'345] = 'B';
  const F64Container c{name, base64, "Zg=="};
  ASSERT_TRUE(WriteContainer(dir_ / "big.f64", c));
  const auto back = ReadContainer(dir_ / "big.f64");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->fileName, name);
  EXPECT_EQ(back->documentBase64, base64);
}

TEST_F(ContainerTest, CannotOpenIsNotAFormatErrorAndCreatesNothing) {
  const auto missing = dir_ / "missing.f64";
  EXPECT_FALSE(ReadContainer(missing));
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(ReadContainer(dir_));  // a folder
  // A failed write is reported by the return value, not by an exception, and missing parent
  // folders are not created at this level.
  EXPECT_FALSE(WriteContainer(dir_, F64Container{}));
  EXPECT_FALSE(WriteContainer(dir_ / "no" / "such" / "dir.f64", F64Container{}));
}

}  // namespace
}  // namespace kaldoven
