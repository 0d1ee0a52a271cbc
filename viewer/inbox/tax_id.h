// Spanish tax ids as suppliers and signers carry them: a person's NIF (8 digits and a letter), a
// foreigner's NIE (X, Y or Z, 7 digits and a letter) and an entity's CIF (a letter, 7 digits and a
// control digit or letter). Ids are compared and checked after normalisation, so "es b-0000000 0"
// and "B00000000" are the same id.
#pragma once

#include <QString>

namespace sorvani::inbox {

enum class TaxIdKind { Unknown, Nif, Nie, Cif };

struct TaxIdCheck {
  TaxIdKind kind = TaxIdKind::Unknown;
  QString normalized;
  bool valid = false;
  // For a recognised id with a wrong control character: what it should be ("T"; "5" or "E" for a
  // CIF that takes either). Empty otherwise.
  QString expectedControl;
};

// Upper case, without blanks, dashes, dots and a leading "ES" country prefix.
QString NormalizeTaxId(const QString& text);

TaxIdCheck CheckTaxId(const QString& text);

// What the user is told about a recognised id with a wrong control character, e.g. "letra de
// control incorrecta: debería ser T"; empty for a valid or unrecognised id.
QString ControlMessage(const TaxIdCheck& check);

}  // namespace sorvani::inbox
