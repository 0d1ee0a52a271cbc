// The folder of decoded invoices, seen from another local user (nobody): nothing in it can be
// read, and no link can be planted where a document will be written. Needs root to act as nobody.
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "document_folder.h"
#include "test_support.h"

namespace sorvani {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;

class DocumentFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::getuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    if (!AsNobody("true")) GTEST_SKIP() << "runuser cannot act as nobody here";
    // A shared temporary folder, as /tmp is: anyone may create in it, nobody may remove another's.
    shared_ = dir_.path() / "shared";
    fs::create_directories(shared_);
    fs::permissions(dir_.path(), fs::perms::all);
    fs::permissions(shared_, fs::perms::all | fs::perms::sticky_bit);
    env_.push_back(std::make_unique<ScopedEnv>("TMPDIR", shared_.string()));
    Unset("TEMP");
    Unset("XDG_RUNTIME_DIR");
  }
  void Unset(const char* name) {
    env_.push_back(std::make_unique<ScopedEnv>(name, ""));
    ::unsetenv(name);
  }
  static bool AsNobody(const std::string& command) {
    return std::system(
               ("runuser -u nobody -- sh -c " + testing_support::Quote(command) + " 2>/dev/null").c_str()) ==
           0;
  }
  static fs::path Folder() { return QFile::encodeName(DocumentFolder()).toStdString(); }
  // A real folder of ours (not a link) that only we may read, write or enter.
  static void ExpectPrivate(const fs::path& folder) {
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
    EXPECT_EQ(st.st_uid, ::getuid()) << folder;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    // Whatever mode a document gets, nobody reaches it through this folder.
    const fs::path document = folder / "factura.pdf";
    std::ofstream(document) << "invoice";
    fs::permissions(document, fs::perms::all);
    EXPECT_FALSE(AsNobody("cat " + testing_support::Quote(document.string())));
    EXPECT_FALSE(AsNobody("ls " + testing_support::Quote(folder.string())));
    EXPECT_FALSE(AsNobody("ln -s /etc/shadow " + testing_support::Quote((folder / "otra.pdf").string())));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "otra.pdf")));
  }

  testing_support::TempDir dir_;
  fs::path shared_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

TEST_F(DocumentFolderTest, AnotherUsersFolderOfOurNameIsLeftAlone) {
  const fs::path planted = shared_ / ("sorvani-" + std::to_string(::getuid()));
  ASSERT_TRUE(AsNobody("mkdir -m 777 " + testing_support::Quote(planted.string())));
  const fs::path folder = Folder();
  EXPECT_NE(folder, planted);
  EXPECT_NE(folder, shared_);
  EXPECT_EQ(folder.parent_path(), shared_);
  ExpectPrivate(folder);
  EXPECT_TRUE(fs::is_empty(planted));
}

TEST_F(DocumentFolderTest, ALinkOfOurNameIsNotFollowed) {
  const fs::path elsewhere = dir_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::permissions(elsewhere, fs::perms::all);
  const fs::path planted = shared_ / ("sorvani-" + std::to_string(::getuid()));
  ASSERT_TRUE(AsNobody("ln -s " + testing_support::Quote(elsewhere.string()) + " " +
                       testing_support::Quote(planted.string())));
  const fs::path folder = Folder();
  EXPECT_NE(folder, planted);
  ExpectPrivate(folder);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(DocumentFolderTest, OurOwnFolderIsKeptAndClosed) {
  const fs::path ours = shared_ / ("sorvani-" + std::to_string(::getuid()));
  fs::create_directories(ours);
  fs::permissions(ours, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                            fs::perms::group_exec | fs::perms::others_exec);
  EXPECT_EQ(Folder(), ours);
  ExpectPrivate(ours);
}

TEST_F(DocumentFolderTest, TempIsUsedOnlyWhenPrivate) {
  // A shared TEMP gets a private folder inside it.
  {
    ScopedEnv temp("TEMP", shared_.string());
    const fs::path folder = Folder();
    EXPECT_EQ(folder.parent_path(), shared_);
    ExpectPrivate(folder);
  }
  // A TEMP of ours that nobody else may enter is used as it stands.
  const fs::path mine = dir_.path() / "mine";
  fs::create_directories(mine);
  fs::permissions(mine, fs::perms::owner_all, fs::perm_options::replace);
  ScopedEnv temp("TEMP", mine.string());
  EXPECT_EQ(Folder(), mine);
  ExpectPrivate(mine);
}

TEST_F(DocumentFolderTest, RuntimeFolderWithoutTemp) {
  const fs::path runtime = dir_.path() / "run";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.string());
  EXPECT_EQ(Folder(), runtime / "sorvani");
  ExpectPrivate(runtime / "sorvani");
}

}  // namespace
}  // namespace sorvani
