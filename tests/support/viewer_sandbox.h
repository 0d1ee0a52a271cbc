// A world of its own for a viewer run by a program of the tests or benchmarks: its settings file,
// class registry and document folder in a private temporary folder, the component registered
// there, and verifyd on loopback with the test PKI as its verification service.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/com/runtime.h"
#include "test_support.h"

namespace testing_support {

class ViewerSandbox {
 public:
  explicit ViewerSandbox(const std::string& kaldovenModule) {
    std::filesystem::create_directories(dir_ / "temp");
    std::filesystem::permissions(dir_ / "temp", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    Set("SORVANI_CLASSES_ROOT", (dir_ / "classes.reg").string());
    Set("SORVANI_INI", (dir_ / "Sorvex.INI").string());
    Set("TEMP", (dir_ / "temp").string());
    Set("KALDOVEN_CAFILE", (TestPki() / "ca.crt").string());
    Set("NO_PROXY", "127.0.0.1,localhost");
    if (com::CallModuleRegistration(kaldovenModule, false) != com::S_OK) {
      throw std::runtime_error("cannot register " + kaldovenModule);
    }
    verifyd_ = std::make_unique<Verifyd>();
    Set("KALDOVEN_URL", verifyd_->url());
  }
  std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }
  const std::filesystem::path& path() const { return dir_.path(); }
  void Set(const char* name, const std::string& value) {
    env_.push_back(std::make_unique<ScopedEnv>(name, value));
  }

 private:
  TempDir dir_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::unique_ptr<Verifyd> verifyd_;
};

}  // namespace testing_support
