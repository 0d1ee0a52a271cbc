// Memory for data of many megabytes: a container's text, a document.
#pragma once

#include <cstddef>

namespace platform::os {

// A block of bytes whose contents start unspecified (nothing fills them). A large block comes
// straight from the system, in its large pages where it offers them: on the machines we run on,
// faulting fresh memory in one 4 KiB page at a time costs more than reading a file into it.
class LargeBuffer {
 public:
  LargeBuffer() = default;
  // Throws std::bad_alloc when the system refuses.
  explicit LargeBuffer(size_t size);
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  ~LargeBuffer();
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void Release() noexcept;

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;  // the length of the system mapping behind data_, 0 for a small block
};

}  // namespace platform::os
