/*
 * Isolates COM tests by pointing a process-wide environment variable at a temporary registry,
 * which children forked meanwhile inherit; destroying one PrivateRegistry unsets the variable even
 * if another is still alive.
 */
#include "private_registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace comtest {

PrivateRegistry::PrivateRegistry() {
  // mkdtemp replaces the X characters in place, so the pattern must be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "comtest.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
  dir_ = pattern;
  ::setenv("SORVANI_CLASSES_ROOT", file().c_str(), 1);
}

PrivateRegistry::~PrivateRegistry() {
  ::unsetenv("SORVANI_CLASSES_ROOT");
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

com::RegistryTree PrivateRegistry::Read() const {
  com::RegistryTree tree;
  EXPECT_EQ(com::ReadClassesRoot(tree), com::S_OK);
  return tree;
}

bool RunInChildren(int count, const std::function<int(int)>& body) {
  std::vector<pid_t> children;
  bool ok = true;
  for (int k = 0; k < count; ++k) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Stays 3, a failure, when `body` throws. _exit then ends the child without running the exit
      // handlers or flushing the buffers copied from the parent.
      int status = 3;
      try {
        status = body(k);
      } catch (...) {
      }
      ::_exit(status);
    }
    if (pid < 0) {
      // The children already started are still waited for below, so none is left behind.
      ok = false;
      break;
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
  }
  return ok;
}

}  // namespace comtest
