// The POSIX implementation of the OS layer: the user's folders, files, folder creation, programs
// run for one line, and large buffers.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

TEST(Folders, XdgVariablesWinWhenAbsoluteElseHomeIsUsed) {
  ScopedEnv home("HOME", "/home/someone");
  {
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

TEST(Files, WrittenBytesReadBackAndStatusTellsRegularFiles) {
  TempDir tmp;
  const std::string bytes("a\0b\r\nc", 6);
  File out = CreateForWriting(tmp / "f");
  ASSERT_TRUE(out.is_open());
  EXPECT_TRUE(out.WriteAll(bytes.data(), bytes.size()));
  EXPECT_TRUE(out.Close());

  File in = OpenForReading(tmp / "f");
  ASSERT_TRUE(in.is_open());
  EXPECT_EQ(in.Stat()->size, bytes.size());
  EXPECT_TRUE(in.Stat()->regular);
  std::string back(16, '\0');
  back.resize(*in.Read(back.data(), back.size()));
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(in.Read(back.data(), back.size()), 0u);

  EXPECT_FALSE(OpenForReading(tmp / "missing").is_open());
  EXPECT_FALSE(fs::exists(tmp / "missing"));
  EXPECT_FALSE(OpenForReading(tmp.path()).Stat()->regular);
}

TEST(Files, EnsureDirectoriesCreatesEachMissingLevel) {
  TempDir tmp;
  EXPECT_TRUE(EnsureDirectories(tmp / "a" / "b" / "file"));
  EXPECT_TRUE(fs::is_directory(tmp / "a" / "b"));
  EXPECT_FALSE(fs::exists(tmp / "a" / "b" / "file"));
  EXPECT_TRUE(EnsureDirectories("file-without-folder"));
  testing_support::WriteFile(tmp / "plain", "");
  EXPECT_FALSE(EnsureDirectories(tmp / "plain" / "sub" / "file"));
}

TEST(Programs, FirstLineOfAProgramThatSucceeds) {
  EXPECT_EQ(FirstLineOfProgram("printf", "uno\\r\\ndos\\n", 100), "uno");
  EXPECT_EQ(FirstLineOfProgram("printf", "abcdef", 3), "abc");
  EXPECT_EQ(FirstLineOfProgram("false", "x", 100), std::nullopt);
  EXPECT_EQ(FirstLineOfProgram("/no/such/program", "x", 100), std::nullopt);
}

TEST(Modules, ModuleAndExecutablePaths) {
  const fs::path self = ExecutablePath();
  EXPECT_EQ(self.filename(), "platform_os_test");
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
    if (size > 0) {
      EXPECT_EQ(b.data()[size - 1], 0x5a);
    }
    a = std::move(b);
    EXPECT_EQ(a.size(), size);
  }
}

}  // namespace
}  // namespace platform::os
