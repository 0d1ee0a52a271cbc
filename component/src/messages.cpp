#include "messages.h"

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

int MessageForServiceCode(long code) {
  for (const auto& message : kMessages) {
    if (message.serviceCode >= 0 && message.serviceCode == code) return message.id;
  }
  return kMsgUnknownVerificationError;
}

const char* MessageError::what() const noexcept {
  const auto text = MessageText(id_);
  return text.empty() ? "unknown message" : text.data();
}

}  // namespace kaldoven
