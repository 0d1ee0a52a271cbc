// FIRMA: signs a file with a certificate of the personal store and writes a container.
#pragma once

#include <string>
#include <string_view>

#include "backends/crypto.h"

namespace kaldoven {

// The result line: "00 " and the signer line, or a message of 103 to 107. Never throws. Each store
// of the personal store that is skipped because it fails goes to `report`, when given.
std::u16string Firma(std::u16string_view rutaOrigen, std::u16string_view certificado,
                     std::u16string_view rutaDestino, const crypto::StoreReport& report = {}) noexcept;

}  // namespace kaldoven
