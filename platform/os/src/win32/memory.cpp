#include "platform/os/memory.h"

#include <windows.h>

#include <cstdlib>
#include <new>

namespace platform::os {
namespace {

// Below this, blocks come from malloc; above, straight from the system.
constexpr size_t kLarge = size_t{2} << 20;

}  // namespace

LargeBuffer::LargeBuffer(size_t size) : size_(size) {
  if (size < kLarge) {
    data_ = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
    if (data_ == nullptr) throw std::bad_alloc();
    return;
  }
  // Large pages need a privilege users rarely hold; committed ordinary pages then.
  data_ = static_cast<char*>(::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (data_ == nullptr) throw std::bad_alloc();
  mapped_ = size;
}

void LargeBuffer::Release() noexcept {
  if (mapped_ != 0) {
    ::VirtualFree(data_, 0, MEM_RELEASE);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

}  // namespace platform::os
