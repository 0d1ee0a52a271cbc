// Placeholder until the verification exchange lands.
#include "verifica.h"

#include "ansi.h"
#include "messages.h"

namespace kaldoven {

std::u16string Verifica(std::u16string_view, std::u16string_view) noexcept {
  return Utf8ToUtf16(MessageText(kMsgNoConnection));
}

}  // namespace kaldoven
