#include "document_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sorvani {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// A folder (links followed) of ours that nobody else may read, write or enter.
bool IsPrivate(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 077) == 0;
}

// `path` made or found as a real folder of ours with mode 0700; else a fresh folder beside it.
std::string PrivateFolder(const std::string& base, const std::string& name) {
  const std::string path = base + '/' + name;
  ::mkdir(path.c_str(), 0700);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
      ((st.st_mode & 07777) == 0700 || ::chmod(path.c_str(), 0700) == 0)) {
    return path;
  }
  std::string fresh = base + "/sorvani-XXXXXX";
  if (::mkdtemp(fresh.data()) == nullptr) {
    const int error = errno;
    throw std::runtime_error("No se puede crear una carpeta privada en " + base + ": " +
                             std::strerror(error));
  }
  return fresh;
}

}  // namespace

QString DocumentFolder() {
  const std::string uidName = "sorvani-" + std::to_string(::getuid());
  std::string folder;
  if (const std::string temp = Env("TEMP"); !temp.empty()) {
    folder = IsPrivate(temp) ? temp : PrivateFolder(temp, uidName);
  } else if (const std::string runtime = Env("XDG_RUNTIME_DIR"); !runtime.empty()) {
    folder = PrivateFolder(runtime, "sorvani");
  } else {
    folder = PrivateFolder(QFile::encodeName(QDir::tempPath()).toStdString(), uidName);
  }
  return QFile::decodeName(QByteArray::fromStdString(folder));
}

}  // namespace sorvani
