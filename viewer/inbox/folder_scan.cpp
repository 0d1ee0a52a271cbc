#include "inbox/folder_scan.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace sorvani::inbox {
namespace {

namespace fs = std::filesystem;

QString FromPath(const fs::path& p) {
  return QFile::decodeName(QByteArray::fromStdString(p.native()));
}

}  // namespace

QStringList ScanFolder(const QString& folder) {
  QStringList found;
  // Folders still to read; each one read on its own so that one that fails costs only itself.
  std::vector<fs::path> pending{fs::path(QFile::encodeName(folder).toStdString())};
  while (!pending.empty()) {
    fs::path dir = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::directory_entry& entry = *it;
      std::error_code statError;
      // A linked folder is never entered; a linked file counts as what it points to.
      if (!entry.is_symlink(statError) && entry.is_directory(statError)) {
        pending.push_back(entry.path());
      } else if (entry.is_regular_file(statError) &&
                 FromPath(entry.path().filename()).endsWith(QLatin1String(".f64"), Qt::CaseInsensitive)) {
        found << FromPath(entry.path());
      }
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace sorvani::inbox
