#include "platform/text/form_stream.h"

#include <algorithm>

#include "platform/text/codecs.h"

namespace platform::text {

size_t FormUrlEncodeStream::EncodedSize() const {
  size_t size = 0;
  for (const auto piece : pieces_) size += FormUrlEncodedSize(piece);
  return size;
}

size_t FormUrlEncodeStream::Read(char* out, size_t room) {
  size_t written = 0;
  while (carryAt_ < carryEnd_ && written < room) out[written++] = carry_[carryAt_++];
  while (written < room && piece_ < pieces_.size()) {
    const std::string_view p = pieces_[piece_];
    if (offset_ == p.size()) {
      ++piece_, offset_ = 0;
      continue;
    }
    // As many bytes as surely fit, however many of them escape; the room left shrinks by about
    // two thirds each round.
    const size_t fits = std::min(p.size() - offset_, (room - written) / 3);
    if (fits > 0) {
      written += FormUrlEncodeTo(p.data() + offset_, fits, out + written);
      offset_ += fits;
      continue;
    }
    // Less room than one escape: encode a single byte and keep what does not fit.
    const size_t n = FormUrlEncodeTo(p.data() + offset_, 1, carry_);
    ++offset_;
    const size_t now = std::min(n, room - written);
    std::copy_n(carry_, now, out + written);
    written += now;
    carryAt_ = now, carryEnd_ = n;
  }
  return written;
}

void FormUrlEncodeStream::Rewind() {
  piece_ = 0, offset_ = 0;
  carryAt_ = 0, carryEnd_ = 0;
}

}  // namespace platform::text
