/*
 * Checks reading and writing of single INI values against real files. Each test gets a fresh
 * folder from the fixture, prepares the file with raw bytes, calls the profile functions and then
 * compares either the value read or the exact file contents. Byte comparison matters because a
 * write has to leave comments, other sections, line endings and links as they were. The fixture's
 * members hold just the folder and the file path, so the file itself is the state that calls
 * share.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps tests that run side by side apart, and clearing the folder first
    // removes what an interrupted run left.
    dir_ = std::filesystem::temp_directory_path() /
           ("profile_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    file_ = dir_ / "Sorvex.INI";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The stream is a temporary, so the text is flushed and the file closed before the next
  // statement reads it.
  void Write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
  std::string Contents() {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::filesystem::path dir_, file_;
};

TEST_F(ProfileTest, MissingFileSectionOrKeyReadAsAbsent) {
  EXPECT_FALSE(platform::ReadProfileString(file_, "MAIN", "SERVER"));
  // SERVER exists, but in another section, so a lookup has to match section and key together.
  Write("[OTHER]\nSERVER=x\n[MAIN]\nDATABASE=db\n");
  EXPECT_FALSE(platform::ReadProfileString(file_, "MAIN", "SERVER"));
  EXPECT_FALSE(platform::ReadProfileString(file_, "NONE", "DATABASE"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "never.ini"));
}

TEST_F(ProfileTest, NamesIgnoreCaseAndValuesAreTrimmedAndUnquoted) {
  Write("[Main]\r\n  server =  sql01  \r\nDatabase=\"Brenk DB\"\r\nEMPTY=\r\n");
  EXPECT_EQ(platform::ReadProfileString(file_, "MAIN", "SERVER"), "sql01");
  EXPECT_EQ(platform::ReadProfileString(file_, "main", "DATABASE"), "Brenk DB");
  // A key with nothing after "=" gives an empty string, unlike a missing key, which gives no
  // value.
  EXPECT_EQ(platform::ReadProfileString(file_, "MAIN", "empty"), "");
}

TEST_F(ProfileTest, WriteCreatesWhatIsMissingAndKeepsTheRest) {
  ASSERT_TRUE(platform::WriteProfileString(file_, "MAIN", "SERVER", "a"));
  EXPECT_EQ(Contents(), "[MAIN]\nSERVER=a\n");

  // This file ends its lines with CR LF, and the lines added below have to do the same; the new
  // file above got LF.
  Write("; comment\r\n[OTHER]\r\nX=1\r\n\r\n[main]\r\nserver=old\r\nKEEP=yes\r\n");
  ASSERT_TRUE(platform::WriteProfileString(file_, "MAIN", "SERVER", "new"));
  ASSERT_TRUE(platform::WriteProfileString(file_, "MAIN", "COMPANY", "7"));
  ASSERT_TRUE(platform::WriteProfileString(file_, "THIRD", "K", "v"));
  // SERVER is replaced in place and takes the caller's spelling, while the header stays [main].
  // COMPANY goes to the end of its section, and THIRD follows after a blank line.
  EXPECT_EQ(Contents(),
            "; "
            "comment\r\n[OTHER]\r\nX=1\r\n\r\n[main]\r\nSERVER=new\r\nKEEP=yes\r\nCOMPANY=7\r\n\r\n[THIRD]"
            "\r\nK=v\r\n");
  EXPECT_EQ(platform::ReadProfileString(file_, "OTHER", "X"), "1");
}

TEST_F(ProfileTest, WriteCreatesTheFolderAndRefusesLineBreaks) {
  const auto nested = dir_ / "a" / "b" / "s.ini";
  ASSERT_TRUE(platform::WriteProfileString(nested, "MAIN", "K", "v"));
  EXPECT_EQ(platform::ReadProfileString(nested, "MAIN", "K"), "v");
  // Written as is, the value would put "lines" on a line of its own; the call is refused and the
  // old value stays.
  EXPECT_FALSE(platform::WriteProfileString(nested, "MAIN", "K", "two\nlines"));
  EXPECT_EQ(platform::ReadProfileString(nested, "MAIN", "K"), "v");
}

// A settings file kept elsewhere behind a link stays a link; the file it points to is replaced
// whole, keeping its permissions, and nothing else is left in either folder.
TEST_F(ProfileTest, ALinkedFileIsWrittenWhereItPoints) {
  std::filesystem::create_directories(dir_ / "real");
  const auto real = dir_ / "real" / "Sorvex.INI";
  std::ofstream(real) << "[MAIN]\nSERVER=a\n";
  std::filesystem::permissions(real, std::filesystem::perms(0640));
  std::filesystem::create_symlink("real/Sorvex.INI", file_);
  ASSERT_TRUE(platform::WriteProfileString(file_, "MAIN", "SERVER", "b"));
  EXPECT_TRUE(std::filesystem::is_symlink(file_));
  EXPECT_EQ(Contents(), "[MAIN]\nSERVER=b\n");
  EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "real"), {}), 1);
  // Two entries: the folder "real" and the link.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);
}

}  // namespace
