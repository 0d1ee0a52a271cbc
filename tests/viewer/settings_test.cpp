// The settings file: values read back as the profile functions give them, and numbers kept as text.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "numbers.h"
#include "settings.h"

namespace sorvani {
namespace {

// Each test gets its own temporary folder, and SORVANI_INI points the settings functions at a path
// in it. No file exists there until a test writes one, which is how the first read below meets a
// missing file.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so nothing runs without a usable
    // folder.
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("Sorvex.INI")).toStdString();
    setenv("SORVANI_INI", path_.c_str(), 1);
  }
  void TearDown() override { unsetenv("SORVANI_INI"); }
  // Replaces the whole file. The temporary stream closes at the end of the statement, so the text
  // is written out before the next read.
  void WriteFile(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }

  QTemporaryDir dir_;
  std::string path_;
};

TEST_F(SettingsTest, MissingFileSectionOrKeyReadsEmpty) {
  EXPECT_EQ(ReadIniValue("MAIN", "SERVER"), QString());
  WriteFile("[OTHER]\nSERVER=elsewhere\n");
  EXPECT_EQ(ReadIniValue("MAIN", "SERVER"), QString());
  WriteFile("[MAIN]\nDATABASE=erp\n");
  EXPECT_EQ(ReadIniValue("MAIN", "SERVER"), QString());
}

TEST_F(SettingsTest, EmptyValueReadsLikeMissingKey) {
  WriteFile("[MAIN]\nSERVER=\nDATABASE=erp\n");
  EXPECT_EQ(ReadIniValue("MAIN", "SERVER"), QString());
  // Section and key match regardless of case, and the empty value before this key does not hide
  // it.
  EXPECT_EQ(ReadIniValue("main", "database"), QStringLiteral("erp"));
}

TEST_F(SettingsTest, LongValueIsCutTo254Characters) {
  const std::string value(300, 'x');
  // 150 x, then yyy, then 147 x make 300 characters; the first 254 must survive, with the marker
  // still at index 150.
  WriteFile("[MAIN]\nSERVER=" + value.substr(0, 150) + "yyy" + value.substr(153) + "\n");
  const QString read = ReadIniValue("MAIN", "SERVER");
  ASSERT_EQ(read.size(), 254);
  EXPECT_EQ(read, QString::fromStdString((value.substr(0, 150) + "yyy" + value.substr(153)).substr(0, 254)));
}

TEST_F(SettingsTest, WriteThenReadKeepsTheRest) {
  WriteFile("[MAIN]\nDATABASE=erp\n[OTHER]\nX=1\n");
  EXPECT_NE(WriteIniValue("MAIN", "SERVER", QStringLiteral("srv\\sql ñ")), 0);
  EXPECT_EQ(ReadIniValue("MAIN", "SERVER"), QStringLiteral("srv\\sql ñ"));
  EXPECT_EQ(ReadIniValue("MAIN", "DATABASE"), QStringLiteral("erp"));
  EXPECT_EQ(ReadIniValue("OTHER", "X"), QStringLiteral("1"));
  // A second write to the same key must replace its value, since the read below expects only the
  // new one.
  EXPECT_NE(WriteIniValue("MAIN", "SERVER", QStringLiteral("other")), 0);
  EXPECT_EQ(ReadIniValue("MAIN", "SERVER"), QStringLiteral("other"));
}

TEST_F(SettingsTest, WriteIntoMissingFolderCreatesIt) {
  // Neither a nor a/b exists yet, so the write has to make both levels.
  const std::string nested = dir_.filePath(QStringLiteral("a/b/Sorvex.INI")).toStdString();
  setenv("SORVANI_INI", nested.c_str(), 1);
  EXPECT_NE(WriteIniValue("MAIN", "COMPANY", QStringLiteral("7")), 0);
  EXPECT_EQ(ReadIniValue("MAIN", "COMPANY"), QStringLiteral("7"));
}

TEST_F(SettingsTest, CompanyAsTextWithoutNumberIsZero) {
  WriteFile("[MAIN]\nCOMPANY=ABC\nEJERCICIO=2024\n");
  EXPECT_EQ(LeadingNumber(ReadIniValue("MAIN", "COMPANY")), 0.0);
  EXPECT_EQ(LeadingNumber(ReadIniValue("MAIN", "EJERCICIO")), 2024.0);
}

TEST(LeadingNumberTest, TakesTheLeadingNumericPart) {
  // "2e" gives 2 because an exponent without digits is dropped, and "3,5" gives 3 because a comma
  // ends the number.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},     {"ABC", 0},    {"12", 12}, {"  7x", 7}, {"-3.5", -3.5}, {"+4", 4},    {"1.2.3", 1.2},
      {".5", 0.5}, {"2e3", 2000}, {"2e", 2},  {"-", 0},    {"3,5", 3},     {"0042", 42}, {"1e-2kg", 0.01},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(LeadingNumber(QString::fromUtf8(c.text)), c.value) << c.text;
  }
}

}  // namespace
}  // namespace sorvani
