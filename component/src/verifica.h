// VERIFICA: checks a container with the verification service and writes its document.
#pragma once

#include <string>
#include <string_view>

namespace kaldoven {

// The result line for the container at `rutaOrigen` (first two characters: the status code),
// with the decoded document written to `rutaDestino`. Paths are UTF-16 and used as UTF-8.
// Never throws: every outcome is the returned line.
std::u16string Verifica(std::u16string_view rutaOrigen, std::u16string_view rutaDestino) noexcept;

}  // namespace kaldoven
