#include "platform/os/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace platform::os {
namespace {

// Transparent huge pages are 2 MiB on the processors we build for; smaller blocks come from malloc.
constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

LargeBuffer::LargeBuffer(size_t size) : size_(size) {
  if (size < kHugePage) {
    data_ = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
    if (data_ == nullptr) throw std::bad_alloc();
    return;
  }
  // Mapped with a huge page of slack so the block can start on a huge-page boundary, then the
  // slack is given back.
  const size_t length = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* map = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(map);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) ::munmap(map, aligned - start);
  if (const uintptr_t tail = start + length + kHugePage - (aligned + length); tail > 0) {
    ::munmap(reinterpret_cast<void*>(aligned + length), tail);
  }
  data_ = reinterpret_cast<char*>(aligned);
  mapped_ = length;
  // Only a hint: without huge pages the block works the same, just slower to fault in.
  ::madvise(data_, mapped_, MADV_HUGEPAGE);
}

void LargeBuffer::Release() noexcept {
  if (mapped_ != 0) {
    ::munmap(data_, mapped_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

}  // namespace platform::os
