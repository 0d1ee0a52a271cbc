// Helpers for the COM tests: a private class registry per test, and child processes.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/com/registry.h"

namespace comtest {

// A fresh temporary folder whose classes.reg becomes the class registry (SORVANI_CLASSES_ROOT)
// for as long as the object lives.
class PrivateRegistry {
 public:
  PrivateRegistry();
  ~PrivateRegistry();
  PrivateRegistry(const PrivateRegistry&) = delete;
  PrivateRegistry& operator=(const PrivateRegistry&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path file() const { return dir_ / "classes.reg"; }
  com::RegistryTree Read() const;  // fails the test when unreadable

 private:
  std::filesystem::path dir_;
};

// Runs `body` in `count` forked children at once; true when every child exited with status 0.
// `body(k)` gets the child's index and returns its exit status.
bool RunInChildren(int count, const std::function<int(int)>& body);

}  // namespace comtest
