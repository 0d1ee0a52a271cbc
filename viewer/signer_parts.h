// The parts of the signer that a "00" result line names: a person (name and NIF) or an entity
// (its name, its bare CIF, and the person acting for it with that person's NIF). Lines of other
// shapes name no parts.
#pragma once

#include <QString>

#include <optional>

namespace sorvani {

struct SignerParts {
  QString name;   // a person's surnames and given name; an entity's name
  QString taxId;  // a person's NIF; an entity's CIF, without the "CIF " before it
  // Only for an entity: the person acting for it and that person's NIF.
  QString representative;
  QString representativeNif;

  bool IsEntity() const { return !representative.isEmpty() || !representativeNif.isEmpty(); }
};

// Reads "00 NOMBRE <name> - NIF <nif>" and "00 ENTIDAD <entity> - CIF <cif> - NOMBRE <name> - NIF
// <nif>". The leading "00 " may be absent (a signer line alone). An entity's name may itself hold
// " - ": the fixed texts are searched for in order. std::nullopt for any other line.
std::optional<SignerParts> ParseSignerParts(const QString& line);

}  // namespace sorvani
