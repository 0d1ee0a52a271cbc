// Fixtures shared by the signing tests: a private temporary folder per test and a personal store
// filled from the test PKI.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "messages.h"
#include "test_support.h"

namespace firma_test {

namespace fs = std::filesystem;

inline const fs::path& PkiDir() {
  return testing_support::TestPki();
}

using testing_support::CommandResult;
using testing_support::Quote;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::WriteFile;

// The message a step raised, or 0.
inline int RaisedId(const std::function<void()>& step) {
  try {
    step();
  } catch (const kaldoven::MessageError& e) {
    return e.id();
  }
  return 0;
}

// A fresh folder per test, removed afterwards; KALDOVEN_CERT_STORE points at its "store" folder
// (not created) and KALDOVEN_ASKPASS is unset.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "firma_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    store_ = dir_ / "store";
    ::setenv("KALDOVEN_CERT_STORE", store_.c_str(), 1);
    ::unsetenv("KALDOVEN_ASKPASS");
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  // Fills the store with PKI files under new names: {{"a.p12", "entity.p12"}, ...}.
  void FillStore(std::initializer_list<std::pair<const char*, const char*>> files) {
    fs::create_directories(store_);
    for (const auto& [name, source] : files) fs::copy_file(PkiDir() / source, store_ / name);
  }

  // An askpass program that records its argument and prints `output` (exit status `status`).
  fs::path MakeAskpass(const std::string& output, int status = 0) {
    const fs::path script = dir_ / "askpass.sh";
    WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + Quote((dir_ / "prompts").string()) +
                          "\nprintf '" + output + "'\nexit " + std::to_string(status) + "\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
  }

  fs::path dir_;
  fs::path store_;
};

}  // namespace firma_test
