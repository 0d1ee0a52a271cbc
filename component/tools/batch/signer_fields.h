// Who signed, taken apart from a success line: a person ("NOMBRE name - NIF nif") or an entity
// ("ENTIDAD name - CIF cif - NOMBRE name - NIF nif") and the person acting for it.
#pragma once

#include <string>
#include <string_view>

namespace kaldoven::tools::batch {

struct SignerFields {
  std::string signer;               // the person's or the entity's name
  std::string taxId;                // its NIF or CIF
  std::string representative;       // for an entity, the person acting for it
  std::string representativeTaxId;  // and that person's NIF
  friend bool operator==(const SignerFields&, const SignerFields&) = default;
};

// The fields of a result line (UTF-8). Lines that do not start with "00" name nobody: all fields
// empty. A success line in neither form keeps its whole text after the code as the signer, so the
// service's own wording is never lost.
SignerFields SplitSignerLine(std::string_view resultLine);

}  // namespace kaldoven::tools::batch
