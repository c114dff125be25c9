#include "http/state_allocator.h"

namespace http {
namespace state_blocks {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycle = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRecycle = false;
#else
constexpr bool kRecycle = true;
#endif
#else
constexpr bool kRecycle = true;
#endif

constexpr std::size_t kClasses = kMaxRecycled / kGrain;

struct free_block {
  free_block* next;
};

// One thread's lists. Once the thread has begun to end (the lists are given
// back), blocks go straight to the heap.
struct block_lists {
  free_block* heads[kClasses] = {};
  std::size_t counts[kClasses] = {};
  bool open = true;

  ~block_lists() {
    open = false;
    for (free_block*& head : heads) {
      while (head) {
        free_block* next = head->next;
        ::operator delete(head);
        head = next;
      }
    }
  }
};

// The library is linked in, never loaded later, so its lists can live in
// the static thread-local block: reached without a call per access.
__attribute__((tls_model("initial-exec"))) thread_local block_lists t_lists;

std::size_t class_of(std::size_t size) { return (size + kGrain - 1) / kGrain - 1; }

}  // namespace

void* take(std::size_t size) {
  if (kRecycle && size != 0 && size <= kMaxRecycled) {
    const std::size_t c = class_of(size);
    block_lists& lists = t_lists;
    if (lists.open && lists.heads[c]) {
      free_block* block = lists.heads[c];
      lists.heads[c] = block->next;
      --lists.counts[c];
      return block;
    }
    // Every block of a class has the class's full size, so that any of
    // them can serve any size of the class later.
    return ::operator new((c + 1) * kGrain);
  }
  return ::operator new(size);
}

void give(void* block, std::size_t size) noexcept {
  if (!block) return;
  if (kRecycle && size != 0 && size <= kMaxRecycled) {
    const std::size_t c = class_of(size);
    block_lists& lists = t_lists;
    if (lists.open && lists.counts[c] < kListLimit) {
      free_block* freed = static_cast<free_block*>(block);
      freed->next = lists.heads[c];
      lists.heads[c] = freed;
      ++lists.counts[c];
      return;
    }
  }
  ::operator delete(block);
}

bool recycling() noexcept { return kRecycle; }

std::size_t kept_blocks(std::size_t size) noexcept {
  if (size == 0 || size > kMaxRecycled) return 0;
  const block_lists& lists = t_lists;
  return lists.open ? lists.counts[class_of(size)] : 0;
}

}  // namespace state_blocks
}  // namespace http
