/*
 * Gives a file's position in the icon list, reusing the picture stored under its key and otherwise
 * asking `source` for an icon and adding it; a source that throws counts as having no icon.
 */
#include "main_window/file_icons.h"

#include <QFileIconProvider>
#include <QFileInfo>

#include "main_window/main_window.h"

namespace sorvani {
namespace {

// Adds the icon under the key; 0 when there is no icon or it cannot be added.
int AddIcon(ImageList& list, const QIcon& icon, const QString& key) {
  if (icon.isNull()) return 0;
  const QPixmap picture = icon.pixmap(list.ImageSize());
  if (picture.isNull()) return 0;
  try {
    return list.Add(picture, key);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

QIcon PlatformFileIcon(const QString& path) {
  static const QFileIconProvider provider;
  return provider.icon(QFileInfo(path));
}

int16_t GetFileIcon(ImageList& list, const QString& path, const FileIconSource& source) {
  const bool executable = path.right(3).toUpper() == QLatin1String("EXE");
  // For "factura.html" the key is "tml".
  const QString key = executable ? path : path.right(3);
  int index = list.IndexOf(key);
  if (index == 0) {
    QIcon icon;
    try {
      icon = source(path);
    } catch (...) {
      icon = QIcon();
    }
    index = AddIcon(list, icon, key);
    // Position 1 is only returned, not stored under the key, so the next file of this kind asks
    // for its icon again.
    if (index == 0 && !executable && list.Count() >= 1) index = 1;
  }
  return static_cast<int16_t>(index);
}

int16_t GetFileIcon(MainWindow& window, const QString& path) {
  return GetFileIcon(window.imgFiles, path, PlatformFileIcon);
}

}  // namespace sorvani
