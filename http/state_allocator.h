// The allocator of the parser machines' states. A machine builds its states
// anew at every read and write and drops them again, so a few blocks of the
// same sizes go back and forth many times per exchange: this allocator keeps
// freed blocks of up to kMaxRecycled bytes in per-thread lists (one per
// 16-byte size class, at most kListLimit blocks each) and hands them out
// again instead of going to the heap. Larger blocks and arrays go to the
// heap as usual.
//
// A block may be freed on another thread than the one it came from: it then
// joins that thread's list. A thread's lists are given back to the heap when
// it ends. Under AddressSanitizer nothing is recycled, so that a state used
// after it was dropped is still reported.
#pragma once

#include <cstddef>
#include <new>

namespace http {

namespace state_blocks {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kMaxRecycled = 256;
constexpr std::size_t kListLimit = 64;

// A block of at least `size` bytes; throws std::bad_alloc.
void* take(std::size_t size);
// Gives back a block that take(size) returned.
void give(void* block, std::size_t size) noexcept;
// False when blocks go straight back to the heap (AddressSanitizer).
bool recycling() noexcept;
// How many blocks of the size class of `size` this thread keeps.
std::size_t kept_blocks(std::size_t size) noexcept;

}  // namespace state_blocks

template <class T>
struct state_allocator {
  typedef T value_type;
  template <class U>
  struct rebind {
    typedef state_allocator<U> other;
  };

  state_allocator() noexcept = default;
  template <class U>
  state_allocator(const state_allocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n == 1) return static_cast<T*>(state_blocks::take(sizeof(T)));
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n == 1) {
      state_blocks::give(p, sizeof(T));
      return;
    }
    ::operator delete(p);
  }
};

template <class T, class U>
bool operator==(const state_allocator<T>&, const state_allocator<U>&) noexcept {
  return true;
}
template <class T, class U>
bool operator!=(const state_allocator<T>&, const state_allocator<U>&) noexcept {
  return false;
}

}  // namespace http
