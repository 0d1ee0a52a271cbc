// What the viewer remembers for the user between runs, in its settings file (Sorvex.INI) beside
// section MAIN: the recent containers (section RECENT), the window's place (section WINDOW) and
// the folder of the last saved copy (section FOLDERS).
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace sorvani {

// The last containers opened, most recent first, at most kRecentCount.
inline constexpr int kRecentCount = 10;
QStringList ReadRecentFiles();
// Puts `path` first (once) and stores the list; returns it.
QStringList AddRecentFile(const QString& path);

struct WindowPlacement {
  QRect geometry;  // the normal (not maximized) window's frame, in screen coordinates
  bool maximized = false;
};
std::optional<WindowPlacement> ReadWindowPlacement();
void WriteWindowPlacement(const WindowPlacement& placement);

// The folder the last copy was saved into; empty when none was.
QString ReadSaveFolder();
void WriteSaveFolder(const QString& folder);

}  // namespace sorvani
