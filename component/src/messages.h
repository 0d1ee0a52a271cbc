// The component's message table (messages.def) and its failure convention: a step that fails
// raises the identifier of a message; the public method catches it at its boundary and returns
// the text.
#pragma once

#include <exception>
#include <span>
#include <string>
#include <string_view>

namespace kaldoven {

enum MessageId : int {
#define KALDOVEN_MESSAGE(id, name, serviceCode, text) kMsg##name = id,
#include "messages.def"
};

struct Message {
  int id;
  int serviceCode;        // the service's answer code that gives this message; -1 for none
  std::string_view text;  // UTF-8
};

// Every message, in identifier order.
std::span<const Message> Messages();

// The text of a message (UTF-8), or an empty view for an identifier outside the table.
std::string_view MessageText(int id);

// The result line of a message (UTF-16): the component's own string resource where its module
// carries one (the Windows build's string table, made from the same table), else the table's text.
std::u16string MessageLine(int id);

// The message for an answer of the verification service that is not a success: the entry with that
// service code, else the unknown-answer message.
int MessageForServiceCode(long code);

// What a failing step raises.
class MessageError : public std::exception {
 public:
  explicit MessageError(int id) noexcept : id_(id) {}
  int id() const noexcept { return id_; }
  const char* what() const noexcept override;

 private:
  int id_;
};

[[noreturn]] inline void Raise(int id) {
  throw MessageError(id);
}

}  // namespace kaldoven
