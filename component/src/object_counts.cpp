#include "object_counts.h"

#include <atomic>

namespace kaldoven::com_module {
namespace {

std::atomic<long> objects{0};
std::atomic<long> locks{0};

}  // namespace

void ObjectCreated() noexcept {
  ++objects;
}

void ObjectDestroyed() noexcept {
  --objects;
}

void Lock() noexcept {
  ++locks;
}

void Unlock() noexcept {
  // An unbalanced unlock must not make the module look idle while a real lock is held.
  long current = locks.load();
  while (current > 0 && !locks.compare_exchange_weak(current, current - 1)) {
  }
}

bool Idle() noexcept {
  return objects.load() == 0 && locks.load() == 0;
}

}  // namespace kaldoven::com_module
