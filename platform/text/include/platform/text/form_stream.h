// The form encoding of a text given as consecutive pieces, produced as a reader asks for it: an
// HTTP client sends a request body of many megabytes without it ever being held encoded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

class FormUrlEncodeStream {
 public:
  // The pieces point into buffers the caller keeps alive while the stream is read.
  explicit FormUrlEncodeStream(std::vector<std::string_view> pieces) : pieces_(std::move(pieces)) {}

  // The length of the whole encoding.
  size_t EncodedSize() const;
  // The next up to `room` bytes of the encoding; 0 at its end.
  size_t Read(char* out, size_t room);
  // Back to the start.
  void Rewind();

 private:
  std::vector<std::string_view> pieces_;
  size_t piece_ = 0;
  size_t offset_ = 0;
  // The bytes of an escape that did not fit last time.
  char carry_[3] = {};
  size_t carryAt_ = 0;
  size_t carryEnd_ = 0;
};

}  // namespace platform::text
