// Fixtures shared by the signing tests: a private temporary folder per test, a personal store
// filled from the test PKI, and small file and process helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

namespace firma_test {

namespace fs = std::filesystem;

inline fs::path PkiDir() {
  return FIRMA_PKI_DIR;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Single-quoted for /bin/sh.
inline std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

struct CommandResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

inline CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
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
