/*
 * Keeps the user's settings as text entries in the file named by SettingsFilePath. Every function
 * goes to that file on each call and nothing is cached, so a read sees what the last write left
 * there. Missing or unusable entries come back as empty or absent values, not as errors.
 */
#include "user_settings.h"

#include <string>

#include "platform/profile.h"
#include "settings.h"

namespace sorvani {
namespace {

// A missing key and an empty value both give an empty string; callers treat them alike.
QString Read(const char* section, const std::string& key) {
  const auto value = platform::ReadProfileString(SettingsFilePath(), section, key);
  return value ? QString::fromStdString(*value) : QString();
}

// Quoted, so that blanks at either end of a path survive the file.
void WritePath(const char* section, const std::string& key, const QString& path) {
  platform::WriteProfileString(SettingsFilePath(), section, key,
                               path.isEmpty() ? std::string() : '"' + path.toStdString() + '"');
}

// Text that is missing or not a number sets *ok to false.
int Number(const char* key, bool* ok) {
  return Read("WINDOW", key).toInt(ok);
}

}  // namespace

// Gaps and repeats are skipped, the first occurrence winning: with FILE1 = a, FILE2 empty, FILE3 =
// a and FILE4 = b the result is a, b.
QStringList ReadRecentFiles() {
  QStringList files;
  for (int i = 1; i <= kRecentCount; ++i) {
    const QString path = Read("RECENT", "FILE" + std::to_string(i));
    if (!path.isEmpty() && !files.contains(path)) files << path;
  }
  return files;
}

// With a, b, c stored, adding b gives b, a, c: FILE1 and FILE2 are rewritten and FILE3 is left
// alone.
QStringList AddRecentFile(const QString& path) {
  QStringList files = ReadRecentFiles();
  files.removeAll(path);
  files.prepend(path);
  while (files.size() > kRecentCount) files.removeLast();
  // Each write replaces the whole file: only entries that moved are written.
  for (int i = 1; i <= kRecentCount; ++i) {
    const std::string key = "FILE" + std::to_string(i);
    // Slots beyond the list's end are compared with, and if needed set to, an empty value, which
    // ReadRecentFiles skips.
    const QString path = i <= files.size() ? files[i - 1] : QString();
    if (Read("RECENT", key) != path) WritePath("RECENT", key, path);
  }
  return files;
}

// Needs all four numbers and a positive size. A negative LEFT or TOP is accepted, as a screen may
// lie left of or above the main one.
std::optional<WindowPlacement> ReadWindowPlacement() {
  bool ok[4] = {};
  const QRect geometry(Number("LEFT", &ok[0]), Number("TOP", &ok[1]), Number("WIDTH", &ok[2]),
                       Number("HEIGHT", &ok[3]));
  if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || geometry.width() <= 0 || geometry.height() <= 0) {
    return std::nullopt;
  }
  // Anything other than "1", a missing entry included, means not maximized.
  return WindowPlacement{geometry, Read("WINDOW", "MAXIMIZED") == QLatin1String("1")};
}

// Stores width and height, not right and bottom, because ReadWindowPlacement builds the rectangle
// from these four values.
void WriteWindowPlacement(const WindowPlacement& p) {
  const auto file = SettingsFilePath();
  platform::WriteProfileString(file, "WINDOW", "LEFT", std::to_string(p.geometry.left()));
  platform::WriteProfileString(file, "WINDOW", "TOP", std::to_string(p.geometry.top()));
  platform::WriteProfileString(file, "WINDOW", "WIDTH", std::to_string(p.geometry.width()));
  platform::WriteProfileString(file, "WINDOW", "HEIGHT", std::to_string(p.geometry.height()));
  platform::WriteProfileString(file, "WINDOW", "MAXIMIZED", p.maximized ? "1" : "0");
}

QString ReadSaveFolder() {
  return Read("FOLDERS", "SAVE");
}

void WriteSaveFolder(const QString& folder) {
  WritePath("FOLDERS", "SAVE", folder);
}

}  // namespace sorvani
