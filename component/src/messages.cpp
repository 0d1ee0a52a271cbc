/*
 * Looks up messages by identifier or service code with a linear search of one constant table,
 * built from the same list as the identifiers.
 */
#include "messages.h"

#include "platform/os/environment.h"
#include "platform/text/utf.h"

namespace kaldoven {
namespace {

constexpr Message kMessages[] = {
#define KALDOVEN_MESSAGE(id, name, serviceCode, text) {id, serviceCode, text},
#include "messages.def"
};

}  // namespace

std::span<const Message> Messages() {
  return kMessages;
}

std::string_view MessageText(int id) {
  for (const auto& message : kMessages) {
    if (message.id == id) return message.text;
  }
  return {};
}

std::u16string MessageLine(int id) {
  if (auto text = platform::os::ModuleString(kMessages, static_cast<unsigned>(id))) return std::move(*text);
  return platform::text::Utf8ToUtf16(MessageText(id));
}

int MessageForServiceCode(long code) {
  for (const auto& message : kMessages) {
    // Entries without a service code hold -1; without the sign check an answer of -1 would match
    // the first of them.
    if (message.serviceCode >= 0 && message.serviceCode == code) return message.id;
  }
  return kMsgUnknownVerificationError;
}

const char* MessageError::what() const noexcept {
  const auto text = MessageText(id_);
  // The view's data goes out as a C string, so a text in the table has to end in a null character,
  // as a string literal does.
  return text.empty() ? "unknown message" : text.data();
}

}  // namespace kaldoven
