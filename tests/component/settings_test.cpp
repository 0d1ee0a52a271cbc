// Where VERIFICA finds its endpoint, extra CA and time-outs.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "component_settings.h"
#include "platform/profile.h"
#include "test_support.h"

namespace {

using testing_support::ScopedEnv;

// Loads the VERIFICA settings under a controlled environment and compares them with the expected
// defaults, file values and overrides. The fixture blanks the four variables and points
// XDG_CONFIG_HOME at a temporary folder, so the developer's own settings cannot leak in. Each test
// then adds a file or variables and calls LoadVerificaSettings again, which has to see the change
// at once.
class VerificaSettingsTest : public ::testing::Test {
 protected:
  VerificaSettingsTest() {
    for (const char* name :
         {"KALDOVEN_URL", "KALDOVEN_CAFILE", "KALDOVEN_CONNECT_TIMEOUT", "KALDOVEN_STALL_TIMEOUT"}) {
      Env(name, "");
    }
    Env("XDG_CONFIG_HOME", tmp_.path().string());
  }
  void Env(const char* name, const std::string& value) {
    // The object is kept in the fixture because a local ScopedEnv would end with this call.
    env_.push_back(std::make_unique<ScopedEnv>(name, value));
  }

  testing_support::TempDir tmp_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

TEST_F(VerificaSettingsTest, DefaultsWithoutFileOrEnvironment) {
  const auto s = kaldoven::LoadVerificaSettings();
  EXPECT_EQ(s.url, "https://127.0.0.1:8443/sincertificados");
  EXPECT_EQ(s.caFile, "");
  EXPECT_EQ(s.connectTimeoutSeconds, 60);
  EXPECT_EQ(s.stallTimeoutSeconds, 30);
  EXPECT_EQ(kaldoven::ComponentSettingsFile(), tmp_.path() / "kaldoven" / "kaldoven.ini");
}

TEST_F(VerificaSettingsTest, FileIsReadAndEnvironmentOverridesIt) {
  const auto ini = kaldoven::ComponentSettingsFile();
  std::filesystem::create_directories(ini.parent_path());
  ASSERT_TRUE(
      platform::WriteProfileString(ini, "VERIFICA", "URL", "https://verifica.example/sincertificados"));
  // The section and key differ in case from those a line earlier, so this also checks that lookup
  // ignores case.
  ASSERT_TRUE(platform::WriteProfileString(ini, "verifica", "cafile", "/etc/kaldoven/ca.pem"));
  auto s = kaldoven::LoadVerificaSettings();
  EXPECT_EQ(s.url, "https://verifica.example/sincertificados");
  EXPECT_EQ(s.caFile, "/etc/kaldoven/ca.pem");

  Env("KALDOVEN_URL", "https://127.0.0.1:9/sincertificados");
  Env("KALDOVEN_CAFILE", "/tmp/other.pem");
  s = kaldoven::LoadVerificaSettings();
  EXPECT_EQ(s.url, "https://127.0.0.1:9/sincertificados");
  EXPECT_EQ(s.caFile, "/tmp/other.pem");
}

TEST_F(VerificaSettingsTest, TimeoutsAcceptOnlyWholeSecondsInRange) {
  // The accepted range is 1 to 3600. A value outside it, a unit suffix, a leading blank or an
  // empty string falls back to the default.
  const std::vector<std::pair<std::string, long>> cases = {
      {"5", 5}, {"3600", 3600}, {"0", 60}, {"-3", 60}, {"3601", 60}, {"2s", 60}, {" 7", 60}, {"", 60}};
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    ScopedEnv connect("KALDOVEN_CONNECT_TIMEOUT", text);
    ScopedEnv stall("KALDOVEN_STALL_TIMEOUT", text);
    const auto s = kaldoven::LoadVerificaSettings();
    EXPECT_EQ(s.connectTimeoutSeconds, expected);
    // The expected 60 doubles as the mark of a rejected value. The stall time-out has its own
    // default, so "2s" must give 60 for connecting and 30 here.
    EXPECT_EQ(s.stallTimeoutSeconds, expected == 60 ? 30 : expected);
  }
}

}  // namespace
