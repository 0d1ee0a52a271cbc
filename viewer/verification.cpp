/*
 * Reads the leading items of a container, picks the folder for extracted documents and turns a
 * result line into what the viewer shows. ReadLeadingItems pulls bytes through Reader and
 * ReadItem, and ReduceDocumentName cuts an embedded path down to a plain file name. For a result,
 * DisplayText prepares the text, SplitDisplayText cuts it and InterpretDisplayText fills the
 * signer's fields.
 */
#include "verification.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdlib>

#include "platform/text/windows1252.h"

namespace sorvani {
namespace {

// Byte source over the start of a file: reads in pieces so a large container is never loaded.
class Reader {
 public:
  explicit Reader(QFile& file) : file_(file) {}
  // Must be false before Peek or Take is called, since those index the buffer without a check. A
  // failed read gives an empty buffer and so counts as the end.
  bool AtEnd() {
    Fill();
    return pos_ >= buffer_.size();
  }
  char Peek() {
    Fill();
    return buffer_[pos_];
  }
  char Take() {
    Fill();
    return buffer_[pos_++];
  }

 private:
  void Fill() {
    // Refills only once the buffer is used up, so no byte is dropped.
    if (pos_ < buffer_.size()) return;
    buffer_ = file_.read(64 * 1024);
    pos_ = 0;
  }
  QFile& file_;
  QByteArray buffer_;
  qsizetype pos_ = 0;
};

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// CR LF counts as one line end, and a lone CR or LF as one too.
void SkipLineEnd(Reader& in) {
  if (in.AtEnd()) return;
  const char c = in.Take();
  if (c == '\r' && !in.AtEnd() && in.Peek() == '\n') in.Take();
}

// Returns one item and consumes its delimiter, so the next call starts at the next item. A quoted
// item may hold commas and line ends: from "a,b" x,c the calls give a,b and then c. Nothing left
// after the blanks is an error, but an empty item before a delimiter is not.
QByteArray ReadItem(Reader& in) {
  while (!in.AtEnd() && (in.Peek() == ' ' || in.Peek() == '\t')) in.Take();
  if (in.AtEnd()) throw ContainerReadError("El fichero termina antes de tiempo.");
  QByteArray item;
  if (in.Peek() == '"') {
    in.Take();
    while (!in.AtEnd() && in.Peek() != '"') item += in.Take();
    if (!in.AtEnd()) in.Take();
    // Whatever follows the closing quote up to the delimiter is not part of the item.
    while (!in.AtEnd() && in.Peek() != ',' && !IsLineEnd(in.Peek())) in.Take();
  } else {
    while (!in.AtEnd() && in.Peek() != ',' && !IsLineEnd(in.Peek())) item += in.Take();
  }
  if (!in.AtEnd()) {
    if (in.Peek() == ',') {
      in.Take();
    } else {
      SkipLineEnd(in);
    }
  }
  return item;
}

}  // namespace

QStringList ReadLeadingItems(const QString& path, int count) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw ContainerReadError(("No se puede abrir el fichero: " + file.errorString()).toStdString());
  }
  Reader in(file);
  // The component's own Windows-1252 codec: names decode exactly as the component encoded them.
  QStringList items;
  for (int i = 0; i < count; ++i) {
    const QByteArray item = ReadItem(in);
    items << QString::fromStdU16String(
        platform::text::Cp1252ToUtf16({item.constData(), size_t(item.size())}));
  }
  return items;
}

// Returns an empty name for one that must not be used. "C:\docs\a.pdf" gives "a.pdf", while
// "C:a.pdf" is refused for its colon.
QString ReduceDocumentName(const QString& embeddedName) {
  // Without a separator both searches give -1, so the whole name is kept.
  const qsizetype cut = std::max(embeddedName.lastIndexOf(u'\\'), embeddedName.lastIndexOf(u'/'));
  const QString name = embeddedName.mid(cut + 1);
  if (name.isEmpty() || name == "." || name == "..") return {};
  for (const QChar c : name) {
    if (c.unicode() < 32 || QStringView(u"<>:\"/\\|?*").contains(c)) return {};
  }
  return name;
}

QString TemporaryFolder() {
  // A TEMP that is set is taken as it stands, without being created or checked.
  if (const char* temp = std::getenv("TEMP"); temp && *temp) return QString::fromLocal8Bit(temp);
  QString base;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    base = QString::fromLocal8Bit(runtime) + "/sorvani";
  } else {
    // The user's number keeps users of one shared temporary folder apart.
    base = QDir::tempPath() + "/sorvani-" + QString::number(::getuid());
  }
  const QByteArray native = QFile::encodeName(base);
  ::mkdir(native.constData(), 0700);
  // Someone else's folder of that name is not ours to write documents into.
  struct stat st {};
  // The result of mkdir is not looked at, since the folder usually exists already; this check
  // decides. lstat does not follow links, so a link is turned down even if it leads to a folder.
  if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    return QDir::tempPath();
  }
  ::chmod(native.constData(), 0700);
  return base;
}

// A "00" line keeps its code because InterpretDisplayText removes it together with "NOMBRE ".
// Other lines lose their first three characters, the code and the blank.
QString DisplayText(const QString& resultLine) {
  if (resultLine.startsWith(u"00")) return resultLine;
  if (resultLine.startsWith(u"17")) return kConnectionMessage;
  return resultLine.mid(3);
}

// Cuts at each backslash and each " - ". There is at least one part, even for an empty text.
QStringList SplitDisplayText(const QString& text) {
  QStringList parts;
  QString current;
  for (qsizetype i = 0; i < text.size();) {
    if (text[i] == u'\\') {
      parts << current, current.clear(), ++i;
    } else if (QStringView(text).mid(i, 3) == u" - ") {
      parts << current, current.clear(), i += 3;
    } else {
      current += text[i++];
    }
  }
  parts << current;
  return parts;
}

SignerDisplay InterpretDisplayText(const QString& text) {
  const QStringList parts = SplitDisplayText(text);
  SignerDisplay d;
  // No separator means no signer was named, so the text is a failure message.
  if (parts.size() == 1) {
    d.failure = true;
    d.name = d.taxId = QStringLiteral("Desconocido");
    d.warning = QStringLiteral("NO ES POSIBLE VALIDAR EL CERTIFICADO");
    return d;
  }
  // Copied first, because remove changes the string in place and parts is const.
  d.name = QString(parts[0]).remove(QStringLiteral("00 NOMBRE "));
  d.taxId = QString(parts[1]).remove(QStringLiteral("NIF "));
  // A third part is the warning to show in place of the valid text.
  if (parts.size() == 3) {
    d.warning = parts[2];
  } else {
    d.warning = QStringLiteral("CERTIFICADO VALIDO");
    d.valid = true;
  }
  return d;
}

}  // namespace sorvani
