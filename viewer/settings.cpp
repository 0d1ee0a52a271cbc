#include "settings.h"

#include <cstdlib>

#include "platform/profile.h"

namespace sorvani {

std::filesystem::path SettingsFilePath() {
  if (const char* file = std::getenv("SORVANI_INI"); file && *file) return file;
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".config";
  } else {
    base = std::filesystem::temp_directory_path();
  }
  return base / "sorvani" / "Sorvex.INI";
}

QString ReadIniValue(const QString& section, const QString& key) {
  const auto value =
      platform::ReadProfileString(SettingsFilePath(), section.toStdString(), key.toStdString());
  if (!value) return {};
  // The profile functions hand back at most 254 characters.
  return QString::fromStdString(*value).left(254);
}

int32_t WriteIniValue(const QString& section, const QString& key, const QString& value) {
  return platform::WriteProfileString(SettingsFilePath(), section.toStdString(), key.toStdString(),
                                      value.toStdString())
             ? 1
             : 0;
}

}  // namespace sorvani
