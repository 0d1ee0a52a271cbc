// The component's message table and its failure convention: a step that fails raises the
// identifier of a message; the public method catches it at its boundary and returns the text.
#pragma once

#include <exception>
#include <string_view>

namespace kaldoven {

enum MessageId : int {
  kMsgCannotReadSource = 103,
  kMsgNoStoreAccess = 104,
  kMsgCertificateNotFound = 105,
  kMsgCannotWriteContainer = 106,
  kMsgSigningFailed = 107,
  kMsgBadContainerFormat = 108,
  kMsgSignatureInvalid = 109,
  kMsgCertificateExpired = 110,
  kMsgCertificateRevoked = 111,
  kMsgSignerNotValid = 112,
  kMsgSignatureMalformed = 113,
  kMsgNoConnection = 114,
  kMsgUnknownVerificationError = 115,
  kMsgCannotReadContainer = 116,
  kMsgCannotWriteDocument = 117,
  kMsgTechnicalError = 118,
};

// The text of a message (UTF-8), or an empty view for an identifier outside the table.
std::string_view MessageText(int id);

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
