// The widget-free half of the verification client: reading the embedded document name from the
// start of a container, checking it, and turning the component's result line into what the main
// window shows.
#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace sorvani {

// Raised when the container cannot be read far enough (cannot be opened, ends too early).
class ContainerReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the first two delimited items of a container (blanks before an item skipped; a quoted
// item runs to the next quote; any other item ends at a comma or a line end). The bytes are
// Windows-1252. Raises ContainerReadError when the file cannot be opened or ends first.
QStringList ReadLeadingItems(const QString& path, int count = 2);

// The final component of an embedded name (after the last "\" or "/"), or an empty text when what
// remains cannot name a file: empty, ".", "..", or holding a control character or one of <>:"/\|?*.
QString ReduceDocumentName(const QString& embeddedName);

// The folder where decoded documents are written: $TEMP when set (used as it stands), otherwise a
// private per-user folder, created with mode 0700.
QString TemporaryFolder();

// The display text for a result line of the component.
QString DisplayText(const QString& resultLine);

inline const QString kConnectionMessage = QStringLiteral(
    "No ha sido posible conectar con el servidor de la QORA para la verificación.\r\n\r\n"
    "Compruebe que dispone de conexión a internet.");
inline const QString kBadFormatMessage = QStringLiteral("El fichero tiene un formato incorrecto.");
inline const QString kNoDocumentMessage = QStringLiteral("El fichero no contiene ningún documento.");

// What the signer labels show for a non-empty display text.
struct SignerDisplay {
  bool failure = false;  // one part only: a failure report, shown in a message box too
  QString name;          // lblNombre
  QString taxId;         // lblCIFNIF (and SignerNIF)
  QString warning;       // lblWarning
  bool valid = false;    // green when true, red otherwise
};

// Splits at every " - " and every backslash (adjacent separators give empty parts).
QStringList SplitDisplayText(const QString& text);
SignerDisplay InterpretDisplayText(const QString& text);

}  // namespace sorvani
