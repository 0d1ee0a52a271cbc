// VERIFICA: checks a container with the verification service and writes its document.
#pragma once

#include <string>
#include <string_view>

namespace kaldoven {

// The result line for the container at `rutaOrigen` (first two characters: the status code),
// with the decoded document written to `rutaDestino`. Paths are UTF-16 and used as UTF-8.
// Never throws: every outcome is the returned line.
std::u16string Verifica(std::u16string_view rutaOrigen, std::u16string_view rutaDestino) noexcept;

class VerificationTrust;

// The same, for a caller that verifies many containers: `trust` (from MakeVerificationTrust, may be
// null) spares each call reading the certificates that verify the service. Same result line.
std::u16string Verifica(std::u16string_view rutaOrigen, std::u16string_view rutaDestino,
                        const VerificationTrust* trust) noexcept;

}  // namespace kaldoven
