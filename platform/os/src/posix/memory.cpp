#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "../memory_map.h"

namespace platform::os::detail {
namespace {

// Transparent huge pages are 2 MiB on the processors we build for.
constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

char* MapBlock(size_t size, size_t& mapped) {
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
  auto* data = reinterpret_cast<char*>(aligned);
  // Only a hint: without huge pages the block works the same, just slower to fault in.
  ::madvise(data, length, MADV_HUGEPAGE);
  mapped = length;
  return data;
}

void UnmapBlock(char* data, size_t mapped) noexcept {
  ::munmap(data, mapped);
}

}  // namespace platform::os::detail
