// The POSIX implementation of the OS layer: the user's folders, files, whole-file replacement,
// folder creation, names from UTF-16, programs run for one line, and large buffers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include <cstring>

#include "platform/os/environment.h"
#include "platform/os/files.h"
#include "platform/os/memory.h"
#include "platform/os/process.h"
#include "test_support.h"

namespace platform::os {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Falling back depends on the value: a relative path and an empty string both lead to the folders
// under HOME, while absolute values are returned as they are although HOME is still set.
TEST(Folders, XdgVariablesWinWhenAbsoluteElseHomeIsUsed) {
  ScopedEnv home("HOME", "/home/someone");
  {
    // Two different reasons to fall back: the first variable holds a relative path, the second an
    // empty string.
    ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
    ScopedEnv data("XDG_DATA_HOME", "");
    EXPECT_EQ(UserConfigFolder(), fs::path("/home/someone/.config"));
    EXPECT_EQ(UserDataFolder(), fs::path("/home/someone/.local/share"));
  }
  ScopedEnv config("XDG_CONFIG_HOME", "/xdg/config");
  ScopedEnv data("XDG_DATA_HOME", "/xdg/data");
  EXPECT_EQ(UserConfigFolder(), fs::path("/xdg/config"));
  EXPECT_EQ(UserDataFolder(), fs::path("/xdg/data"));
  EXPECT_FALSE(GetEnv("KALDOVEN_NO_SUCH_VARIABLE"));
}

// GetEnv and IsEnvSet disagree on a variable set to "": the first treats it as absent, the second
// still reports it.
TEST(Environment, EmptyValueReadsAsAbsentYetIsSet) {
  EXPECT_FALSE(IsEnvSet("KALDOVEN_NO_SUCH_VARIABLE"));
  ScopedEnv empty("KALDOVEN_EMPTY_VARIABLE", "");
  EXPECT_FALSE(GetEnv("KALDOVEN_EMPTY_VARIABLE"));
  EXPECT_TRUE(IsEnvSet("KALDOVEN_EMPTY_VARIABLE"));
}

// Files in the folder other than `except`.
std::vector<std::string> OtherFiles(const fs::path& folder, const std::string& except) {
  // The listing does not descend into subfolders and comes in no fixed order, so comparing it with
  // a list works while at most one name is expected.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() != except) names.push_back(entry.path().filename().string());
  }
  return names;
}

// Runs `body` in a child whose files cannot grow past 4 KiB, as on a full disk; its result.
bool OnAFullDisk(const std::function<bool()>& body) {
  // The limit is set in a child because an ordinary process cannot raise a lowered hard limit
  // again; the test process keeps its own limits.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
    // Soft and hard limit in bytes. With the signal ignored, a write that starts at the limit
    // fails with EFBIG.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The result travels as the exit status, 0 for true. A child ended by a signal has no exit
  // status and counts as false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Opens, writes and commits in that order; the first step that fails ends the chain, so Commit is
// not reached after a failed write. `out` is gone on return, which lets callers look for leftovers
// at once.
bool Replace(const fs::path& target, std::string_view bytes, unsigned mode = 0600, bool keepMode = false) {
  FileReplacement out(target, mode, keepMode);
  return out.is_open() && out.Write(bytes.data(), bytes.size()) && out.Commit();
}

TEST(Files, WrittenBytesReadBackAndStatusTellsRegularFiles) {
  TempDir tmp;
  // The explicit length of 6 keeps the NUL; built from the bare literal, the string would stop
  // after "a".
  const std::string bytes("a\0b\r\nc", 6);
  ASSERT_TRUE(Replace(tmp / "f", bytes));

  File in = OpenForReading(tmp / "f");
  ASSERT_TRUE(in.is_open());
  EXPECT_EQ(in.Stat()->size, bytes.size());
  EXPECT_TRUE(in.Stat()->regular);
  std::string back(16, '\0');
  // Read reports 6 of the 16 bytes asked for, and the string shrinks to that count.
  back.resize(*in.Read(back.data(), back.size()));
  EXPECT_EQ(back, bytes);
  // The end of the file is a successful read of 0 bytes, not an empty result.
  EXPECT_EQ(in.Read(back.data(), back.size()), 0u);

  EXPECT_FALSE(OpenForReading(tmp / "missing").is_open());
  EXPECT_FALSE(fs::exists(tmp / "missing"));
  // A folder has to give a Stat result here too; OpenRegularFileForReading is the call that
  // refuses it.
  EXPECT_FALSE(OpenForReading(tmp.path()).Stat()->regular);
}

TEST(Files, ARegularFileOpenRefusesAnythingElseAtOnce) {
  TempDir tmp;
  testing_support::WriteFile(tmp / "plain", "x");
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  EXPECT_TRUE(OpenRegularFileForReading(tmp / "plain").is_open());
  // A plain blocking open of a FIFO for reading waits until some process opens it for writing, so
  // the time taken is checked as well as the refusal.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(OpenRegularFileForReading(tmp / "fifo").is_open());  // no writer: would block
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(OpenRegularFileForReading(tmp.path()).is_open());
  // The device exists and can be opened, so the refusal has to come from its type.
  EXPECT_FALSE(OpenRegularFileForReading("/dev/null").is_open());
  EXPECT_FALSE(OpenRegularFileForReading(tmp / "missing").is_open());
}

TEST(FileReplacement, ReplacesWholeWithTheGivenModeAndLeavesNoTemporary) {
  TempDir tmp;
  const fs::path target = tmp / "doc.pdf";
  testing_support::WriteFile(target, "old");
  // The old mode differs from the 0600 that Replace passes by default, so the check below shows
  // that the argument decided.
  fs::permissions(target, fs::perms(0644));
  ASSERT_TRUE(Replace(target, "new"));
  EXPECT_EQ(testing_support::ReadFile(target), "new");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0600));
  EXPECT_TRUE(OtherFiles(tmp.path(), "doc.pdf").empty());

  // Kept: a replaced file passes its permissions on; a new one gets the mode less the umask.
  fs::permissions(target, fs::perms(0640));
  // With keepMode the old file's 0640 wins over the 0644 passed in.
  ASSERT_TRUE(Replace(target, "kept", 0644, true));
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
  // There is no old file to take permissions from, so the argument counts; a usual umask such as
  // 022 takes nothing from 0600.
  ASSERT_TRUE(Replace(tmp / "new.ini", "x", 0600, true));
  EXPECT_EQ(fs::status(tmp / "new.ini").permissions(), fs::perms(0600));

  // Without Commit nothing changes.
  {
    // The destructor runs at the end of this scope without a Commit, and has to remove the
    // temporary while leaving the target alone.
    FileReplacement abandoned(target, 0600);
    ASSERT_TRUE(abandoned.is_open());
    abandoned.Write("lost", 4);
  }
  EXPECT_EQ(testing_support::ReadFile(target), "kept");
  // new.ini is left from the step above, so exactly that one name is expected.
  EXPECT_EQ(OtherFiles(tmp.path(), "doc.pdf"), std::vector<std::string>{"new.ini"});
}

// The temporary's name stays within the file system's limit even for the longest target names.
TEST(FileReplacement, ATargetWithTheLongestNameIsReplaced) {
  TempDir tmp;
  // 255 bytes is the usual limit for one name on Linux, so a temporary called after the whole
  // target plus a suffix could not be created.
  const fs::path target = tmp / std::string(255, 'n');
  testing_support::WriteFile(target, "old");
  ASSERT_TRUE(Replace(target, "new"));
  EXPECT_EQ(testing_support::ReadFile(target), "new");
  EXPECT_TRUE(OtherFiles(tmp.path(), target.filename()).empty());
}

TEST(FileReplacement, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  TempDir tmp;
  const fs::path target = tmp / "doc.pdf";
  testing_support::WriteFile(target, "old copy");
  // 65,536 bytes against a limit of 4,096: the replacement has to report failure.
  EXPECT_FALSE(OnAFullDisk([&] { return Replace(target, std::string(64 * 1024, 'x')); }));
  EXPECT_EQ(testing_support::ReadFile(target), "old copy");
  EXPECT_TRUE(OtherFiles(tmp.path(), "doc.pdf").empty());
  // Four bytes pass under the same limit, which shows that the size caused the failure above and
  // not the child's setup.
  EXPECT_TRUE(OnAFullDisk([&] { return Replace(target, "fits"); }));
  EXPECT_EQ(testing_support::ReadFile(target), "fits");
}

TEST(FileReplacement, ALinkAtTheTargetIsReplacedNeverFollowed) {
  TempDir tmp;
  testing_support::WriteFile(tmp / "victim", "someone else's");
  fs::create_symlink(tmp / "victim", tmp / "doc.pdf");
  // The new file takes the link's place and "victim" keeps its text. A caller that wants to write
  // behind a link can resolve it first with FinalLinkTarget.
  ASSERT_TRUE(Replace(tmp / "doc.pdf", "document"));
  EXPECT_FALSE(fs::is_symlink(tmp / "doc.pdf"));
  EXPECT_EQ(testing_support::ReadFile(tmp / "doc.pdf"), "document");
  EXPECT_EQ(testing_support::ReadFile(tmp / "victim"), "someone else's");

  // Folders and special files, and links to them, are not replaced at all.
  fs::create_directory(tmp / "folder");
  fs::create_symlink("/dev/null", tmp / "null");
  EXPECT_FALSE(FileReplacement(tmp / "folder", 0600).is_open());
  EXPECT_FALSE(FileReplacement("/dev/null", 0600).is_open());
  EXPECT_FALSE(FileReplacement(tmp / "null", 0600).is_open());
  EXPECT_TRUE(fs::is_symlink(tmp / "null"));
  // The parent folder is missing; FileReplacement does not create it and stays closed.
  EXPECT_FALSE(FileReplacement(tmp / "missing" / "doc.pdf", 0600).is_open());
}

TEST(FileReplacement, FinalLinkTargetFollowsRelativeAndAbsoluteLinks) {
  TempDir tmp;
  fs::create_directories(tmp / "real");
  // A relative link counts from the folder that holds it, not from the current one. The chain runs
  // classes.reg, middle, real/classes.reg, and that last file is not created.
  fs::create_symlink("real/classes.reg", tmp / "middle");
  fs::create_symlink(tmp / "middle", tmp / "classes.reg");
  EXPECT_EQ(FinalLinkTarget(tmp / "classes.reg"), tmp / "real/classes.reg");  // dangling: still the end
  EXPECT_EQ(FinalLinkTarget(tmp / "real"), tmp / "real");
}

TEST(Names, OnlyNamesThatReachTheOsUnchangedMakePaths) {
  // U+1F600 is two UTF-16 units, a valid surrogate pair, and becomes the four bytes F0 9F 98 80.
  EXPECT_EQ(PathFromUtf16(u"caf\u00e9/\U0001F600.pdf"), fs::path("caf\xc3\xa9/\xf0\x9f\x98\x80.pdf"));
  EXPECT_EQ(PathFromUtf16(u"\ufffd"), fs::path("\xef\xbf\xbd"));  // a real replacement character
  // The OS takes paths as C strings, so a name with a NUL inside would be cut to "a".
  EXPECT_FALSE(PathFromUtf16(std::u16string(u"a\0b", 3)));
  EXPECT_FALSE(PathFromUtf16(u"caf\xdce9.pdf"));  // an unpaired surrogate
  EXPECT_FALSE(PathFromUtf16(std::u16string(1, char16_t{0xD800})));

  // A command-line argument that is not UTF-8 keeps its bytes marked and so is refused as a name.
  char program[] = "kaldoven";
  char good[] = "caf\xc3\xa9.pdf";
  // E9 announces a three-byte sequence that does not follow, so it is kept as 0xDC00 + 0xE9 =
  // 0xDCE9.
  char bad[] = "caf\xe9.pdf";
  char* argv[] = {program, good, bad};
  const auto args = CommandArguments(3, argv);
  // The program's own name is dropped: three entries in, two out.
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0], u"caf\u00e9.pdf");
  EXPECT_EQ(args[1], u"caf\xdce9.pdf");
  EXPECT_FALSE(PathFromUtf16(args[1]));
}

TEST(Files, EnsureDirectoriesCreatesEachMissingLevel) {
  TempDir tmp;
  // The last component is taken as a file name, so just "a" and "b" are created.
  EXPECT_TRUE(EnsureDirectories(tmp / "a" / "b" / "file"));
  EXPECT_TRUE(fs::is_directory(tmp / "a" / "b"));
  EXPECT_FALSE(fs::exists(tmp / "a" / "b" / "file"));
  EXPECT_TRUE(EnsureDirectories("file-without-folder"));
  testing_support::WriteFile(tmp / "plain", "");
  EXPECT_FALSE(EnsureDirectories(tmp / "plain" / "sub" / "file"));
}

TEST(Programs, FirstLineOfAProgramThatSucceeds) {
  // The program itself turns the escapes into CR LF; the line comes back without either.
  EXPECT_EQ(FirstLineOfProgram("printf", "uno\\r\\ndos\\n", 100), "uno");
  EXPECT_EQ(FirstLineOfProgram("printf", "abcdef", 3), "abc");
  // A failing exit status gives no value, which differs from an empty line.
  EXPECT_EQ(FirstLineOfProgram("false", "x", 100), std::nullopt);
  EXPECT_EQ(FirstLineOfProgram("/no/such/program", "x", 100), std::nullopt);
}

TEST(Modules, ModuleAndExecutablePaths) {
  const fs::path self = ExecutablePath();
  EXPECT_EQ(self.filename(), "platform_os_test");
  // ExecutablePath is linked into this test program, so the module that holds its address has to
  // be the program itself.
  const fs::path module = ModulePath(reinterpret_cast<const void*>(&ExecutablePath));
  EXPECT_TRUE(module.is_absolute());
  EXPECT_EQ(module.filename(), self.filename());
}

// Small blocks come from the heap, large ones from their own mapping; both hold every byte, and a
// moved-from buffer owns nothing (the sanitizer build catches a double release).
TEST(Memory, LargeBuffersHoldTheirBytesAndMoveOwnership) {
  for (const size_t size : {size_t{0}, size_t{100}, size_t{3} << 20}) {
    LargeBuffer a(size);
    ASSERT_EQ(a.size(), size);
    std::memset(a.data(), 0x5a, size);
    LargeBuffer b(std::move(a));
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(b.size(), size);
    // For size 0, size - 1 would wrap to the largest size_t, so there is no last byte to look at.
    if (size > 0) {
      EXPECT_EQ(b.data()[size - 1], 0x5a);
    }
    // A moved-from buffer can be assigned to again and takes ownership back.
    a = std::move(b);
    EXPECT_EQ(a.size(), size);
  }
}

}  // namespace
}  // namespace platform::os
