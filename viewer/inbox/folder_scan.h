// The containers of a folder for the inbox: every ".f64" file under it, at any depth.
#pragma once

#include <QString>
#include <QStringList>

namespace sorvani::inbox {

// Regular files whose name ends in ".f64" (any case) in `folder` and its subfolders, sorted by
// path. Linked folders are not entered (a link back up would loop); a subfolder that cannot be
// read is skipped. Empty when `folder` itself cannot be read.
QStringList ScanFolder(const QString& folder);

}  // namespace sorvani::inbox
