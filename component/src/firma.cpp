// Placeholder until signing lands.
#include "firma.h"

#include "ansi.h"
#include "messages.h"

namespace kaldoven {

std::u16string Firma(std::u16string_view, std::u16string_view, std::u16string_view) noexcept {
  return Utf8ToUtf16(MessageText(kMsgSigningFailed));
}

}  // namespace kaldoven
