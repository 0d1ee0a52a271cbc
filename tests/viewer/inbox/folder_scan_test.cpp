/*
 * Runs ScanFolder on small directory trees built in temporary folders and checks the paths it
 * returns. The tests create files, folders and symbolic links with std::filesystem, and Q turns a
 * path into the QString that the scan takes and returns. Result lists are compared whole, so a
 * wrong order fails as surely as a missing or extra path.
 */
#include "inbox/folder_scan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "test_support.h"

namespace sorvani::inbox {
namespace {

namespace fs = std::filesystem;

QString Q(const fs::path& p) {
  return QString::fromStdString(p.string());
}

TEST(FolderScan, FindsContainersAtAnyDepthInPathOrder) {
  testing_support::TempDir dir;
  fs::create_directories(dir / "b" / "deep");
  fs::create_directories(dir / "a");
  for (const char* name :
       {"z.f64", "a/UPPER.F64", "a/mixed.F64", "b/deep/x.f64", "notes.txt", "f64", "x.f64.bak", "b/.f64x"})
    testing_support::WriteFile(dir / name, "x");
  // A folder named like a container is not one.
  fs::create_directories(dir / "folder.f64");
  // The order is case-sensitive: "UPPER" precedes "mixed" because 'U' sorts before 'm'. "f64",
  // "x.f64.bak" and ".f64x" do not end in the extension.
  EXPECT_EQ(ScanFolder(Q(dir.path())), (QStringList{Q(dir / "a/UPPER.F64"), Q(dir / "a/mixed.F64"),
                                                    Q(dir / "b/deep/x.f64"), Q(dir / "z.f64")}));
}

TEST(FolderScan, LinkedFoldersAreNotEnteredAndLinkedFilesCount) {
  testing_support::TempDir dir;
  fs::create_directories(dir / "sub");
  testing_support::WriteFile(dir / "sub" / "one.f64", "x");
  // A loop back up, and a link to a folder elsewhere: neither entered.
  fs::create_directory_symlink(dir.path(), dir / "sub" / "loop");
  fs::create_directory_symlink(dir / "sub", dir / "again");
  fs::create_symlink(dir / "sub" / "one.f64", dir / "link.f64");
  fs::create_symlink(dir / "missing.f64", dir / "dangling.f64");
  // The file link is listed under its own path, not its target's; the dangling one is dropped.
  EXPECT_EQ(ScanFolder(Q(dir.path())), (QStringList{Q(dir / "link.f64"), Q(dir / "sub/one.f64")}));
}

TEST(FolderScan, UnreadableSubfolderIsSkipped) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  testing_support::TempDir dir;
  fs::create_directories(dir / "closed");
  testing_support::WriteFile(dir / "closed" / "hidden.f64", "x");
  testing_support::WriteFile(dir / "open.f64", "x");
  fs::permissions(dir / "closed", fs::perms::none);
  const QStringList found = ScanFolder(Q(dir.path()));
  // Access returns before the check, because a folder without permissions cannot be emptied.
  fs::permissions(dir / "closed", fs::perms::owner_all);
  EXPECT_EQ(found, QStringList{Q(dir / "open.f64")});
}

TEST(FolderScan, MissingFolderGivesNothing) {
  testing_support::TempDir dir;
  EXPECT_TRUE(ScanFolder(Q(dir / "none")).isEmpty());
}

}  // namespace
}  // namespace sorvani::inbox
