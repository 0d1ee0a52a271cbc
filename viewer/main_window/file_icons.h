// File icons of the document list.
#pragma once

#include <QIcon>
#include <QString>

#include <cstdint>
#include <functional>

namespace sorvani {

class MainWindow;
class ImageList;

// The icon the desktop shows for a file (for an executable, its own); null when there is none.
using FileIconSource = std::function<QIcon(const QString& path)>;
QIcon PlatformFileIcon(const QString& path);

// The position in `list` of the file's picture, adding it on first sight: keyed by the full
// path for an executable, else by the last three characters of the name. Steps that fail are
// skipped. Without a desktop icon: our blank page (position 1); 0 when even that is missing.
int16_t GetFileIcon(ImageList& list, const QString& path, const FileIconSource& source);
int16_t GetFileIcon(MainWindow& window, const QString& path);

}  // namespace sorvani
