/*
 * Takes a buffer's block from malloc or from a system mapping and gives it back the same way. The
 * choice is remembered only in mapped_, which Release reads, so the three fields have to move and
 * reset together.
 */
#include <cstdlib>
#include <new>
#include <utility>

#include "memory_map.h"
#include "platform/os/memory.h"

namespace platform::os {

LargeBuffer::LargeBuffer(size_t size) : size_(size) {
  if (size >= detail::kMappedBlock) {
    data_ = detail::MapBlock(size, mapped_);
    return;
  }
  // malloc(0) may return null, which would pass for a refusal, so an empty buffer takes one byte.
  data_ = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
  if (data_ == nullptr) throw std::bad_alloc();
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

LargeBuffer::~LargeBuffer() {
  Release();
}

void LargeBuffer::Release() noexcept {
  if (mapped_ != 0) {
    detail::UnmapBlock(data_, mapped_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

}  // namespace platform::os
