/*
 * Splits a signer line into its parts by searching for fixed markers, in a person form and an
 * entity form that adds a representative. A line that fits neither form yields no result rather
 * than a partial one.
 */
#include "signer_parts.h"

namespace sorvani {
namespace {

const QString kPerson = QStringLiteral("NOMBRE ");
const QString kEntity = QStringLiteral("ENTIDAD ");
const QString kCif = QStringLiteral(" - CIF ");
const QString kName = QStringLiteral(" - NOMBRE ");
const QString kNif = QStringLiteral(" - NIF ");

}  // namespace

std::optional<SignerParts> ParseSignerParts(const QString& line) {
  QStringView rest(line);
  if (rest.startsWith(u"00 ")) rest = rest.mid(3);
  SignerParts parts;
  if (rest.startsWith(kPerson)) {
    rest = rest.mid(kPerson.size());
    const qsizetype nif = rest.indexOf(kNif);
    if (nif < 0) return std::nullopt;
    parts.name = rest.left(nif).toString();
    parts.taxId = rest.mid(nif + kNif.size()).toString();
    // A third part is a note of the service, not part of the NIF.
    if (parts.taxId.contains(QStringLiteral(" - "))) return std::nullopt;
  } else if (rest.startsWith(kEntity)) {
    rest = rest.mid(kEntity.size());
    const qsizetype cif = rest.indexOf(kCif);
    if (cif < 0) return std::nullopt;
    const qsizetype name = rest.indexOf(kName, cif + kCif.size());
    if (name < 0) return std::nullopt;
    const qsizetype nif = rest.lastIndexOf(kNif);
    // Also catches -1, when there is no NIF marker, and a marker that lies before the
    // representative's name.
    if (nif < name + kName.size()) return std::nullopt;
    parts.name = rest.left(cif).toString();
    // For "E - CIF B1 - NOMBRE N - NIF 2", cif is 1, name 10 and nif 21, so this takes 10 - 1 - 7
    // = 2 characters, "B1".
    parts.taxId = rest.mid(cif + kCif.size(), name - cif - kCif.size()).toString();
    parts.representative = rest.mid(name + kName.size(), nif - name - kName.size()).toString();
    parts.representativeNif = rest.mid(nif + kNif.size()).toString();
    if (parts.representativeNif.contains(QStringLiteral(" - "))) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (parts.name.trimmed().isEmpty() || parts.taxId.trimmed().isEmpty()) return std::nullopt;
  return parts;
}

}  // namespace sorvani
