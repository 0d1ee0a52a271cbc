// The settings file "Sorvex.INI" and its two access routines.
#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>

namespace sorvani {

// $SORVANI_INI when set, else $XDG_CONFIG_HOME/sorvani/Sorvex.INI (~/.config when unset).
std::filesystem::path SettingsFilePath();

// The key's value, at most 254 characters; empty when the file, section or key is missing.
QString ReadIniValue(const QString& section, const QString& key);
// Non-zero when the value was stored, 0 when not.
int32_t WriteIniValue(const QString& section, const QString& key, const QString& value);

}  // namespace sorvani
