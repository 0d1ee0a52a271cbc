// What File does the same way on every platform: ownership of the handle.
#include "platform/os/files.h"

namespace platform::os {

File::File(File&& other) noexcept : handle_(other.handle_) {
  other.handle_ = kNone;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

File::~File() {
  Close();
}

}  // namespace platform::os
