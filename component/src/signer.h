// Who signed: the one-line signer description ("NOMBRE ..." for a person, "ENTIDAD ..." for an
// entity) built from a certificate's subject text (crypto::SigningCertificate::SubjectText).
#pragma once

#include <string>
#include <string_view>

namespace kaldoven {

// The value after the first occurrence of `prefix` (e.g. "2.5.4.3="), up to the next CR LF.
std::string SubjectValue(std::string_view subject, std::string_view prefix);

// The signer line for a subject text (both in the system's single-byte code page). Never fails:
// missing attributes give empty pieces.
std::string SignerLine(std::string_view subject);

}  // namespace kaldoven
